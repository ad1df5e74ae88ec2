#include "UiThreadControlMap.h"

#include "RecordingControlMap.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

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
        askedOn = QThread::currentThread();
        return inner.Text(control);
    }
    void SetText(int control, std::string_view text) override
    {
        askedOn = QThread::currentThread();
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
        askedOn = QThread::currentThread();
        return inner.AskOkCancel(text);
    }
    void ShowWarning(std::string_view title, std::string_view text) override { inner.ShowWarning(title, text); }
    void UpdateData(bool save) override { inner.UpdateData(save); }
    void StartVersionTimer() override { inner.StartVersionTimer(); }

    RecordingControlMap inner;
    std::atomic<QThread*> askedOn{nullptr};
};

}  // namespace

TEST(UiThreadControlMap, CarriesAWorkersCallsToTheUserInterfaceThreadAndWaitsForThem)
{
    ThreadNotingMap dialog;
    dialog.inner.Preset(1001, "Connected");
    dialog.inner.AnswerNext(true);
    UiThreadControlMap map(dialog);

    std::atomic<bool> done{false};
    std::string seen;
    bool answer = false;
    std::thread worker([&] {
        map.SetText(1002, "Block Erasing ...");
        seen = map.Text(1001);
        answer = map.AskOkCancel("Continue?");
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 30000));
    worker.join();
    EXPECT_EQ(dialog.askedOn.load(), QThread::currentThread());
    EXPECT_EQ(seen, "Connected");
    EXPECT_TRUE(answer);
    EXPECT_EQ(dialog.inner.TextsOf(1002), std::vector<std::string>{"Block Erasing ..."});

    // On the user-interface thread itself the call goes straight through.
    map.SetText(1002, "Complete!");
    EXPECT_EQ(dialog.inner.Text(1002), "Complete!");
}

// Holds the calls workers post to the map until the test lets them through, and tells when one came.
class PostedCallCatcher final : public QObject {
public:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() != QEvent::MetaCall || !onPosted)
            return false;
        const auto run = std::exchange(onPosted, nullptr);
        run();
        return false;  // then delivered as it would have been
    }
    std::function<void()> onPosted;
};

TEST(UiThreadControlMap, ClosingLetsAWaitingWorkerGoWithNeutralAnswers)
{
    using namespace std::chrono_literals;
    ThreadNotingMap dialog;
    dialog.inner.Preset(1001, "Connected");
    dialog.inner.AnswerNext(true);
    UiThreadControlMap map(dialog);
    PostedCallCatcher catcher;
    map.installEventFilter(&catcher);

    std::promise<void> workerDone;
    std::future<void> done = workerDone.get_future();
    bool answer = true;
    std::string text = "unset";
    std::thread worker([&] {
        // Nobody serves this call until the map is closed: the user-interface thread is busy closing.
        answer = map.AskOkCancel("Continue?");
        text = map.Text(1001);
        workerDone.set_value();
    });
    // The worker has posted its question and waits for it to run: the user-interface thread holds the
    // call, closes the map, and only then lets the call through.
    bool posted = false;
    bool releasedByTheClose = false;
    catcher.onPosted = [&] {
        posted = true;
        map.Close();
        releasedByTheClose = done.wait_for(30s) == std::future_status::ready;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return posted; }, 30000));
    EXPECT_TRUE(releasedByTheClose) << "the worker kept waiting for its call after the close";
    worker.join();  // let go by the close, or else by its call, delivered after the filter
    EXPECT_FALSE(answer) << "Cancel";
    EXPECT_EQ(text, "");
    // What the worker posted before the close is dropped, not run later.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.askedOn.load(), nullptr) << "the dialog side was never asked";
}
