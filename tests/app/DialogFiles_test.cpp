// Choosing, dropping and refreshing the image files.
#include "DialogHarness.h"

#include "ControlIds.h"
#include "SampleFiles.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <ostream>

namespace {

QString PathText(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(DialogTest, DropsAreTakenAnywhereInEveryMode)
{
    StartDialog();
    WaitForDetection();
    const auto small = MakeFile("small.bin", 9);
    const auto other = MakeFile("other.bin", 20);
    const int dataButtonTop = Control(ctl::kDataButton)->geometry().top();
    ASSERT_EQ(dataButtonTop, 10);
    const struct {
        int mode;
        int y;
    } cases[] = {
        {1, dataButtonTop - 1}, {1, dataButtonTop}, {1, 300}, {1, 480}, {0, 300}, {2, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", y " << c.y);
        if (Session().Controls().ModeSelection() != c.mode)
            ChooseMode(c.mode);
        Session().SetCodeFile((folder / kSampleImageName).string(), kSampleImageName);
        trace.Clear();
        DropFiles({PathText(small), PathText(other)}, c.y);
        EXPECT_EQ(Session().CopyPaths().codePath, small.string());
        EXPECT_NE(trace.All().find("POS_Y="), std::string::npos);
        EXPECT_EQ(Text(ctl::kCodeFileName), "small.bin");
        EXPECT_EQ(Text(ctl::kCodeFileSize), "9 Bytes");
        EXPECT_EQ(Session().m_nCodeFileSize, 9);
    }
}

TEST_F(DialogTest, ADropOnTheWindowReachesTheDialogOverItsPictureAndOverALabel)
{
    StartDialog();
    WaitForDetection();
    const auto small = MakeFile("small.bin", 9);
    const auto other = MakeFile("other.bin", 20);
    const QPoint middle = dialog->rect().center();
    const QPoint overLabel = Control(ctl::kInstalledVersion)->geometry().center();
    ASSERT_EQ(dialog->childAt(overLabel), Control(ctl::kInstalledVersion));

    DropFilesOnWindow({PathText(small)}, middle);
    EXPECT_EQ(Session().CopyPaths().codePath, small.string());
    EXPECT_EQ(Text(ctl::kCodeFileName), "small.bin");

    DropFilesOnWindow({PathText(other)}, overLabel);
    EXPECT_EQ(Session().CopyPaths().codePath, other.string());
    EXPECT_EQ(Text(ctl::kCodeFileSize), "20 Bytes");
}

namespace {

// Opens the dialog's context menu in its middle, as a right click does, and lets `act` work on the
// open menu (the menu runs its own loop until it closes). Returns the entries as they were shown.
struct MenuEntry {
    std::string text;
    bool enabled;
    bool operator==(const MenuEntry&) const = default;
};
void PrintTo(const MenuEntry& entry, std::ostream* out)
{
    *out << entry.text << (entry.enabled ? "" : " (disabled)");
}

std::vector<MenuEntry> OpenContextMenu(QWidget& dialog, const std::function<void(QMenu&)>& act)
{
    std::vector<MenuEntry> entries;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                entries.push_back({action->text().toStdString(), action->isEnabled()});
        act(*menu);
        if (menu->isVisible())
            menu->close();
    });
    const QPoint middle = dialog.rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, middle, dialog.mapToGlobal(middle));
    QCoreApplication::sendEvent(&dialog, &event);
    return entries;
}

// Picks an entry the way a user does with the keyboard: the entry made current, then Enter.
void Choose(QMenu& menu, const std::string& text)
{
    for (QAction* action : menu.actions())
        if (action->text().toStdString() == text)
            menu.setActiveAction(action);
    QTest::keyClick(&menu, Qt::Key_Return);
}

const std::string kOpenImage = "Open image\u2026";
const std::string kAbout = "About Viridu Revi(&A)...";

}  // namespace

