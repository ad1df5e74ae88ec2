// Choosing, dropping and refreshing the image files.
#include "tests/dialog/DialogLogicHarness.h"
#include "tests/support/TempFolder.h"

#include "dialog/ControlIds.h"
#include "sim/SampleFiles.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>

// The first part drops two files in each mode, the second drops one while the controls are
// disabled as during an operation.
TEST_F(DialogLogicTest, DropsAreTakenInEveryModeButNotWhileAnOperationRuns)
{
    StartDialog();
    WaitForDetection();
    const auto small = MakeFile("small.bin", 9);
    const auto other = MakeFile("other.bin", 20);
    for (const int mode : {1, 0, 2}) {
        SCOPED_TRACE(mode);
        // Mode 1 is the one the dialog starts in, so the first round makes no change.
        if (view->mode != mode)
            ChooseMode(mode);
        // The earlier round left the dropped path in place. Setting the sample again, and clearing
        // the trace, makes sure that this round's drop produced what is checked.
        Session().SetCodeFile((folder / kSampleImageName).string(), kSampleImageName);
        trace.Clear();
        // Of two dropped files the first is taken: small.bin with its 9 bytes, not other.bin with
        // 20.
        logic->OnFilesDropped({small.string(), other.string()}, 300);
        EXPECT_EQ(Session().CopyPaths().codePath, small.string());
        EXPECT_NE(trace.All().find("POS_Y=300"), std::string::npos);
        EXPECT_EQ(Text(ctl::kCodeFileName), "small.bin");
        EXPECT_EQ(Text(ctl::kCodeFileSize), "9 Bytes");
        EXPECT_EQ(Session().m_nCodeFileSize, 9);
    }

    ChooseMode(1);
    // Disabling the controls stands in for a running operation, without having to catch a real one
    // in the middle.
    Session().EnableOperationControls(false);
    EXPECT_FALSE(logic->AcceptsDroppedFiles());
    EXPECT_FALSE(view->acceptsFiles);
    logic->OnFilesDropped({other.string()}, 5);
    // The path is still the one from the last accepted drop, so the refused file left no trace in
    // the session.
    EXPECT_EQ(Session().CopyPaths().codePath, small.string());
    Session().EnableOperationControls(true);
    EXPECT_TRUE(view->acceptsFiles);
}

TEST_F(DialogLogicTest, TheRefreshForgetsADeletedImageAndDoesNotBringItBack)
{
    StartDialog();
    WaitForDetection();
    // The size is checked first, so the zero after the refresh is known to be a change.
    ASSERT_EQ(Session().m_nCodeFileSize, static_cast<std::int32_t>(kSampleImageSize));
    std::filesystem::remove(folder / kSampleImageName);
    logic->OnTimer(DialogLogic::kFileTimer);
    EXPECT_EQ(Session().CopyPaths().codePath, "");
    EXPECT_EQ(Session().m_nCodeFileSize, 0);
    for (const int id : {ctl::kCodeFileName, ctl::kCodeFileDate, ctl::kCodeFileSize})
        EXPECT_EQ(Text(id), "Unknown") << id;
    EXPECT_EQ(Text(ctl::kCodePath), "");

    // The same file is back under the same name, but the refresh works from the stored path, and
    // that has been emptied. Only a new choice would bring the image back.
    WriteSampleFiles(folder);
    logic->OnTimer(DialogLogic::kFileTimer);
    EXPECT_EQ(Session().CopyPaths().codePath, "");
    EXPECT_EQ(Text(ctl::kCodeFileName), "Unknown");
}

TEST_F(DialogLogicTest, TheRefreshFollowsAFileThatChanges)
{
    StartDialog();
    WaitForDetection();
    // The file is overwritten in place while its path stays the same. 10,240 bytes are 10 times
    // 1024, hence "10.00 KBytes".
    MakeFile(kSampleImageName, 10240);
    logic->OnTimer(DialogLogic::kFileTimer);
    EXPECT_EQ(Text(ctl::kCodeFileSize), "10.00 KBytes");
    EXPECT_EQ(Session().m_nCodeFileSize, 10240);
}

TEST_F(DialogLogicTest, AMissingDefaultImageLeavesNothingChosen)
{
    // SetUp has already written the sample, so it has to go before StartDialog, which looks for
    // it.
    std::filesystem::remove(folder / kSampleImageName);
    StartDialog();
    EXPECT_EQ(Session().CopyPaths().codePath, "");
    EXPECT_EQ(Session().m_nCodeFileSize, 0);
    for (const int id : {ctl::kCodeFileName, ctl::kCodeFileDate, ctl::kCodeFileSize})
        EXPECT_EQ(Text(id), "Unknown") << id;
    // The checks above look at what the start-up steps left, so the detection is waited for only
    // at the end, to let its work finish before the dialog is taken down.
    WaitForDetection();
}

