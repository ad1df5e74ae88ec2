/*
 * Keeps a dialog's controls in memory, so that code written against ControlMap runs without a
 * window. One mutex guards the maps, the mode and the message list. Messages, questions and
 * warnings share that list, in the order they arrive.
 */
#include "FuzzControlMap.h"

#include "Property.h"

std::string FuzzControlMap::Text(int control)
{
    std::lock_guard lock(m_lock);
    const auto found = m_texts.find(control);
    return found == m_texts.end() ? std::string() : found->second;
}

void FuzzControlMap::SetText(int control, std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_texts[control] = std::string(text);
}

bool FuzzControlMap::IsChecked(int control)
{
    std::lock_guard lock(m_lock);
    const auto found = m_checked.find(control);
    return found != m_checked.end() && found->second;
}

void FuzzControlMap::SetChecked(int control, bool checked)
{
    std::lock_guard lock(m_lock);
    m_checked[control] = checked;
}

bool FuzzControlMap::IsEnabled(int control)
{
    std::lock_guard lock(m_lock);
    const auto found = m_enabled.find(control);
    // A control that was never enabled or disabled counts as enabled, whereas one never checked
    // reads as unchecked.
    return found == m_enabled.end() || found->second;
}

void FuzzControlMap::Enable(int control, bool enable)
{
    std::lock_guard lock(m_lock);
    m_enabled[control] = enable;
}

void FuzzControlMap::Show(int, bool) {}

void FuzzControlMap::SetProgress(int percent)
{
    // Nothing is stored, so no lock is needed; 0 and 100 pass, -1 and 101 break the property.
    Require(percent >= 0 && percent <= 100, "the progress bar stays within 0 to 100", std::to_string(percent));
}

int FuzzControlMap::ModeSelection()
{
    std::lock_guard lock(m_lock);
    return m_mode;
}

void FuzzControlMap::SelectMode(int index)
{
    std::lock_guard lock(m_lock);
    m_mode = index;
}

void FuzzControlMap::AcceptFiles(bool) {}

void FuzzControlMap::MessageBox(std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_messages.emplace_back(text);
}

bool FuzzControlMap::AskOkCancel(std::string_view text)
{
    {
        std::lock_guard lock(m_lock);
        m_messages.emplace_back(text);
    }
    // Runs after the lock is released: the mutex is not recursive, so an answer that calls
    // Messages() would otherwise deadlock. An empty m_answer means OK.
    return m_answer ? m_answer() : true;
}

void FuzzControlMap::ShowWarning(std::string_view title, std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_messages.push_back(std::string(title) + ": " + std::string(text));
}

void FuzzControlMap::UpdateData(bool) {}

void FuzzControlMap::StartVersionTimer() {}

std::vector<std::string> FuzzControlMap::Messages() const
{
    std::lock_guard lock(m_lock);
    // The copy is made under the lock, so the caller can walk it while other threads add messages.
    return m_messages;
}