TEST_F(DialogTest, TheContextMenuOpensAnotherImageBesideAbout)
{
    StartDialog();
    WaitForDetection();
    const auto small = MakeFile("small.bin", 9);
    prompts.files = {PathText(small)};

    const auto entries = OpenContextMenu(*dialog, [](QMenu& menu) { Choose(menu, kOpenImage); });
    EXPECT_EQ(entries, (std::vector<MenuEntry>{{kOpenImage, true}, {kAbout, true}}));
    ASSERT_EQ(prompts.fileRequests.size(), 1u);
    EXPECT_FALSE(prompts.fileRequests[0].save);
    EXPECT_EQ(Session().CopyPaths().codePath, small.string());
    EXPECT_EQ(Text(ctl::kCodeFileName), "small.bin");
    EXPECT_EQ(Text(ctl::kCodeFileSize), "9 Bytes");

    // Not while an operation runs, and not in the dump mode (its file is no image).
    Session().EnableOperationControls(false);
    EXPECT_EQ(OpenContextMenu(*dialog, [](QMenu&) {}), (std::vector<MenuEntry>{{kOpenImage, false}, {kAbout, true}}));
    Session().EnableOperationControls(true);
    ChooseMode(mode::kFlashDump);
    EXPECT_EQ(OpenContextMenu(*dialog, [](QMenu&) {}), (std::vector<MenuEntry>{{kAbout, true}}));
    EXPECT_EQ(prompts.fileRequests.size(), 1u);
}

TEST_F(DialogTest, NoDropsWhileAnOperationRuns)
{
    StartDialog();
    WaitForDetection();
    Session().EnableOperationControls(false);
    EXPECT_FALSE(dialog->AcceptsDroppedFiles());
    DropFiles({PathText(MakeFile("small.bin", 9))}, 5);
    EXPECT_EQ(Session().CopyPaths().codePath, "./TX_Zarn_Can_V1010.bin");
    Session().EnableOperationControls(true);
    EXPECT_TRUE(dialog->AcceptsDroppedFiles());
}

TEST_F(DialogTest, TheRefreshForgetsADeletedImageAndDoesNotBringItBack)
{
    StartDialog();
    WaitForDetection();
    ASSERT_EQ(Session().m_nCodeFileSize, static_cast<std::int32_t>(kSampleImageSize));
    std::filesystem::remove(folder / kSampleImageName);
    dialog->OnTimer(CVUROzuzDlg::kFileTimer);
    EXPECT_EQ(Session().CopyPaths().codePath, "");
    EXPECT_EQ(Session().m_nCodeFileSize, 0);
    for (const int id : {ctl::kCodeFileName, ctl::kCodeFileDate, ctl::kCodeFileSize})
        EXPECT_EQ(Text(id), "Unknown") << id;
    EXPECT_EQ(Text(ctl::kCodePath), "");

    WriteSampleFiles(folder);
    dialog->OnTimer(CVUROzuzDlg::kFileTimer);
    EXPECT_EQ(Session().CopyPaths().codePath, "");
    EXPECT_EQ(Text(ctl::kCodeFileName), "Unknown");
}

TEST_F(DialogTest, TheRefreshFollowsAFileThatChanges)
{
    StartDialog();
    WaitForDetection();
    MakeFile(kSampleImageName, 10240);
    dialog->OnTimer(CVUROzuzDlg::kFileTimer);
    EXPECT_EQ(Text(ctl::kCodeFileSize), "10.00 KBytes");
    EXPECT_EQ(Session().m_nCodeFileSize, 10240);
}

TEST_F(DialogTest, AMissingDefaultImageLeavesNothingChosen)
{
    std::filesystem::remove(folder / kSampleImageName);
    StartDialog();
    EXPECT_EQ(Session().CopyPaths().codePath, "");
    EXPECT_EQ(Session().m_nCodeFileSize, 0);
    for (const int id : {ctl::kCodeFileName, ctl::kCodeFileDate, ctl::kCodeFileSize})
        EXPECT_EQ(Text(id), "Unknown") << id;
    WaitForDetection();
}

TEST_F(DialogTest, AnSramImageIsShownAtOnceUpTo32KiBAndOnlyAtTheNextRefreshAbove)
{
    StartDialog();
    WaitForDetection();
    ChooseMode(0);
    prompts.files = {PathText(MakeFile("fits.bin", 32768))};
    dialog->OnBnClickedCode();
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(Text(ctl::kCodeFileName), "fits.bin");
    EXPECT_EQ(Session().m_nCodeFileSize, 32768);
    ASSERT_FALSE(prompts.fileRequests.empty());
    EXPECT_EQ(prompts.fileRequests.back().title.toStdString(), "Choose Open file...");
    EXPECT_EQ(prompts.fileRequests.back().defaultSuffix.toStdString(), "bin");

    prompts.files = {PathText(MakeFile("large.bin", 32769))};
    dialog->OnBnClickedCode();
    ASSERT_EQ(prompts.MessageTexts().size(), 1U);
    EXPECT_EQ(prompts.MessageTexts()[0].toStdString(), "File Size is larger than 32K!!!");
    EXPECT_EQ(Session().CopyPaths().codePath, (folder / "large.bin").string()) << "stored";
    EXPECT_EQ(Text(ctl::kCodeFileName), "fits.bin") << "not shown yet";
    dialog->OnTimer(CVUROzuzDlg::kFileTimer);
    EXPECT_EQ(Text(ctl::kCodeFileName), "large.bin");
    EXPECT_EQ(Session().m_nCodeFileSize, 32769);
}