TEST_F(DialogLogicTest, AnSramImageIsShownAtOnceUpTo32KiBAndOnlyAtTheNextRefreshAbove)
{
    StartDialog();
    WaitForDetection();
    ChooseMode(0);
    // 32 times 1024 is 32,768, the largest size that still fits.
    view->files = {MakeFile("fits.bin", 32768).string()};
    logic->OnBnClickedCode();
    EXPECT_TRUE(view->messages.empty());
    EXPECT_EQ(Text(ctl::kCodeFileName), "fits.bin");
    EXPECT_EQ(Session().m_nCodeFileSize, 32768);
    ASSERT_FALSE(view->fileRequests.empty());
    EXPECT_EQ(view->fileRequests.back().title, "Choose Open file...");
    EXPECT_EQ(view->fileRequests.back().defaultSuffix, "bin");
    EXPECT_EQ(view->fileRequests.back().nameFilters, "Binary files(*.bin);;All files(*.*) (*)");

    // One byte more draws the message. The path is stored all the same, but the file texts are
    // left as they were.
    view->files = {MakeFile("large.bin", 32769).string()};
    logic->OnBnClickedCode();
    ASSERT_EQ(view->MessageTexts().size(), 1U);
    EXPECT_EQ(view->MessageTexts()[0], "File Size is larger than 32K!!!");
    EXPECT_EQ(Session().CopyPaths().codePath, (folder / "large.bin").string()) << "stored";
    EXPECT_EQ(Text(ctl::kCodeFileName), "fits.bin") << "not shown yet";
    // The refresh reads the stored path again and does not apply the SRAM limit, so the large file
    // is now shown.
    logic->OnTimer(DialogLogic::kFileTimer);
    EXPECT_EQ(Text(ctl::kCodeFileName), "large.bin");
    EXPECT_EQ(Session().m_nCodeFileSize, 32769);
}

TEST_F(DialogLogicTest, TheDataImageIsChosenOnlyInTheFlashMode)
{
    StartDialog();
    WaitForDetection();
    const auto data = MakeFile("data.bin", 300);
    view->files = {data.string()};
    logic->OnBnClickedData();
    ASSERT_EQ(view->fileRequests.size(), 1u);
    EXPECT_TRUE(view->fileRequests[0].pathMustExist);
    EXPECT_EQ(Session().CopyPaths().dataPath, data.string());
    EXPECT_EQ(Text(ctl::kDataPath), data.string());
    EXPECT_EQ(Text(ctl::kDataFileName), "data.bin");
    EXPECT_EQ(Text(ctl::kDataFileSize), "300 Bytes");

    ChooseMode(0);
    logic->OnBnClickedData();
    // The view still has a file to hand out, so the unchanged count shows that the chooser was not
    // opened at all.
    EXPECT_EQ(view->fileRequests.size(), 1u) << "no chooser in another mode";
}

