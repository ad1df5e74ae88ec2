/*
 * Builds the dialog and its simulated surroundings for each test and drives them through Qt
 * events. SetUp makes a temporary working folder, StartDialog creates target, platform and dialog
 * in that order because each needs the one before, and TearDown takes them down again. Device work
 * runs in session jobs, so helpers that start some wait for its end by processing events. A test
 * calls StartDialog before any other helper that touches the dialog.
 */
#include "tests/app/DialogHarness.h"

#include "dialog/ControlIds.h"
#include "sim/SampleFiles.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

// Only a guard against a hang: the waits end as soon as the condition holds.
constexpr int kWaitLimitMs = 60000;

// What a file manager drags: the files' addresses.
std::unique_ptr<QMimeData> FilesAsDragData(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

}  // namespace

void DialogTest::SetUp()
{
    // Remembered before anything can fail, since TearDown returns here even when an assertion ends
    // SetUp early.
    m_previousFolder = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "ovov-app-XXXXXX").string();
    // mkdtemp replaces the six X in the buffer itself, so the folder's real name is read from the
    // pattern afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    ASSERT_TRUE(WriteSampleFiles(folder));
    // The current folder belongs to the whole process, so two of these tests cannot run side by
    // side in one process.
    std::filesystem::current_path(folder);
}

void DialogTest::TearDown()
{
    // The dialog goes first because it uses the platform and the fixture's other members.
    dialog.reset();
    platform.reset();
    // The process leaves the folder before it is deleted.
    std::filesystem::current_path(m_previousFolder);
    std::error_code ignored;
    // With an error code the removal does not throw, so a leftover file does not fail the test.
    std::filesystem::remove_all(folder, ignored);
}

void DialogTest::StartDialog(SimConfig config, bool plugged)
{
    target = std::make_shared<SimulatedTransmitter>(clock, std::move(config));
    // Unplugged before the dialog exists, so its first detection already finds no device.
    if (!plugged)
        target->Unplug();
    platform = std::make_unique<SimulatedPlatform>(target);
    const std::string record = (folder / "device.ini").string();
    dialog = std::make_unique<CVUROzuzDlg>(DialogServices{clock, trace, prompts, *platform, record, inhibitor});
    dialog->show();
}

void DialogTest::WaitForDetection(bool connected)
{
    if (connected) {
        ASSERT_TRUE(WaitFor([this] { return Text(ctl::kStatus) == "Connected" && !Session().m_bBusy; }));
        // Once the detection has let go of the device, as it has by the time the timer fires.
        ASSERT_TRUE(WaitFor(
            [this] { return dialog->IsTimerRunning(CVUROzuzDlg::kVersionTimer) && !Session().HasPendingJobs(); }));
        FireVersionTimer();
    } else {
        ASSERT_TRUE(WaitFor([this] { return Text(ctl::kStatus) == "Disconnected" && !Session().m_bBusy; }));
    }
    ASSERT_TRUE(WaitUntilIdle());
}

bool DialogTest::WaitFor(const std::function<bool()>& done)
{
    // Events are processed between the checks; the result is false if the condition still fails
    // after 60 seconds.
    return QTest::qWaitFor(done, kWaitLimitMs);
}

bool DialogTest::WaitUntilIdle()
{
    return WaitFor([this] { return !Session().HasPendingJobs(); });
}

std::string DialogTest::Text(int id) const
{
    return dialog->Controls().Text(id).toStdString();
}

bool DialogTest::IsShown(int id) const
{
    return dialog->Controls().IsShown(id);
}

QWidget* DialogTest::Control(int id) const
{
    return dialog->Controls().Find(id);
}

void DialogTest::ChooseMode(int mode)
{
    auto* combo = dialog->Controls().Get<QComboBox>(ctl::kMode);
    combo->setCurrentIndex(mode);
    // Setting the index from code does not emit activated, which Qt sends only for a user's
    // choice, so it is emitted by hand.
    emit combo->activated(mode);
    ASSERT_TRUE(WaitUntilIdle());
    QCoreApplication::processEvents();  // the rest of the change, queued by the query job
}

void DialogTest::FireVersionTimer()
{
    // Calls the handler directly, without moving the virtual clock.
    dialog->OnTimer(CVUROzuzDlg::kVersionTimer);
    ASSERT_TRUE(WaitUntilIdle());
}

void DialogTest::DropFiles(const QStringList& paths, int y)
{
    // The events keep only a plain pointer to the data, so it must live until both have been
    // delivered.
    const std::unique_ptr<QMimeData> data = FilesAsDragData(paths);
    const QPointF at(300, y);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.get(), &enter);
    // As in a real drag, a refused enter is followed by no drop, so the dialog's state stays as it
    // was.
    if (!enter.isAccepted())
        return;
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.get(), &drop);
}

void DialogTest::DropFilesOnWindow(const QStringList& paths, QPoint at)
{
    const std::unique_ptr<QMimeData> data = FilesAsDragData(paths);
    // The native window exists only once the dialog has been shown; before that the handle is
    // null.
    QWindow* window = dialog->windowHandle();
    ASSERT_NE(window, nullptr);
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    if (!enter.isAccepted())
        return;
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
}

std::filesystem::path DialogTest::MakeFile(const std::string& name, std::size_t size)
{
    const std::filesystem::path path = folder / name;
    std::ofstream file(path, std::ios::binary);
    const std::vector<char> bytes(size, '\x5A');
    // The stream is closed on return, so the caller finds all bytes on disk; a size of 0 gives an
    // empty file.
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void DialogTest::SaveScreenshot(const std::string& name)
{
    const std::filesystem::path screenshots(OVOV_SCREENSHOT_DIR);
    // Does nothing if the folder is already there.
    std::filesystem::create_directories(screenshots);
    EXPECT_TRUE(dialog->grab().save(QString::fromStdString((screenshots / (name + ".png")).string())));
}
