/*
 * Stands in for a dialog in memory: setters store a control's state and append an event under the
 * same lock, so state and history agree when several threads use it. Getters read the stored
 * state, while the test-side queries filter a copy of the event list. Presets write state without
 * an event, and answers to questions are queued ahead and used up one at a time. One non-recursive
 * mutex guards all of it, so a method holding it must not call another that locks.
 */
#include "tests/support/RecordingControlMap.h"

using Kind = ControlEvent::Kind;

// Takes no lock itself: the caller must already hold m_lock, and locking here again would
// deadlock.
void RecordingControlMap::Record(ControlEvent event)
{
    m_events.push_back(std::move(event));
}

// A control that was never given a text reads as empty; find() is used so that reading does not
// add an entry to the map.
std::string RecordingControlMap::Text(int control)
{
    std::lock_guard lock(m_lock);
    const auto found = m_texts.find(control);
    return found == m_texts.end() ? std::string() : found->second;
}

void RecordingControlMap::SetText(int control, std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_texts[control] = std::string(text);
    // An event is added even when the text equals the old one, so repeated writes show up in
    // TextsOf().
    Record({Kind::Text, control, std::string(text), 0});
}

bool RecordingControlMap::IsChecked(int control)
{
    std::lock_guard lock(m_lock);
    const auto found = m_checked.find(control);
    // A control without an entry counts as unchecked, unlike the enabled and shown states, which
    // default to true.
    return found != m_checked.end() && found->second;
}

void RecordingControlMap::SetChecked(int control, bool checked)
{
    std::lock_guard lock(m_lock);
    m_checked[control] = checked;
    // The bool becomes 1 or 0 in the event's value.
    Record({Kind::Check, control, {}, checked});
}

bool RecordingControlMap::IsEnabled(int control)
{
    std::lock_guard lock(m_lock);
    const auto found = m_enabled.find(control);
    return found == m_enabled.end() || found->second;
}

void RecordingControlMap::Enable(int control, bool enable)
{
    std::lock_guard lock(m_lock);
    m_enabled[control] = enable;
    Record({Kind::Enable, control, {}, enable});
}

void RecordingControlMap::Show(int control, bool show)
{
    std::lock_guard lock(m_lock);
    m_shown[control] = show;
    Record({Kind::Show, control, {}, show});
}

// The percentage is kept as given, with no clamping to 0..100.
void RecordingControlMap::SetProgress(int percent)
{
    std::lock_guard lock(m_lock);
    m_progress = percent;
    Record({Kind::Progress, 1015, {}, percent});
}

int RecordingControlMap::ModeSelection()
{
    std::lock_guard lock(m_lock);
    return m_mode;
}

void RecordingControlMap::SelectMode(int index)
{
    std::lock_guard lock(m_lock);
    m_mode = index;
    Record({Kind::Mode, 1044, {}, index});
}

void RecordingControlMap::AcceptFiles(bool accept)
{
    std::lock_guard lock(m_lock);
    m_acceptFiles = accept;
    Record({Kind::AcceptFiles, 0, {}, accept});
}

void RecordingControlMap::MessageBox(std::string_view text)
{
    std::lock_guard lock(m_lock);
    Record({Kind::Message, 0, std::string(text), 0});
}

// Answers are taken first in, first out. After a single AnswerNext(true), the first question
// returns true and records 1; the second finds the queue empty, returns false and records 0.
bool RecordingControlMap::AskOkCancel(std::string_view text)
{
    std::lock_guard lock(m_lock);
    bool ok = false;
    if (!m_answers.empty()) {
        ok = m_answers.front();
        m_answers.pop_front();
    }
    Record({Kind::Question, 0, std::string(text), ok});
    return ok;
}

void RecordingControlMap::ShowWarning(std::string_view title, std::string_view text)
{
    std::lock_guard lock(m_lock);
    // Title "A" and text "b" are recorded as "A: b". The kind is Warning, so Messages() does not
    // include it.
    Record({Kind::Warning, 0, std::string(title) + ": " + std::string(text), 0});
}

// Only the call and its direction are recorded; no control state changes.
void RecordingControlMap::UpdateData(bool save)
{
    std::lock_guard lock(m_lock);
    Record({Kind::UpdateData, 0, {}, save});
}

void RecordingControlMap::StartVersionTimer()
{
    std::lock_guard lock(m_lock);
    Record({Kind::VersionTimer, 0, {}, 0});
}

// Leaves no event, so Text() returns this value but TextsOf() does not list it.
void RecordingControlMap::Preset(int control, std::string text)
{
    std::lock_guard lock(m_lock);
    m_texts[control] = std::move(text);
}

void RecordingControlMap::PresetChecked(int control, bool checked)
{
    std::lock_guard lock(m_lock);
    m_checked[control] = checked;
}

void RecordingControlMap::PresetEnabled(int control, bool enabled)
{
    std::lock_guard lock(m_lock);
    m_enabled[control] = enabled;
}

void RecordingControlMap::PresetMode(int index)
{
    std::lock_guard lock(m_lock);
    m_mode = index;
}

void RecordingControlMap::AnswerNext(bool ok)
{
    std::lock_guard lock(m_lock);
    m_answers.push_back(ok);
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on
// recording.
std::vector<ControlEvent> RecordingControlMap::Events() const
{
    std::lock_guard lock(m_lock);
    return m_events;
}

std::vector<ControlEvent> RecordingControlMap::EventsOf(Kind kind) const
{
    std::lock_guard lock(m_lock);
    std::vector<ControlEvent> found;
    for (const auto& event : m_events)
        if (event.kind == kind)
            found.push_back(event);
    return found;
}

// Must not take m_lock here, because EventsOf() does. The loop then runs over that call's own
// copy.
std::vector<std::string> RecordingControlMap::Messages() const
{
    std::vector<std::string> texts;
    for (const auto& event : EventsOf(Kind::Message))
        texts.push_back(event.text);
    return texts;
}

std::vector<std::string> RecordingControlMap::Questions() const
{
    std::vector<std::string> texts;
    for (const auto& event : EventsOf(Kind::Question))
        texts.push_back(event.text);
    return texts;
}

std::vector<int> RecordingControlMap::ProgressValues() const
{
    std::vector<int> values;
    for (const auto& event : EventsOf(Kind::Progress))
        values.push_back(event.value);
    return values;
}

std::vector<std::string> RecordingControlMap::TextsOf(int control) const
{
    std::vector<std::string> texts;
    for (const auto& event : EventsOf(Kind::Text))
        if (event.control == control)
            texts.push_back(event.text);
    return texts;
}

// The last value set, or 0 before the first; it outlives ClearEvents(), whereas ProgressValues()
// starts again from empty.
int RecordingControlMap::Progress() const
{
    std::lock_guard lock(m_lock);
    return m_progress;
}

bool RecordingControlMap::IsShown(int control) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_shown.find(control);
    return found == m_shown.end() || found->second;
}

bool RecordingControlMap::AcceptsFiles() const
{
    std::lock_guard lock(m_lock);
    return m_acceptFiles;
}

// Counted from the events, so ClearEvents() sets it back to 0.
int RecordingControlMap::VersionTimerStarts() const
{
    return static_cast<int>(EventsOf(Kind::VersionTimer).size());
}

// Drops the history only: control states, the mode and unused answers stay as they were.
void RecordingControlMap::ClearEvents()
{
    std::lock_guard lock(m_lock);
    m_events.clear();
}
