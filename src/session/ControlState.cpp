/*
 * Keeps the controls' texts, check marks and enabled flags in maps keyed by control id, next to
 * the selected mode, all under m_lock. The getters look up with find and fall back to a default,
 * so asking about an unknown control adds no entry. Exchange is where the two serial-number texts
 * meet a session's strings.
 */
#include "ControlState.h"

#include "ControlIds.h"
#include "TargetSession.h"

std::string ControlState::Text(int control) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_texts.find(control);
    return found == m_texts.end() ? std::string() : found->second;
}

void ControlState::SetText(int control, std::string text)
{
    std::lock_guard lock(m_lock);
    m_texts[control] = std::move(text);
}

bool ControlState::IsChecked(int control) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_checked.find(control);
    return found != m_checked.end() && found->second;
}

void ControlState::SetChecked(int control, bool checked)
{
    std::lock_guard lock(m_lock);
    m_checked[control] = checked;
}

bool ControlState::IsEnabled(int control) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_enabled.find(control);
    // No entry counts as enabled, unlike IsChecked, where no entry means unchecked.
    return found == m_enabled.end() || found->second;
}

void ControlState::Enable(int control, bool enable)
{
    std::lock_guard lock(m_lock);
    m_enabled[control] = enable;
}

int ControlState::Mode() const
{
    std::lock_guard lock(m_lock);
    return m_mode;
}

void ControlState::SelectMode(int index)
{
    std::lock_guard lock(m_lock);
    m_mode = index;
}

void ControlState::Exchange(TargetSession& session, bool save)
{
    std::lock_guard lock(m_lock);
    if (save) {
        // An edit that was never set gets an empty entry here, so saving then empties the
        // session's string.
        session.m_strNumber = m_texts[ctl::kNumber];
        session.m_strOffset = m_texts[ctl::kOffset];
    } else {
        m_texts[ctl::kNumber] = session.m_strNumber;
        m_texts[ctl::kOffset] = session.m_strOffset;
    }
}
