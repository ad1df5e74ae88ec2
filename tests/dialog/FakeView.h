#pragma once

#include "dialog/DialogTemplate.h"
#include "dialog/DialogView.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class DeviceMonitor;

// A window without a toolkit: every control of the template with its text, check, enabled and
// shown state; conversations answered from a script (every message and question is kept); timers
// and the device watch remembered for the test to fire; posted work queued until the test runs it.
class FakeView final : public DialogView {
public:
    struct Control {
        std::string text;
        std::string toolTip;
        bool checked = false;
        bool enabled = true;
        bool shown = true;
        int limit = 0;
    };
    struct Shown {
        std::string title;
        std::string text;
    };

    FakeView()
    {
        for (const ControlTemplate& entry : MainDialogTemplate().controls)
            if (entry.id != kNoControlId)
                controls[entry.id] = Control{
                    entry.text, {}, false, (entry.styles & style::kDisabled) == 0, (entry.styles & style::kHidden) == 0,
                    0};
    }

    std::string Text(int id) override { return controls.at(id).text; }
    void SetText(int id, std::string_view text) override { controls.at(id).text = text; }
    bool IsChecked(int id) override { return controls.at(id).checked; }
    void SetChecked(int id, bool checked) override { controls.at(id).checked = checked; }
    bool IsEnabled(int id) override { return controls.at(id).enabled; }
    void Enable(int id, bool enable) override
    {
        controls.at(id).enabled = enable;
        if (!enable && focus == id)
            focusLeftOnDisabled = true;
    }
    bool IsShown(int id) override { return controls.at(id).shown; }
    void Show(int id, bool show) override { controls.at(id).shown = show; }
    void SetToolTip(int id, std::string_view text) override { controls.at(id).toolTip = text; }
    void SetFocus(int id) override { focus = id; }
    bool HasFocus(int id) override { return focus == id; }
    void SetTextLimit(int id, int characters) override { controls.at(id).limit = characters; }
    void SetProgress(int percent) override { progress = percent; }
    void AddModeItem(std::string_view text) override { modes.emplace_back(text); }
    int ModeSelection() override { return mode; }
    void SelectMode(int index) override { mode = index; }
    void AcceptFiles(bool accept) override { acceptsFiles = accept; }

    void Message(std::string_view title, std::string_view text) override
    {
        messages.push_back({std::string(title), std::string(text)});
    }
    bool AskOkCancel(std::string_view title, std::string_view text, DefaultAnswer answer) override
    {
        questions.push_back({std::string(title), std::string(text)});
        defaults.push_back(answer);
        asking = true;
        if (whileAsking)
            whileAsking();
        const bool wasWithdrawn = std::exchange(withdrawnWhileAsking, false);
        asking = false;
        if (wasWithdrawn)
            return false;  // the box went away before the user answered
        if (answers.empty())
            return defaultAnswer;
        const bool next = answers.front();
        answers.pop_front();
        return next;
    }
    void WithdrawQuestion() override
    {
        if (!asking)
            return;
        ++withdrawn;
        withdrawnWhileAsking = true;
    }
    std::string ChooseFile(const FileChoice& choice) override
    {
        fileRequests.push_back(choice);
        if (files.empty())
            return {};
        std::string chosen = files.front();
        files.pop_front();
        return chosen;
    }
    void ShowAbout() override { ++aboutShown; }

    void StartTimer(int id, int periodMs) override { timers[id] = periodMs; }
    void StopTimer(int id) override { timers.erase(id); }
    void WatchDevices(DeviceMonitor* watched) override { monitor = watched; }
    void EndDialog(int result) override { ended = result; }

    void Post(std::function<void()> work) override
    {
        {
            std::lock_guard lock(m_lock);
            m_posted.push_back(std::move(work));
        }
        m_changed.notify_all();
    }

    // Runs what was posted so far, as the event loop would; false when nothing was.
    // One at a time from the queue itself, as an event loop takes them: a loop nested in one of them
    // (a question) goes on with the rest.
    bool RunPosted()
    {
        std::size_t ran = 0;
        for (std::size_t waiting = Waiting(); ran < waiting; ++ran) {
            std::function<void()> work;
            {
                std::lock_guard lock(m_lock);
                if (m_posted.empty())
                    break;
                work = std::move(m_posted.front());
                m_posted.pop_front();
            }
            work();
            if (betweenEvents)
                betweenEvents();
        }
        return ran > 0;
    }

    // Called after each piece of posted work: where an event loop would paint.
    std::function<void()> betweenEvents;

    std::size_t Waiting()
    {
        std::lock_guard lock(m_lock);
        return m_posted.size();
    }

    // Waits until something is posted or `limit` has passed.
    void WaitForPost(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, limit, [this] { return !m_posted.empty(); });
    }

    // Drops what was posted, as a window that has closed does.
    void DropPosted()
    {
        std::lock_guard lock(m_lock);
        m_posted.clear();
    }

    std::vector<std::string> MessageTexts() const
    {
        std::vector<std::string> texts;
        for (const Shown& shown : messages)
            texts.push_back(shown.text);
        return texts;
    }

    std::map<int, Control> controls;
    int focus = 0;
    bool focusLeftOnDisabled = false;  // a control was disabled with the focus on it
    int progress = 0;
    std::vector<std::string> modes;
    int mode = -1;
    bool acceptsFiles = false;
    std::vector<Shown> messages;
    std::vector<Shown> questions;
    std::vector<DefaultAnswer> defaults;
    std::deque<bool> answers;
    bool defaultAnswer = true;
    std::function<void()> whileAsking;
    bool asking = false;
    int withdrawn = 0;  // questions taken back while open
    bool withdrawnWhileAsking = false;
    std::deque<std::string> files;
    std::vector<FileChoice> fileRequests;
    int aboutShown = 0;
    std::map<int, int> timers;
    DeviceMonitor* monitor = nullptr;
    std::optional<int> ended;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_posted;
};
