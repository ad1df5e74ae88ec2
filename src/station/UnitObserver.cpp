/*
 * Relays what one unit's operations report to the station's observer, adding the port so that one
 * observer can tell the units apart. Steps, status, facts and progress pass straight through.
 * Messages, questions and warnings are first added to m_shown under m_lock, and Shown later hands
 * them out for the unit's record.
 */
#include "station/UnitObserver.h"

UnitObserver::UnitObserver(std::string port, StationObserver& observer, bool assumeYes)
    : m_port(std::move(port)), m_observer(observer), m_assumeYes(assumeYes)
{
}

void UnitObserver::Step(std::string_view text)
{
    m_observer.UnitText(m_port, StationObserver::Text::Step, text);
}

void UnitObserver::Status(std::string_view text)
{
    m_observer.UnitText(m_port, StationObserver::Text::Status, text);
}

void UnitObserver::Fact(OperationFact fact, std::string_view text)
{
    // The switch has no default: a fact without a case of its own goes out as Chip.
    StationObserver::Text kind = StationObserver::Text::Chip;
    switch (fact) {
    case OperationFact::Chip: kind = StationObserver::Text::Chip; break;
    case OperationFact::Installed: kind = StationObserver::Text::Installed; break;
    case OperationFact::IdentityHex: kind = StationObserver::Text::IdentityHex; break;
    case OperationFact::NextSerialNumber: kind = StationObserver::Text::NextSerialNumber; break;
    }
    m_observer.UnitText(m_port, kind, text);
}

void UnitObserver::Progress(int percent)
{
    m_observer.UnitProgress(m_port, percent);
}

void UnitObserver::Message(std::string_view text)
{
    {
        std::lock_guard lock(m_lock);
        m_shown.emplace_back(text);
    }
    m_observer.UnitMessage(m_port, text);
}

bool UnitObserver::Ask(std::string_view text)
{
    const bool answer = m_assumeYes;
    {
        std::lock_guard lock(m_lock);
        m_shown.push_back(std::string(kQuestionCaption) + " " + std::string(text) + " -> " +
                          (answer ? "OK" : "Cancel"));
    }
    // The lock is released by now, so the observer may take its own locks or call Shown without a
    // deadlock.
    m_observer.UnitQuestion(m_port, text, answer);
    return answer;
}

void UnitObserver::Warning(std::string_view title, std::string_view text)
{
    {
        std::lock_guard lock(m_lock);
        m_shown.push_back(std::string(title) + ": " + std::string(text));
    }
    m_observer.UnitWarning(m_port, title, text);
}

std::vector<std::string> UnitObserver::Shown() const
{
    std::lock_guard lock(m_lock);
    // A copy made under the lock, so the caller can walk it while further messages arrive.
    return m_shown;
}
