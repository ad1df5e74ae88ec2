/*
 * Lets operations written for a dialog run for one unit without a window. Control states are kept
 * in m_state, while texts, progress and messages go on to the station's observer. What belongs in
 * the unit's history is first added to m_shown under m_lock, which also guards the session pointer
 * and the timer flag. A session has to be attached before UpdateData has an effect.
 */
#include "UnitControlMap.h"

#include "TargetSession.h"

UnitControlMap::UnitControlMap(std::string port, StationObserver& observer, bool assumeYes)
    : m_port(std::move(port)), m_observer(observer), m_assumeYes(assumeYes)
{
}

void UnitControlMap::AttachSession(TargetSession* session)
{
    std::lock_guard lock(m_lock);
    m_session = session;
}

std::string UnitControlMap::Text(int control)
{
    return m_state.Text(control);
}

void UnitControlMap::SetText(int control, std::string_view text)
{
    m_state.SetText(control, std::string(text));
    m_observer.UnitText(m_port, control, text);
}

bool UnitControlMap::IsChecked(int control)
{
    return m_state.IsChecked(control);
}

void UnitControlMap::SetChecked(int control, bool checked)
{
    m_state.SetChecked(control, checked);
}

bool UnitControlMap::IsEnabled(int control)
{
    return m_state.IsEnabled(control);
}

void UnitControlMap::Enable(int control, bool enable)
{
    m_state.Enable(control, enable);
}

void UnitControlMap::SetProgress(int percent)
{
    m_observer.UnitProgress(m_port, percent);
}

int UnitControlMap::ModeSelection()
{
    return m_state.Mode();
}

void UnitControlMap::SelectMode(int index)
{
    m_state.SelectMode(index);
}

void UnitControlMap::MessageBox(std::string_view text)
{
    {
        std::lock_guard lock(m_lock);
        m_shown.emplace_back(text);
    }
    // Called with m_lock released: an observer that asks for Shown from here would otherwise wait
    // for a lock its own thread holds.
    m_observer.UnitMessage(m_port, text);
}

bool UnitControlMap::AskOkCancel(std::string_view text)
{
    const bool answer = m_assumeYes;
    {
        std::lock_guard lock(m_lock);
        // Question and answer are one entry, so the history shows what was decided: without
        // m_assumeYes it ends in "-> Cancel".
        m_shown.push_back(std::string(kQuestionCaption) + " " + std::string(text) + " -> " +
                          (answer ? "OK" : "Cancel"));
    }
    m_observer.UnitQuestion(m_port, text, answer);
    return answer;
}

void UnitControlMap::ShowWarning(std::string_view title, std::string_view text)
{
    {
        std::lock_guard lock(m_lock);
        m_shown.push_back(std::string(title) + ": " + std::string(text));
    }
    m_observer.UnitWarning(m_port, title, text);
}

void UnitControlMap::UpdateData(bool save)
{
    TargetSession* session = nullptr;
    {
        std::lock_guard lock(m_lock);
        session = m_session;
    }
    // The exchange runs outside the lock on a copied pointer, so the session must live until it
    // returns. Without a session nothing is copied.
    if (session)
        m_state.Exchange(*session, save);
}

void UnitControlMap::StartVersionTimer()
{
    std::lock_guard lock(m_lock);
    m_versionTimer = true;
}

bool UnitControlMap::VersionTimerStarted() const
{
    std::lock_guard lock(m_lock);
    return m_versionTimer;
}

std::vector<std::string> UnitControlMap::Shown() const
{
    std::lock_guard lock(m_lock);
    return m_shown;
}