// In the dump mode nothing is created while the path is chosen or typed: the file appears when a
// dump succeeds, so a failed dump leaves nothing behind under the name typed.
TEST_F(DialogLogicTest, ADumpTargetAppearsOnlyWhenTheDumpSucceedsAndIsNeverForgotten)
{
    StartDialog();
    WaitForDetection();
    ChooseMode(2);
    // The listing is taken after the start-up and the mode change, so files written by those are
    // in both lists and only a file created by choosing or typing would make a difference.
    const auto before = FilesBelow(folder);
    const auto chosen = folder / "Dump.bin";
    view->files = {chosen.string()};
    logic->OnBnClickedCode();
    ASSERT_FALSE(view->fileRequests.empty());
    EXPECT_TRUE(view->fileRequests.back().save);
    EXPECT_EQ(view->fileRequests.back().presetName, "Dump");
    EXPECT_EQ(view->fileRequests.back().startIn, (folder / "vedarer-ovov").string()) << "beside the program";
    EXPECT_TRUE(view->fileRequests.back().confirmOverwrite);
    EXPECT_FALSE(std::filesystem::exists(chosen));
    EXPECT_EQ(Session().CopyPaths().codePath, chosen.string());

    // Typed key by key into the path field: every prefix is a name, none becomes a file.
    const std::string typed = (folder / "flash.bin").string();
    for (std::size_t length = 1; length <= typed.size(); ++length) {
        // Setting the text of a fake control raises no event, so the handler is called after each
        // added character, as the window would do.
        view->controls.at(ctl::kCodePath).text = typed.substr(0, length);
        logic->OnEnUpdatePath();
    }
    EXPECT_EQ(FilesBelow(folder), before);
    EXPECT_EQ(Session().CopyPaths().codePath, typed);

    view->controls.at(ctl::kDumpLength).text = "4096";
    logic->OnBnClickedExecute();
    ASSERT_TRUE(WaitFor([this] { return Text(ctl::kProgressText) == "Complete!" && !Session().m_bBusy; }));
    // The file has exactly the length typed into the field, so the dump was written in full under
    // the typed name and not under the one chosen before.
    EXPECT_EQ(std::filesystem::file_size(typed), 4096u);

    std::filesystem::remove(typed);
    // In the flash mode this refresh would forget a deleted file. A dump's path names a file still
    // to be written, so it has to survive.
    logic->OnTimer(DialogLogic::kFileTimer);
    EXPECT_EQ(Session().CopyPaths().codePath, typed);
}

TEST_F(DialogLogicTest, ADumpTargetInAFolderThatIsNotThereIsNamedAsSuch)
{
    StartDialog();
    WaitForDetection();
    ChooseMode(2);
    // The folder "missing" is never created, neither by the test nor by the dialog, as the last
    // check confirms.
    view->controls.at(ctl::kCodePath).text = (folder / "missing" / "flash.bin").string();
    logic->OnEnUpdatePath();
    EXPECT_EQ(Text(ctl::kCodeFileName), "No such file or directory");
    EXPECT_EQ(Session().m_nCodeFileSize, 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST_F(DialogLogicTest, AFolderIsNoImage)
{
    StartDialog();
    WaitForDetection();
    std::filesystem::create_directory(folder / "images");
    // The sample was chosen until now. Dropping a folder does not keep it: the choice ends up
    // empty, as after a deleted image.
    logic->OnFilesDropped({(folder / "images").string()}, 5);
    EXPECT_EQ(Session().CopyPaths().codePath, "");
    EXPECT_EQ(Session().m_nCodeFileSize, 0);
    EXPECT_EQ(Text(ctl::kCodeFileName), "Unknown");
}

TEST_F(DialogLogicTest, AClickOnThePathEditPutsTheWholePathBack)
{
    StartDialog();
    WaitForDetection();
    view->controls.at(ctl::kCodePath).text = "something else";
    logic->OnCodePathClicked();
    // The path comes back as the start-up stored it, relative to the working folder.
    EXPECT_EQ(Text(ctl::kCodePath), "./TX_Zarn_Can_V1010.bin");
}

#ifndef _WIN32
// The size texts show '.' until the first change of mode and the user's separator from then on,
// without the process's locale ever being switched. A German locale is built for the test, when
// the system can build one.
TEST_F(DialogLogicTest, TheFirstModeChangeSwitchesTheSizeTextsToTheUsersDecimalSeparator)
{
    // The locale is built inside the test's own folder, so TearDown removes it with everything
    // else.
    const std::filesystem::path locales = folder / "locales";
    std::filesystem::create_directory(locales);
    const std::string build =
        "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // The skip leaves the test before the environment is changed, so there is nothing to restore
    // on that way out.
    if (std::system(build.c_str()) != 0)
        GTEST_SKIP() << "cannot build a German locale here";
    ::setenv("LOCPATH", locales.c_str(), 1);
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);

    // The dialog starts after the variables are set, so the point in the first text is not due to
    // a missing user locale.
    StartDialog();
    WaitForDetection();
    EXPECT_EQ(Text(ctl::kCodeFileSize), "176.76 KBytes");
    // The mode is already 1, but the handler runs all the same and counts as the first change. The
    // size text is written again only by the refresh that follows.
    ChooseMode(1);
    logic->OnTimer(DialogLogic::kFileTimer);
    EXPECT_EQ(Text(ctl::kCodeFileSize), "176,76 KBytes");
    // Called with a null pointer, setlocale changes nothing and only names the current locale.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");

    // The logic goes before the environment is restored, so nothing of it is left to read the
    // variables while they are removed.
    logic.reset();
    ::unsetenv("LC_ALL");
    ::unsetenv("LOCPATH");
}
#endif
