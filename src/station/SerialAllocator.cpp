/*
 * Keeps a serial number counter and the list of units in flight in one state file. Open comes
 * first: it settles the path, takes the station lock and loads the state. Take then lists a unit
 * and advances the counter in a single write, Release strikes that unit off, and ForgetInterrupted
 * drops those the file already listed at Open. These three change a copy, write it, and adopt it
 * in memory after the write succeeded, so a failed write leaves the state in memory as it was.
 */
#include "station/SerialAllocator.h"

#include "boot/SystemErrorText.h"
#include "session/Format.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace {

// The counter has 64 bits so that it can stand one past this number, at 100000000 hexadecimal,
// which means that none are left.
constexpr std::uint64_t kLastSerial = 0xFFFFFFFFu;

std::string Failure(const std::string& path, const std::string& what, int error)
{
    return path + ": " + what + " (" + SystemErrorText(error) + ")";
}

// The first number no unit has taken: the next one recorded, or one past a unit in flight.
std::optional<std::uint64_t> RecordedNext(const StationState& state)
{
    std::optional<std::uint64_t> next = state.next;
    // In hexadecimal: with 10 as next and units 0F and 12 in flight, the result is 13. A serial
    // that does not parse is passed over; with no counter and no units the result stays empty.
    for (const UnitInFlight& unit : state.inFlight)
        if (const auto taken = ParseSerialText(unit.serial))
            next = std::max(next.value_or(0), *taken + 1);
    return next;
}

// The path with every symbolic link followed, also a dangling last one (the file it names is made
// there); the path as given when it cannot be told.
std::string ResolvedPath(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path resolved = fs::absolute(path, error);
    if (error)
        return path;
    // The limit of 40 ends a loop of links.
    for (int links = 0; links < 40 && fs::is_symlink(fs::symlink_status(resolved, error)); ++links) {
        const fs::path target = fs::read_symlink(resolved, error);
        if (error)
            return path;
        // A relative target counts from the link's own folder: /a/s pointing to ../b/s becomes
        // /a/../b/s, and the folder is tidied below.
        resolved = target.is_absolute() ? target : resolved.parent_path() / target;
    }
    // The weak form accepts folders that do not exist yet. The file name is left out of it and put
    // back afterwards.
    const fs::path folder = fs::weakly_canonical(resolved.parent_path(), error);
    return error ? resolved.lexically_normal().string() : (folder / resolved.filename()).string();
}

}  // namespace

std::string SerialAllocator::Open(const std::string& statePath, const Choice& choice,
                                  const std::function<std::string(const Rewind&)>& recordRewind)
{
    std::lock_guard lock(m_lock);
    if (statePath.empty())
        return "no place for the state file: set XDG_STATE_HOME or HOME, or give --state FILE";
    // Two names of one file must meet at one lock, and a replacement must not turn the link
    // into a file of its own.
    m_path = ResolvedPath(statePath);
    // The lock comes before the read: otherwise another station could take a number between the
    // two, and this one would go on from an old counter.
    if (const int error = m_stationLock.Take(m_path)) {
        m_refused = error == EWOULDBLOCK;
        if (m_refused)
            return Format(kAnotherStationText, m_path.c_str());
        return Failure(StationLock::LockPathFor(m_path), "cannot be locked", error);
    }
    StationStateRead read = ReadStationState(m_path);
    if (!read.error.empty())
        return m_path + ": " + read.error;
    m_state = std::move(read.state);
    // Copied before this station takes a number, so it holds just the units left by earlier ones.
    m_interrupted = m_state.inFlight;

    bool changed = false;
    if (choice.serial) {
        const auto number = ParseSerialText(*choice.serial);
        if (!number || *number > kLastSerial)
            return "--serial needs a hexadecimal number of at most 8 digits, not \"" + *choice.serial + "\"";
        // Units in flight count too: with 20 as next and 25 in flight (hexadecimal), 23 is refused
        // because the limit is 26.
        const std::optional<std::uint64_t> recorded = RecordedNext(m_state);
        if (recorded && *number < *recorded) {
            if (!choice.rewind) {
                m_refused = true;
                return "--serial " + SerialText(*number) + " is below the next serial number recorded, " +
                       SerialText(*recorded) + " (" + m_path +
                       "): numbers only go forward, so that none is handed out twice. --serial-rewind moves "
                       "the counter back anyway.";
            }
            m_rewound = Rewind{SerialText(*recorded), SerialText(*number)};
            // Runs with m_lock held, so the callback must not call a method here that locks. The
            // counter still has its old value at this point.
            if (recordRewind)
                if (const std::string error = recordRewind(*m_rewound); !error.empty()) {
                    m_rewound.reset();
                    return error + ", so the counter was not moved back";
                }
        }
        // Giving the number that is already next causes no write.
        changed = m_state.next != number;
        m_state.next = number;
    }
    if (choice.offset && *choice.offset != m_state.offset) {
        m_state.offset = *choice.offset;
        changed = true;
    }
    // This default does not cause a write by itself; it reaches the file with the next change.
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
    // Matched by serial number, so units this station has started under other numbers stay listed.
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
    // Taking FFFFFFFF leaves the counter at 100000000 hexadecimal, which the check above refuses
    // on the next call.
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
    // The counter is not touched, so an ended unit's number does not come back. A number that is
    // not listed removes nothing, yet the file is still written.
    std::erase_if(next.inFlight, [&serial](const UnitInFlight& unit) { return unit.serial == serial; });
    if (const int error = WriteStationState(m_path, next))
        return error;
    m_state = std::move(next);
    return 0;
}
