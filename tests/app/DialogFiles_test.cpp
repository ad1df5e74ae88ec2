// Dropping files on the real dialog, its context menu and its path edit; what becomes of the files
// is the logic's (tests/dialog).
#include "tests/app/DialogHarness.h"
#include "tests/support/TempFolder.h"

#include "dialog/ControlIds.h"
#include "sim/SampleFiles.h"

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
        if (dialog->OperationControls().ModeSelection() != c.mode)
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


// What the logic does with the path is tested in tests/dialog; here, keys typed into the real edit reach it.
TEST_F(DialogTest, TypingADumpTargetInAMissingFolderReachesTheFileCheck)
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
