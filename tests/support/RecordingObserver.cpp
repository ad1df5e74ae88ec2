/*
 * Each observer call takes m_lock, updates the latest-value field if that call has one, and
 * appends one event to m_events, so the state and the log change together. Readers take the same
 * lock and return copies, so a test can look while another thread is still reporting. The filtered
 * readers go through EventsOf and pick the text or the value out of the matching events. Answers
 * to questions are queued beforehand with AnswerNext and used up by Ask in the order they were
 * queued.
 */
#include "tests/support/RecordingObserver.h"

using Kind = ObserverEvent::Kind;

// Takes no lock itself: the caller must already hold m_lock, which is not recursive.
void RecordingObserver::Record(ObserverEvent event)
{
    m_events.push_back(std::move(event));
}

void RecordingObserver::Step(std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_step = std::string(text);
    Record({Kind::Step, m_step});
}

void RecordingObserver::Status(std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_status = std::string(text);
    Record({Kind::Status, m_status});
}

void RecordingObserver::Progress(int percent)
{
    std::lock_guard lock(m_lock);
    m_progress = percent;
    // The number goes into value as given, without clamping, and the text stays empty;
    // ProgressValues reads it back from there.
    Record({Kind::Progress, {}, percent});
}

void RecordingObserver::Message(std::string_view text)
{
    std::lock_guard lock(m_lock);
    Record({Kind::Message, std::string(text)});
}

bool RecordingObserver::Ask(std::string_view question)
{
    std::lock_guard lock(m_lock);
    bool answer = false;
    // Scripted answers are used first in, first out. After a single AnswerNext(true), the first
    // Ask returns true and is logged with value 1; the second finds the queue empty, returns false
    // and is logged with 0.
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    Record({Kind::Question, std::string(question), answer ? 1 : 0});
    return answer;
}

void RecordingObserver::Warning(std::string_view title, std::string_view text)
{
    std::lock_guard lock(m_lock);
    Record({Kind::Warning, std::string(title) + ": " + std::string(text)});
}

void RecordingObserver::Fact(OperationFact fact, std::string_view text)
{
    std::lock_guard lock(m_lock);
    // The map keeps only the latest text of a fact, while the log keeps each one, so FactText
    // still answers after ClearEvents but FactsOf comes back empty.
    m_facts[fact] = std::string(text);
    Record({Kind::Fact, std::string(text), static_cast<int>(fact)});
}

void RecordingObserver::InputsLocked(bool locked)
{
    std::lock_guard lock(m_lock);
    m_inputsHeld = locked;
    Record({Kind::InputsLocked, {}, locked ? 1 : 0});
}

void RecordingObserver::StartAllowed(bool allowed)
{
    std::lock_guard lock(m_lock);
    m_startAllowed = allowed;
    Record({Kind::StartAllowed, {}, allowed ? 1 : 0});
}

void RecordingObserver::DetectionStarted()
{
    std::lock_guard lock(m_lock);
    Record({Kind::DetectionStarted, {}});
}

void RecordingObserver::TargetGone()
{
    std::lock_guard lock(m_lock);
    Record({Kind::TargetGone, {}});
}

void RecordingObserver::VersionCheckDue()
{
    std::lock_guard lock(m_lock);
    Record({Kind::VersionCheck, {}});
}

void RecordingObserver::ExchangeFields(bool save)
{
    std::lock_guard lock(m_lock);
    Record({Kind::ExchangeFields, {}, save ? 1 : 0});
}

void RecordingObserver::AnswerNext(bool ok)
{
    std::lock_guard lock(m_lock);
    m_answers.push_back(ok);
}

std::vector<ObserverEvent> RecordingObserver::Events() const
{
    std::lock_guard lock(m_lock);
    return m_events;
}

std::vector<ObserverEvent> RecordingObserver::EventsOf(Kind kind) const
{
    std::lock_guard lock(m_lock);
    std::vector<ObserverEvent> events;
    for (const ObserverEvent& event : m_events)
        if (event.kind == kind)
            events.push_back(event);
    return events;
}

// Must not lock here: EventsOf locks for itself, and a second lock on the same thread would
// deadlock. The loop then runs over a private copy.
std::vector<std::string> RecordingObserver::TextsOf(Kind kind) const
{
    std::vector<std::string> texts;
    for (const ObserverEvent& event : EventsOf(kind))
        texts.push_back(event.text);
    return texts;
}

std::vector<std::string> RecordingObserver::Steps() const
{
    return TextsOf(Kind::Step);
}
std::vector<std::string> RecordingObserver::Statuses() const
{
    return TextsOf(Kind::Status);
}
std::vector<std::string> RecordingObserver::Messages() const
{
    return TextsOf(Kind::Message);
}
std::vector<std::string> RecordingObserver::Questions() const
{
    return TextsOf(Kind::Question);
}
std::vector<std::string> RecordingObserver::Warnings() const
{
    return TextsOf(Kind::Warning);
}

std::vector<int> RecordingObserver::ProgressValues() const
{
    std::vector<int> values;
    for (const ObserverEvent& event : EventsOf(Kind::Progress))
        values.push_back(event.value);
    return values;
}

std::vector<std::string> RecordingObserver::FactsOf(OperationFact fact) const
{
    std::vector<std::string> texts;
    // Fact events carry the fact as an int in value, so the filter compares against the same cast
    // that Fact used.
    for (const ObserverEvent& event : EventsOf(Kind::Fact))
        if (event.value == static_cast<int>(fact))
            texts.push_back(event.text);
    return texts;
}

std::string RecordingObserver::StepText() const
{
    std::lock_guard lock(m_lock);
    return m_step;
}

std::string RecordingObserver::StatusText() const
{
    std::lock_guard lock(m_lock);
    return m_status;
}

std::string RecordingObserver::FactText(OperationFact fact) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_facts.find(fact);
    return found == m_facts.end() ? std::string() : found->second;
}

int RecordingObserver::Progress() const
{
    std::lock_guard lock(m_lock);
    return m_progress;
}

bool RecordingObserver::InputsHeld() const
{
    std::lock_guard lock(m_lock);
    return m_inputsHeld;
}

bool RecordingObserver::StartsAllowed() const
{
    std::lock_guard lock(m_lock);
    return m_startAllowed;
}

// Counted from the log, so ClearEvents brings it back to zero.
int RecordingObserver::VersionChecks() const
{
    return static_cast<int>(EventsOf(Kind::VersionCheck).size());
}

void RecordingObserver::ClearEvents()
{
    std::lock_guard lock(m_lock);
    // Only the log is emptied; answers still queued for Ask stay too.
    m_events.clear();
}

void RecordingObserver::PresetStep(std::string text)
{
    std::lock_guard lock(m_lock);
    // StepText shows this text, but Steps does not list it, because nothing is recorded.
    m_step = std::move(text);
}
