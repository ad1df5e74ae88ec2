/*
 * Runs the dialog logic without a window by playing the event loop itself: worker threads post
 * calls to the fake view, and WaitFor runs them on the test's thread together with the device
 * events until a condition holds. The other waits are built on it, so nothing a worker posts takes
 * effect unless one of them is running. SetUp prepares a folder of its own, StartDialog builds the
 * target, platform, view and logic in that order, and EndDialog or TearDown takes the logic down
 * first, because it refers to the others.
 */
#include "tests/dialog/DialogLogicHarness.h"

#include "dialog/ControlIds.h"
#include "sim/SampleFiles.h"

#include <chrono>
#include <fstream>
#include <random>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Only a guard against a hang: the waits end as soon as the condition holds.
constexpr auto kWaitLimit = 60s;

}  // namespace

void DialogLogicTest::SetUp()
{
    m_previousFolder = std::filesystem::current_path();
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // The random number and the test's name keep tests that run at the same time out of each
    // other's folders.
    folder = std::filesystem::temp_directory_path() /
             ("ovov-dialog-" + std::to_string(std::random_device{}()) + "-" + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteSampleFiles(folder));
    std::filesystem::current_path(folder);
}

void DialogLogicTest::TearDown()
{
    logic.reset();
    view.reset();
    platform.reset();
    // The process leaves the folder before deleting it, since some systems refuse to remove a
    // current folder.
    std::filesystem::current_path(m_previousFolder);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// A second start needs EndDialog first: the platform and the view are replaced here while an older
// logic would still refer to them.
void DialogLogicTest::StartDialog(SimConfig config, bool plugged)
{
    target = std::make_shared<SimulatedTransmitter>(clock, std::move(config));
    if (!plugged)
        target->Unplug();
    platform = std::make_unique<SimulatedPlatform>(target);
    view = std::make_unique<FakeView>();
    const std::string record = (folder / "device.ini").string();
    logic = std::make_unique<DialogLogic>(
        *view, DialogLogicServices{clock, trace, *platform, record, nullptr, (folder / "vedarer-ovov").string()});
    logic->OnInitDialog();
}

void DialogLogicTest::EndDialog()
{
    logic->StopServingWorkers();
    // Calls already posted may refer to the logic, so they are dropped before it is destroyed.
    view->DropPosted();
    logic.reset();
}

void DialogLogicTest::WaitForDetection(bool connected)
{
    if (connected) {
        ASSERT_TRUE(WaitFor([this] { return Text(ctl::kStatus) == "Connected" && !Session().m_bBusy; }));
        // Once the detection has let go of the device, as it has by the time the timer fires.
        ASSERT_TRUE(WaitFor(
            [this] { return logic->IsTimerRunning(DialogLogic::kVersionTimer) && !Session().HasPendingJobs(); }));
        FireVersionTimer();
    } else {
        ASSERT_TRUE(WaitFor([this] { return Text(ctl::kStatus) == "Disconnected" && !Session().m_bBusy; }));
    }
    ASSERT_TRUE(WaitUntilIdle());
}

bool DialogLogicTest::WaitFor(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + kWaitLimit;
    for (;;) {
        view->RunPosted();
        logic->OnDeviceEvents();
        if (done())
            return true;
        // The limit is measured in real time, because the virtual clock need not move while a
        // worker hangs.
        if (std::chrono::steady_clock::now() > limit)
            return false;
        // Woken by the next call a worker posts; a change without one is seen on the next round.
        view->WaitForPost(5ms);
    }
}

bool DialogLogicTest::WaitUntilIdle()
{
    const bool idle = WaitFor([this] { return !Session().HasPendingJobs(); });
    // The last job may have posted calls just before it ended, so they are run once more.
    view->RunPosted();
    return idle;
}

void DialogLogicTest::ChooseMode(int mode)
{
    view->mode = mode;
    logic->OnCbnSelchangeMode();
    ASSERT_TRUE(WaitUntilIdle());
    view->RunPosted();  // the rest of the change, posted by the query job
}

void DialogLogicTest::FireVersionTimer()
{
    logic->OnTimer(DialogLogic::kVersionTimer);
    ASSERT_TRUE(WaitUntilIdle());
}

std::filesystem::path DialogLogicTest::MakeFile(const std::string& name, std::size_t size)
{
    const std::filesystem::path path = folder / name;
    std::ofstream file(path, std::ios::binary);
    const std::vector<char> bytes(size, '\x5A');
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}
