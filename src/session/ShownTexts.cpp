/*
 * Forwards every observer call to the front end and notes a few of them first. Messages, the last
 * step and the version request are stored under m_lock, which is released before the call goes on.
 * Restart empties all three, and the getters return copies, so a result can be put together from
 * any thread.
 */
#include "session/ShownTexts.h"

ShownTexts::ShownTexts(OperationObserver& frontEnd) : m_frontEnd(frontEnd) {}

void ShownTexts::Restart()
{
    std::lock_guard lock(m_lock);
    m_messages.clear();
    // Reset rather than set to an empty text: an empty step is one that was shown, and it cleared
    // the line.
    m_lastStep.reset();
    m_versionCheck = false;
}

bool ShownTexts::VersionCheckAsked() const
{
    std::lock_guard lock(m_lock);
    return m_versionCheck;
}

std::optional<std::string> ShownTexts::LastStep() const
{
    std::lock_guard lock(m_lock);
    return m_lastStep;
}

std::vector<std::string> ShownTexts::Messages() const
{
    std::lock_guard lock(m_lock);
    return m_messages;
}

void ShownTexts::Message(std::string_view text)
{
    {
        // The lock ends with this block, so a front end may call Messages() while it handles the
        // message without deadlocking, and a slow one does not hold up readers.
        std::lock_guard lock(m_lock);
        m_messages.emplace_back(text);
    }
    m_frontEnd.Message(text);
}

void ShownTexts::Step(std::string_view text)
{
    {
        std::lock_guard lock(m_lock);
        m_lastStep = std::string(text);
    }
    m_frontEnd.Step(text);
}
void ShownTexts::BeginStep(std::string_view text, int percent)
{
    {
        std::lock_guard lock(m_lock);
        m_lastStep = std::string(text);
    }
    // Passed on as BeginStep, not as Step and Progress, so a front end that overrides it still
    // gets both in one update.
    m_frontEnd.BeginStep(text, percent);
}
void ShownTexts::Status(std::string_view text)
{
    m_frontEnd.Status(text);
}
void ShownTexts::Progress(int percent)
{
    m_frontEnd.Progress(percent);
}
void ShownTexts::ProgressBytes(int percent, std::int64_t done, std::int64_t total)
{
    // Keeps the byte counts, which the inherited default would drop.
    m_frontEnd.ProgressBytes(percent, done, total);
}
bool ShownTexts::Ask(std::string_view question)
{
    return m_frontEnd.Ask(question);
}
void ShownTexts::Warning(std::string_view title, std::string_view text)
{
    m_frontEnd.Warning(title, text);
}
void ShownTexts::Fact(OperationFact fact, std::string_view text)
{
    m_frontEnd.Fact(fact, text);
}
void ShownTexts::InputsLocked(bool locked)
{
    m_frontEnd.InputsLocked(locked);
}
void ShownTexts::StartAllowed(bool allowed)
{
    m_frontEnd.StartAllowed(allowed);
}
void ShownTexts::DetectionStarted()
{
    m_frontEnd.DetectionStarted();
}
void ShownTexts::TargetGone()
{
    m_frontEnd.TargetGone();
}
void ShownTexts::VersionCheckDue()
{
    {
        std::lock_guard lock(m_lock);
        m_versionCheck = true;
    }
    m_frontEnd.VersionCheckDue();
}
void ShownTexts::ExchangeFields(bool save)
{
    m_frontEnd.ExchangeFields(save);
}
