#pragma once

#include "app-win32/Win32Dialog.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

// The Win32 dialog running modally on a thread of its own, as a program runs it, for a test that
// drives it with window messages from its own thread.
class DialogOnThread {
public:
    explicit DialogOnThread(const Win32DialogServices& services);
    // Ends the dialog if it still runs, and waits for its thread.
    ~DialogOnThread();
    DialogOnThread(const DialogOnThread&) = delete;
    DialogOnThread& operator=(const DialogOnThread&) = delete;

    // The dialog's window once it is up; null when it did not come up.
    [[nodiscard]] HWND Window() const { return m_window; }
    [[nodiscard]] Win32Dialog& Dialog() { return *m_dialog; }
    [[nodiscard]] DWORD ThreadId() const { return m_threadId; }
    // Runs `work` on the dialog's thread and waits for it.
    void Invoke(const std::function<void()>& work) { m_dialog->Invoke(work); }
    // Whether the dialog has ended, and with which result.
    [[nodiscard]] bool HasEnded() const;
    [[nodiscard]] int Result() const { return m_result; }

private:
    void Run(const Win32DialogServices& services, std::promise<void>& up);

    Win32Dialog* m_dialog = nullptr;
    std::atomic<HWND> m_window{nullptr};
    DWORD m_threadId = 0;
    std::atomic<bool> m_ended{false};
    int m_result = -1;
    std::thread m_thread;
};

// Waits for `done` with a generous limit, looking again every few milliseconds; true once it holds.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));

// The text of a control of a window, as any program may read it.
std::string ControlText(HWND window, int id);

// A top-level window of the thread whose title is `title`; null when there is none.
HWND FindThreadWindow(DWORD threadId, const std::wstring& title);
