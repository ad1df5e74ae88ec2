/*
 * Lets another thread, such as the device worker, use controls that belong to the user-interface
 * thread. A call is wrapped in a closure, posted and waited for, so the caller's calls take effect
 * in order; on the user-interface thread the closure runs directly. Setters use RunOnUiThread(),
 * while calls with a result use Ask(), which adds a slot for the answer and a neutral value. After
 * Close(), new calls from other threads do nothing and give the neutral value.
 */
#include "dialog/UiThreadControlMap.h"

#include <string>

namespace {

// Shared by the waiting thread and the posted closure; `done` is read and written under Shared's
// lock.
struct PendingCall {
    std::function<void()> work;
    bool done = false;
};

}  // namespace

// The constructing thread is remembered as the user-interface thread, so the object has to be
// created there.
UiThreadControlMap::UiThreadControlMap(ControlMap& dialog, Poster post)
    : m_dialog(dialog),
      m_post(std::move(post)),
      m_uiThread(std::this_thread::get_id()),
      m_shared(std::make_shared<Shared>())
{
}

UiThreadControlMap::~UiThreadControlMap()
{
    Close();
}

void UiThreadControlMap::Close()
{
    {
        // Setting the flag under the lock keeps a waiter from testing it, missing the change and
        // then sleeping through the notification.
        std::lock_guard lock(m_shared->lock);
        m_shared->closed = true;
    }
    m_shared->done.notify_all();
}

bool UiThreadControlMap::IsClosed() const
{
    std::lock_guard lock(m_shared->lock);
    return m_shared->closed;
}

bool UiThreadControlMap::RunOnUiThread(const std::function<void()>& work)
{
    // Posting from this thread and then waiting would deadlock, as the waiting thread is the one
    // that has to run the closure.
    if (std::this_thread::get_id() == m_uiThread) {
        work();
        return true;
    }
    // On the heap with shared ownership, because Close() can send the waiter home before the
    // posted closure has run.
    auto call = std::make_shared<PendingCall>();
    call->work = work;
    {
        std::lock_guard lock(m_shared->lock);
        if (m_shared->closed)
            return false;
    }
    // The posted call holds only the shared state: once closed it touches nothing else, so it may
    // run (or be dropped) after this object has gone.
    m_post([shared = m_shared, call] {
        bool closed = false;
        {
            std::lock_guard lock(shared->lock);
            closed = shared->closed;
        }
        // Runs without the lock, so work that takes long, such as an open message box, does not
        // block Close() or IsClosed().
        if (!closed)
            call->work();
        {
            std::lock_guard lock(shared->lock);
            call->done = true;
        }
        shared->done.notify_all();
    });
    std::unique_lock lock(m_shared->lock);
    // Either event ends the wait. If the poster drops the closure, only Close() can release this
    // thread.
    m_shared->done.wait(lock, [&] { return call->done || m_shared->closed; });
    // Work that finished still counts as failed if the map was closed meanwhile.
    return call->done && !m_shared->closed;
}

template <typename Result>
Result UiThreadControlMap::Ask(Result neutral, const std::function<Result()>& question)
{
    // Written by the user-interface thread while this thread waits for it; read once it is done.
    auto answer = std::make_shared<Result>(neutral);
    // Both captures are copies: a closure that runs after the waiter has left writes into a slot
    // that still exists.
    const bool answered = RunOnUiThread([answer, question] { *answer = question(); });
    return answered ? *answer : neutral;
}

std::string UiThreadControlMap::Text(int control)
{
    return Ask<std::string>({}, [this, control] { return m_dialog.Text(control); });
}

void UiThreadControlMap::SetText(int control, std::string_view text)
{
    // The view is copied because the closure may outlast the caller's text.
    RunOnUiThread([this, control, copy = std::string(text)] { m_dialog.SetText(control, copy); });
}

bool UiThreadControlMap::IsChecked(int control)
{
    return Ask<bool>(false, [this, control] { return m_dialog.IsChecked(control); });
}

void UiThreadControlMap::SetChecked(int control, bool checked)
{
    RunOnUiThread([this, control, checked] { m_dialog.SetChecked(control, checked); });
}

bool UiThreadControlMap::IsEnabled(int control)
{
    return Ask<bool>(false, [this, control] { return m_dialog.IsEnabled(control); });
}

void UiThreadControlMap::Enable(int control, bool enable)
{
    RunOnUiThread([this, control, enable] { m_dialog.Enable(control, enable); });
}

void UiThreadControlMap::Show(int control, bool show)
{
    RunOnUiThread([this, control, show] { m_dialog.Show(control, show); });
}

void UiThreadControlMap::SetProgress(int percent)
{
    RunOnUiThread([this, percent] { m_dialog.SetProgress(percent); });
}

void UiThreadControlMap::SetProgressBytes(int percent, std::int64_t done, std::int64_t total)
{
    RunOnUiThread([this, percent, done, total] { m_dialog.SetProgressBytes(percent, done, total); });
}

void UiThreadControlMap::SetStep(std::string_view text, int percent)
{
    RunOnUiThread([this, copy = std::string(text), percent] { m_dialog.SetStep(copy, percent); });
}

int UiThreadControlMap::ModeSelection()
{
    // Once closed, the answer is -1, a value DialogView uses for no selection.
    return Ask<int>(-1, [this] { return m_dialog.ModeSelection(); });
}

void UiThreadControlMap::SelectMode(int index)
{
    RunOnUiThread([this, index] { m_dialog.SelectMode(index); });
}

void UiThreadControlMap::AcceptFiles(bool accept)
{
    RunOnUiThread([this, accept] { m_dialog.AcceptFiles(accept); });
}

void UiThreadControlMap::MessageBox(std::string_view text)
{
    RunOnUiThread([this, copy = std::string(text)] { m_dialog.MessageBox(copy); });
}

bool UiThreadControlMap::AskOkCancel(std::string_view text)
{
    // A closed dialog answers false, so an unanswered question never counts as consent.
    return Ask<bool>(false, [this, copy = std::string(text)] { return m_dialog.AskOkCancel(copy); });
}

void UiThreadControlMap::ShowWarning(std::string_view title, std::string_view text)
{
    RunOnUiThread([this, title = std::string(title), text = std::string(text)] { m_dialog.ShowWarning(title, text); });
}

void UiThreadControlMap::UpdateData(bool save)
{
    RunOnUiThread([this, save] { m_dialog.UpdateData(save); });
}

void UiThreadControlMap::StartVersionTimer()
{
    RunOnUiThread([this] { m_dialog.StartVersionTimer(); });
}
