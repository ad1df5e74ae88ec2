/*
 * Checks that calls made on a worker thread reach the dialog side on the thread that runs the
 * posted work, and that closing the map releases a worker that is waiting. The test's own thread
 * plays the user interface: FakeView holds what the map posts until RunPosted is called there.
 * ThreadNotingMap sits behind the map, notes the calling thread for the calls the workers make and
 * passes them on to a RecordingControlMap, which holds the preset texts and answers.
 */
#include "dialog/UiThreadControlMap.h"

#include "tests/dialog/FakeView.h"
#include "tests/support/RecordingControlMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace {

// Remembers on which thread the dialog side was asked.
class ThreadNotingMap final : public ControlMap {
public:
    std::string Text(int control) override
    {
        askedOn = std::this_thread::get_id();
        return inner.Text(control);
    }
    void SetText(int control, std::string_view text) override
    {
        askedOn = std::this_thread::get_id();
        inner.SetText(control, text);
    }
    bool IsChecked(int control) override { return inner.IsChecked(control); }
    void SetChecked(int control, bool checked) override { inner.SetChecked(control, checked); }
    bool IsEnabled(int control) override { return inner.IsEnabled(control); }
    void Enable(int control, bool enable) override { inner.Enable(control, enable); }
    void Show(int control, bool show) override { inner.Show(control, show); }
    void SetProgress(int percent) override { inner.SetProgress(percent); }
    int ModeSelection() override { return inner.ModeSelection(); }
    void SelectMode(int index) override { inner.SelectMode(index); }
    void AcceptFiles(bool accept) override { inner.AcceptFiles(accept); }
    void MessageBox(std::string_view text) override { inner.MessageBox(text); }
    bool AskOkCancel(std::string_view text) override
    {
        askedOn = std::this_thread::get_id();
        return inner.AskOkCancel(text);
    }
    void ShowWarning(std::string_view title, std::string_view text) override { inner.ShowWarning(title, text); }
    void UpdateData(bool save) override { inner.UpdateData(save); }
    void StartVersionTimer() override { inner.StartVersionTimer(); }

    RecordingControlMap inner;
    // A default id stands for no thread, so this compares equal to thread::id{} as long as none of
    // the noting methods has run. Each noted call overwrites the one before.
    std::atomic<std::thread::id> askedOn{};
};

}  // namespace

TEST(UiThreadControlMap, CarriesAWorkersCallsToTheUserInterfaceThreadAndWaitsForThem)
{
    ThreadNotingMap dialog;
    dialog.inner.Preset(1001, "Connected");
    dialog.inner.AnswerNext(true);
    FakeView ui;
    UiThreadControlMap map(dialog, [&ui](std::function<void()> work) { ui.Post(std::move(work)); });

    std::atomic<bool> done{false};
    std::string seen;
    bool answer = false;
    // seen and answer are plain variables: the worker writes them before it sets done, and the
    // test reads them only after done and join.
    std::thread worker([&] {
        map.SetText(1002, "Block Erasing ...");
        seen = map.Text(1001);
        answer = map.AskOkCancel("Continue?");
        done = true;
    });
    // The user-interface thread's event loop: it runs what the worker posts.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The time limit ends the loop even if a call of the worker never returns.
    while (!done && std::chrono::steady_clock::now() < limit) {
        ui.RunPosted();
        ui.WaitForPost(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(done.load());
    worker.join();
    EXPECT_EQ(dialog.askedOn.load(), std::this_thread::get_id());
    EXPECT_EQ(seen, "Connected");
    EXPECT_TRUE(answer);
    EXPECT_EQ(dialog.inner.TextsOf(1002), std::vector<std::string>{"Block Erasing ..."});

    // On the user-interface thread itself the call goes straight through.
    map.SetText(1002, "Complete!");
    // No RunPosted follows the SetText, so the text can only be there if the call was made
    // directly.
    EXPECT_EQ(dialog.inner.Text(1002), "Complete!");
}

TEST(UiThreadControlMap, ClosingLetsAWaitingWorkerGoWithNeutralAnswers)
{
    using namespace std::chrono_literals;
    ThreadNotingMap dialog;
    dialog.inner.Preset(1001, "Connected");
    // The dialog would say true, so a false answer can only come from the close.
    dialog.inner.AnswerNext(true);
    FakeView ui;
    UiThreadControlMap map(dialog, [&ui](std::function<void()> work) { ui.Post(std::move(work)); });

    std::promise<void> workerDone;
    std::future<void> done = workerDone.get_future();
    // Both results start with values the close must replace, so an assignment that never happened
    // shows up.
    bool answer = true;
    std::string text = "unset";
    std::thread worker([&] {
        // Nobody serves this call until the map is closed: the user-interface thread is busy closing.
        answer = map.AskOkCancel("Continue?");
        text = map.Text(1001);
        workerDone.set_value();
    });
    // The worker has posted its question and waits for it to run: the user-interface thread holds
    // the call, closes the map, and only then lets the call through.
    ui.WaitForPost(30s);
    map.Close();
    // Checked before RunPosted: the worker has to be released by Close itself, not by its call
    // finally running.
    EXPECT_EQ(done.wait_for(30s), std::future_status::ready) << "the worker kept waiting for its call after the close";
    // The held call runs now, after the close, and must leave the dialog alone.
    ui.RunPosted();
    worker.join();
    EXPECT_FALSE(answer) << "Cancel";
    EXPECT_EQ(text, "");
    EXPECT_EQ(dialog.askedOn.load(), std::thread::id{}) << "the dialog side was never asked, not even later";
}
