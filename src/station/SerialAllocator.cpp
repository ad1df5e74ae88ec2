#include "SerialAllocator.h"

#include "Format.h"
#include "SystemErrorText.h"

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::uint64_t kLastSerial = 0xFFFFFFFFu;

std::string Failure(const std::string& path, const std::string& what, int error)
{
    return path + ": " + what + " (" + SystemErrorText(error) + ")";
}

}  // namespace

std::string SerialAllocator::Open(const std::string& statePath, const Choice& choice)
{
    std::lock_guard lock(m_lock);
    m_path = statePath;
    if (m_path.empty())
        return "no place for the state file: set XDG_STATE_HOME or HOME, or give --state FILE";
    if (const int error = m_stationLock.Take(m_path)) {
        m_heldElsewhere = error == EWOULDBLOCK;
        if (m_heldElsewhere)
            return Format(kAnotherStationText, m_path.c_str());
        return Failure(StationLock::LockPathFor(m_path), "cannot be locked", error);
    }
    StationStateRead read = ReadStationState(m_path);
    if (!read.error.empty())
        return m_path + ": " + read.error;
    m_state = std::move(read.state);
    m_interrupted = m_state.inFlight;

    bool changed = false;
    if (choice.serial) {
        const auto number = ParseSerialText(*choice.serial);
        if (!number || *number > kLastSerial)
            return "--serial needs a hexadecimal number of at most 8 digits, not \"" + *choice.serial + "\"";
        changed = m_state.next != number;
        m_state.next = number;
    }
    if (choice.offset && *choice.offset != m_state.offset) {
        m_state.offset = *choice.offset;
        changed = true;
    }
    if (m_state.offset.empty())
        m_state.offset = "0";
    if (changed)
        if (const int error = WriteStationState(m_path, m_state))
            return Failure(m_path, "cannot be written", error);
    return {};
}

bool SerialAllocator::Enabled() const
{
    std::lock_guard lock(m_lock);
    return m_state.next.has_value();
}

std::string SerialAllocator::Offset() const
{
    std::lock_guard lock(m_lock);
    return m_state.offset;
}

std::vector<UnitInFlight> SerialAllocator::Interrupted() const
{
    std::lock_guard lock(m_lock);
    return m_interrupted;
}

int SerialAllocator::ForgetInterrupted()
{
    std::lock_guard lock(m_lock);
    StationState next = m_state;
    std::erase_if(next.inFlight, [this](const UnitInFlight& unit) {
        return std::any_of(m_interrupted.begin(), m_interrupted.end(),
                           [&unit](const UnitInFlight& old) { return old.serial == unit.serial; });
    });
    if (const int error = WriteStationState(m_path, next))
        return error;
    m_state = std::move(next);
    m_interrupted.clear();
    return 0;
}

std::optional<std::uint32_t> SerialAllocator::Take(UnitInFlight unit, std::string& error)
{
    std::lock_guard lock(m_lock);
    if (!m_state.next) {
        error = "no serial number to burn";
        return std::nullopt;
    }
    if (*m_state.next > kLastSerial) {
        error = "no serial numbers left: FFFFFFFF has been handed out";
        return std::nullopt;
    }
    const auto number = static_cast<std::uint32_t>(*m_state.next);
    StationState next = m_state;
    unit.serial = SerialText(number);
    unit.offset = m_state.offset;
    next.inFlight.push_back(std::move(unit));
    next.next = *m_state.next + 1;
    if (const int code = WriteStationState(m_path, next)) {
        error = Failure(m_path, "cannot be written, so no serial number was taken", code);
        return std::nullopt;
    }
    m_state = std::move(next);
    return number;
}

int SerialAllocator::Release(std::uint32_t number)
{
    std::lock_guard lock(m_lock);
    StationState next = m_state;
    const std::string serial = SerialText(number);
    std::erase_if(next.inFlight, [&serial](const UnitInFlight& unit) { return unit.serial == serial; });
    if (const int error = WriteStationState(m_path, next))
        return error;
    m_state = std::move(next);
    return 0;
}
