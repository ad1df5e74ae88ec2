#include "OperationReport.h"

#include <algorithm>

void OperationReport::Clear()
{
    std::lock_guard lock(m_lock);
    m_facts = {};
}

void OperationReport::AddWarning(std::string text)
{
    std::lock_guard lock(m_lock);
    m_facts.warnings.push_back(std::move(text));
}

void OperationReport::AddWritten(std::string what)
{
    std::lock_guard lock(m_lock);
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
    if (m_facts.failure.empty())
        m_facts.failure = std::move(text);
}

void OperationReport::AddVerifiedBytes(std::int64_t count)
{
    std::lock_guard lock(m_lock);
    m_facts.verifiedBytes += count;
}

void OperationReport::SetInstalledBefore(std::string name)
{
    std::lock_guard lock(m_lock);
    m_facts.installedBefore = std::move(name);
}

OperationReport::Facts OperationReport::Get() const
{
    std::lock_guard lock(m_lock);
    return m_facts;
}
