#include "UnitControlMap.h"

#include "ControlIds.h"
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
    std::lock_guard lock(m_lock);
    const auto found = m_texts.find(control);
    return found == m_texts.end() ? std::string() : found->second;
}

void UnitControlMap::SetText(int control, std::string_view text)
{
    {
        std::lock_guard lock(m_lock);
        m_texts[control] = std::string(text);
    }
    m_observer.UnitText(m_port, control, text);
}

bool UnitControlMap::IsChecked(int control)
{
    std::lock_guard lock(m_lock);
    const auto found = m_checked.find(control);
    return found != m_checked.end() && found->second;
}

void UnitControlMap::SetChecked(int control, bool checked)
{
    std::lock_guard lock(m_lock);
    m_checked[control] = checked;
}

bool UnitControlMap::IsEnabled(int control)
{
    std::lock_guard lock(m_lock);
    const auto found = m_enabled.find(control);
    return found == m_enabled.end() || found->second;
}

void UnitControlMap::Enable(int control, bool enable)
{
    std::lock_guard lock(m_lock);
    m_enabled[control] = enable;
}

void UnitControlMap::SetProgress(int percent)
{
    m_observer.UnitProgress(m_port, percent);
}

int UnitControlMap::ModeSelection()
{
    std::lock_guard lock(m_lock);
    return m_mode;
}

void UnitControlMap::SelectMode(int index)
{
    std::lock_guard lock(m_lock);
    m_mode = index;
}

void UnitControlMap::MessageBox(std::string_view text)
{
    {
        std::lock_guard lock(m_lock);
        m_shown.emplace_back(text);
    }
    m_observer.UnitMessage(m_port, text);
}

bool UnitControlMap::AskOkCancel(std::string_view text)
{
    const bool answer = m_assumeYes;
    {
        std::lock_guard lock(m_lock);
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
    std::lock_guard lock(m_lock);
    if (!m_session)
        return;
    if (save) {
        m_session->m_strNumber = m_texts[ctl::kNumber];
        m_session->m_strOffset = m_texts[ctl::kOffset];
    } else {
        m_texts[ctl::kNumber] = m_session->m_strNumber;
        m_texts[ctl::kOffset] = m_session->m_strOffset;
    }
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