// In the dump mode nothing is created while the path is chosen or typed: the file appears when a
// dump succeeds, so a failed dump leaves nothing behind under the name typed.
TEST_F(DialogTest, ADumpTargetAppearsOnlyWhenTheDumpSucceedsAndIsNeverForgotten)
{
    StartDialog();
    WaitForDetection();
    ChooseMode(2);
    const auto before = FilesIn(folder);
    const auto chosen = folder / "Dump.bin";
    prompts.files = {PathText(chosen)};
    dialog->OnBnClickedCode();
    ASSERT_FALSE(prompts.fileRequests.empty());
    EXPECT_TRUE(prompts.fileRequests.back().save);
    EXPECT_EQ(prompts.fileRequests.back().presetName.toStdString(), "Dump");
    EXPECT_TRUE(prompts.fileRequests.back().confirmOverwrite);
    EXPECT_FALSE(std::filesystem::exists(chosen));
    EXPECT_EQ(Session().CopyPaths().codePath, chosen.string());

    // Typed key by key into the path field: every prefix is a name, none becomes a file.
    auto* path = qobject_cast<QLineEdit*>(Control(ctl::kCodePath));
    ASSERT_NE(path, nullptr);
    path->clear();
    const auto typed = folder / "flash.bin";
    QTest::keyClicks(path, PathText(typed));
    EXPECT_EQ(path->text(), PathText(typed));
    EXPECT_EQ(FilesIn(folder), before);
    EXPECT_EQ(Session().CopyPaths().codePath, typed.string());

    qobject_cast<QLineEdit*>(Control(ctl::kDumpLength))->setText("4096");
    QTest::mouseClick(Control(ctl::kExecute), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return Text(ctl::kProgressText) == "Complete!" && !Session().m_bBusy; }));
    EXPECT_EQ(std::filesystem::file_size(typed), 4096u);

    std::filesystem::remove(typed);
    dialog->OnTimer(CVUROzuzDlg::kFileTimer);
    EXPECT_EQ(Session().CopyPaths().codePath, typed.string());
}

TEST_F(DialogTest, ADumpTargetInAFolderThatIsNotThereIsNamedAsSuch)
{
    StartDialog();
    WaitForDetection();
    ChooseMode(2);
    auto* path = qobject_cast<QLineEdit*>(Control(ctl::kCodePath));
    path->clear();
    QTest::keyClicks(path, PathText(folder / "missing" / "flash.bin"));
    EXPECT_EQ(Text(ctl::kCodeFileName), "No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST_F(DialogTest, AFolderIsNoImage)
{
    StartDialog();
    WaitForDetection();
    std::filesystem::create_directory(folder / "images");
    DropFiles({PathText(folder / "images")}, 5);
    EXPECT_EQ(Session().CopyPaths().codePath, "");
    EXPECT_EQ(Session().m_nCodeFileSize, 0);
    EXPECT_EQ(Text(ctl::kCodeFileName), "Unknown");
}

// The size texts show '.' until the first change of mode and the user's separator from then on,
// without the process's locale ever being switched. A German locale is built for the test, when the system can build one.
TEST_F(DialogTest, TheFirstModeChangeSwitchesTheSizeTextsToTheUsersDecimalSeparator)
{
    const std::filesystem::path locales = folder / "locales";
    std::filesystem::create_directory(locales);
    const std::string build = "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0)
        GTEST_SKIP() << "cannot build a German locale here";
    ::setenv("LOCPATH", locales.c_str(), 1);
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);

    StartDialog();
    WaitForDetection();
    EXPECT_EQ(Text(ctl::kCodeFileSize), "176.76 KBytes");
    ChooseMode(1);
    dialog->OnTimer(CVUROzuzDlg::kFileTimer);
    EXPECT_EQ(Text(ctl::kCodeFileSize), "176,76 KBytes");
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");

    dialog.reset();
    ::unsetenv("LC_ALL");
    ::unsetenv("LOCPATH");
    std::setlocale(LC_ALL, "C");
}
