#pragma once

#include "dialog/DialogLogic.h"
#include "session/TargetSession.h"
#include "session/VirtualClock.h"
#include "sim/SimulatedPlatform.h"
#include "sim/SimulatedTransmitter.h"
#include "tests/dialog/FakeView.h"
#include "tests/support/RecordingTraceSink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// The dialog logic on a fake view against the simulated transmitter, on virtual time, in a working
// folder of its own that holds the sample image and loader (the dialog looks for them in the
// current folder).
class DialogLogicTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the target and the logic and runs the start-up steps.
    void StartDialog(SimConfig config = {}, bool plugged = true);
    // Ends the dialog as the program does: workers are no longer served, then everything goes.
    void EndDialog();
    // Waits until the first detection has ended; with `connected`, until it connected, and then
    // fires timer 2 (the installed version) at once instead of 200 ms later.
    void WaitForDetection(bool connected = true);
    // Runs posted work and the device monitor's events, as an event loop does, until `done` holds.
    [[nodiscard]] bool WaitFor(const std::function<bool()>& done);
    // Waits until no worker runs any more.
    [[nodiscard]] bool WaitUntilIdle();

    [[nodiscard]] std::string Text(int id) const { return view->controls.at(id).text; }
    [[nodiscard]] bool IsShown(int id) const { return view->controls.at(id).shown; }
    [[nodiscard]] bool IsEnabled(int id) const { return view->controls.at(id).enabled; }
    [[nodiscard]] TargetSession& Session() const { return logic->Session(); }
    // The user picks a mode in the list; returns once the change has ended.
    void ChooseMode(int mode);
    // Timer 2 fires now: the version read runs as a job; returns once it has.
    void FireVersionTimer();
    // Writes a file of `size` bytes into the working folder; returns its path.
    std::filesystem::path MakeFile(const std::string& name, std::size_t size);

    std::filesystem::path folder;
    VirtualClock clock;
    RecordingTraceSink trace;
    std::shared_ptr<SimulatedTransmitter> target;
    std::unique_ptr<SimulatedPlatform> platform;
    std::unique_ptr<FakeView> view;
    std::unique_ptr<DialogLogic> logic;

private:
    std::filesystem::path m_previousFolder;
};
