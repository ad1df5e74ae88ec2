/*
 * Gathers what one operation reports into a single Facts record, with every access under m_lock.
 * The written and read-back lists take each text once, the failure keeps its first text, verified
 * bytes add up, and the other setters overwrite. Get hands out a copy, so a reader's record does
 * not change under it.
 */
#include "session/OperationReport.h"

#include <algorithm>

void OperationReport::Clear()
{
    std::lock_guard lock(m_lock);
    // The chip's name is taken out first, because resetting the whole record would empty it too.
    std::string chip = std::move(m_facts.chip);
    m_facts = {};
    m_facts.chip = std::move(chip);
}

void OperationReport::AddWarning(std::string text)
{
    std::lock_guard lock(m_lock);
    m_facts.warnings.push_back(std::move(text));
}

void OperationReport::AddWritten(std::string what)
{
    std::lock_guard lock(m_lock);
    // A linear search instead of a set keeps the order of first noting: A, B, A leaves A, B.
    if (std::find(m_facts.written.begin(), m_facts.written.end(), what) == m_facts.written.end())
        m_facts.written.push_back(std::move(what));
}

void OperationReport::AddReadBack(std::string what)
{
    std::lock_guard lock(m_lock);
    if (std::find(m_facts.readBack.begin(), m_facts.readBack.end(), what) == m_facts.readBack.end())
        m_facts.readBack.push_back(std::move(what));
}

void OperationReport::SetFailure(std::string text)
{
    std::lock_guard lock(m_lock);
    // Empty stands for no failure yet, so an empty text does not take the place of a later real
    // one.
    if (m_facts.failure.empty())
        m_facts.failure = std::move(text);
}

void OperationReport::AddVerifiedBytes(std::int64_t count)
{
    std::lock_guard lock(m_lock);
    // Adds to the sum since Clear: 256 and then 128 give 384.
    m_facts.verifiedBytes += count;
}

void OperationReport::SetInstalledBefore(std::string name)
{
    std::lock_guard lock(m_lock);
    m_facts.installedBefore = std::move(name);
}

void OperationReport::SetInstalled(std::string name)
{
    std::lock_guard lock(m_lock);
    m_facts.installed = std::move(name);
}

void OperationReport::SetChip(std::string name)
{
    std::lock_guard lock(m_lock);
    m_facts.chip = std::move(name);
}

void OperationReport::SetIdentityHex(std::string text)
{
    std::lock_guard lock(m_lock);
    m_facts.identityHex = std::move(text);
}

void OperationReport::SetNextSerial(std::string number)
{
    std::lock_guard lock(m_lock);
    m_facts.nextSerial = std::move(number);
}

OperationReport::Facts OperationReport::Get() const
{
    std::lock_guard lock(m_lock);
    return m_facts;
}
