/*
 * Runs a Win32 dialog's modal loop on a second thread and lets a test watch it from its own. The
 * constructor waits until the dialog has started or ended, for 60 seconds at most; the destructor
 * ends a running dialog and joins the thread. The free functions poll for a condition and read
 * windows that belong to another thread.
 */
#include "tests/app-win32/DialogOnThread.h"

#include "app-win32/Utf16.h"

#include <commctrl.h>
#include <objbase.h>

DialogOnThread::DialogOnThread(const Win32DialogServices& services)
{
    std::promise<void> up;
    std::future<void> ready = up.get_future();
    // The thread keeps its own copy of the services, as the caller's may be a temporary.
    m_thread = std::thread([this, services, &up] { Run(services, up); });
    ready.wait_for(std::chrono::seconds(60));
}

DialogOnThread::~DialogOnThread()
{
    if (!m_ended && m_dialog != nullptr && m_window != nullptr) {
        const HWND window = m_window;
        m_dialog->Invoke([window] { ::EndDialog(window, 0); });
    }
    m_thread.join();
}

void DialogOnThread::Run(const Win32DialogServices& services, std::promise<void>& up)
{
    m_threadId = ::GetCurrentThreadId();
    // Only a successful call may be matched by CoUninitialize. The block below destroys the dialog
    // before that.
    const bool com = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    {
        Win32Dialog dialog(services);
        m_dialog = &dialog;
        bool told = false;
        dialog.AfterStart(0, [&] {
            m_window = dialog.Window();
            told = true;
            up.set_value();
        });
        m_result = dialog.DoModal();
        m_ended = true;
        // DoModal returned without the start callback: the constructor is released at once and
        // Window() stays null. A promise takes only one value, hence the flag.
        if (!told)
            up.set_value();
        dialog.Logic().StopServingWorkers();
        m_window = nullptr;
    }
    m_dialog = nullptr;
    if (com)
        ::CoUninitialize();
}

bool DialogOnThread::HasEnded() const
{
    return m_ended;
}

// The condition is looked at before the limit, so even a limit of zero checks it once. Messages
// only wake the wait; they are not dispatched here.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Woken by anything sent to this thread, else after a few milliseconds.
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

std::string ControlText(HWND window, int id)
{
    wchar_t text[1024] = {};
    ::GetDlgItemTextW(window, id, text, 1024);
    return ToUtf8(text);
}

HWND FindThreadWindow(DWORD threadId, const std::wstring& title)
{
    // Carries the title in and the window out through the callback's one LPARAM, as a function
    // pointer cannot capture.
    struct Search {
        const std::wstring* title;
        HWND found = nullptr;
    } search{&title};
    ::EnumThreadWindows(
        threadId,
        [](HWND window, LPARAM context) -> BOOL {
            auto* search = reinterpret_cast<Search*>(context);
            wchar_t text[256] = {};
            ::GetWindowTextW(window, text, 256);
            // Hidden windows are passed over; returning FALSE ends the enumeration at the first
            // match.
            if (::IsWindowVisible(window) && *search->title == text) {
                search->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}
