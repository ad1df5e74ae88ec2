#pragma once

#include "dialog/ControlMap.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The control map the operations see. A call on the user-interface thread goes straight to the
// dialog; a call from a worker is carried to the user-interface thread and the worker waits until
// it has run there (message boxes and questions stay modal on the user-interface thread meanwhile).
// Once closed, calls from workers return at once with neutral answers (no text, unchecked, Cancel),
// so that a worker never waits for a user-interface thread that has stopped serving it.
class UiThreadControlMap final : public ControlMap {
public:
    // Hands work to the user-interface thread (a toolkit's queued call, a posted window message).
    using Poster = std::function<void(std::function<void()>)>;

    // The thread that creates it is the user-interface thread; `dialog` is used only there.
    UiThreadControlMap(ControlMap& dialog, Poster post);
    ~UiThreadControlMap() override;
    UiThreadControlMap(const UiThreadControlMap&) = delete;
    UiThreadControlMap& operator=(const UiThreadControlMap&) = delete;

    void Close();
    [[nodiscard]] bool IsClosed() const;

    std::string Text(int control) override;
    void SetText(int control, std::string_view text) override;
    bool IsChecked(int control) override;
    void SetChecked(int control, bool checked) override;
    bool IsEnabled(int control) override;
    void Enable(int control, bool enable) override;
    void Show(int control, bool show) override;
    void SetProgress(int percent) override;
    void SetProgressBytes(int percent, std::int64_t done, std::int64_t total) override;
    void SetStep(std::string_view text, int percent) override;
    int ModeSelection() override;
    void SelectMode(int index) override;
    void AcceptFiles(bool accept) override;
    void MessageBox(std::string_view text) override;
    bool AskOkCancel(std::string_view text) override;
    void ShowWarning(std::string_view title, std::string_view text) override;
    void UpdateData(bool save) override;
    void StartVersionTimer() override;

private:
    // What the calls in flight share with the user-interface thread; it outlives this object for
    // as long as a posted call holds it.
    struct Shared {
        std::mutex lock;
        std::condition_variable done;
        bool closed = false;
    };

    // Runs `work` on the user-interface thread and waits for it; false when it did not run
    // because the map is closed.
    bool RunOnUiThread(const std::function<void()>& work);
    template <typename Result>
    Result Ask(Result neutral, const std::function<Result()>& question);

    ControlMap& m_dialog;
    Poster m_post;
    std::thread::id m_uiThread;
    std::shared_ptr<Shared> m_shared;
};
