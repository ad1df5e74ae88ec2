#pragma once

#include "app/VUROzuzDlg.h"
#include "session/TargetSession.h"
#include "session/VirtualClock.h"
#include "sim/SimulatedPlatform.h"
#include "sim/SimulatedTransmitter.h"
#include "tests/app/ScriptedPrompts.h"
#include "tests/support/RecordingTraceSink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// The real dialog against the simulated transmitter, on virtual time, in a working folder of its
// own that holds the sample image and loader (the dialog looks for them in the current folder).
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the target and the dialog and shows it (which runs the start-up steps).
    void StartDialog(SimConfig config = {}, bool plugged = true);
    // Waits until the first detection has ended; with `connected`, until it connected, and then
    // fires timer 2 (the installed version) at once instead of 200 ms later.
    void WaitForDetection(bool connected = true);
    // Processes the dialog's events until `done` holds (workers speak to the dialog through them).
    [[nodiscard]] bool WaitFor(const std::function<bool()>& done);
    // Waits until no worker runs any more.
    [[nodiscard]] bool WaitUntilIdle();

    [[nodiscard]] std::string Text(int id) const;
    [[nodiscard]] bool IsShown(int id) const;
    [[nodiscard]] QWidget* Control(int id) const;
    [[nodiscard]] TargetSession& Session() const { return dialog->Session(); }
    // The user picks a mode in the list; returns once the change has ended (its query job ran and
    // the dialog finished the change).
    void ChooseMode(int mode);
    // Timer 2 fires now: the version read runs as a job; returns once it has.
    void FireVersionTimer();
    // Drops files on the dialog with the cursor at `y` pixels below the top of its client area.
    void DropFiles(const QStringList& paths, int y);
    // Drops files on the dialog's window at `at`, as the window system delivers a drop: Qt hands
    // it to the widget under the cursor or, when that one takes no drops, to the first parent that
    // does.
    void DropFilesOnWindow(const QStringList& paths, QPoint at);
    // Writes a file of `size` bytes into the working folder; returns its path.
    std::filesystem::path MakeFile(const std::string& name, std::size_t size);
    void SaveScreenshot(const std::string& name);

    std::filesystem::path folder;
    VirtualClock clock;
    RecordingTraceSink trace;
    ScriptedPrompts prompts;
    std::shared_ptr<SimulatedTransmitter> target;
    std::unique_ptr<SimulatedPlatform> platform;
    // What the dialog holds off the system's sleep and shutdown with; none unless a test gives one.
    SleepInhibitor* inhibitor = nullptr;
    std::unique_ptr<CVUROzuzDlg> dialog;

private:
    std::filesystem::path m_previousFolder;
};
