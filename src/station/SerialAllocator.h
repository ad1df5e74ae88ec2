#pragma once

#include "station/StationLock.h"
#include "station/StationState.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Hands out serial numbers so that none is ever handed out twice: each number is taken under a
// lock and the state file records it (as taken, and the next one as next) before the caller gets
// it, so a crash or a power loss at any later moment cannot give it out again. A unit keeps its
// number whatever happens to it. Shared by the units of a station; every call locks.
class SerialAllocator {
public:
    struct Choice {
        std::optional<std::string> serial;  // --serial: sets the next number, or overrides it
        std::optional<std::string> offset;  // --serial-offset
        // --serial-rewind: the number may be below the one recorded (numbers already handed out
        // are then handed out again; the caller logs it).
        bool rewind = false;
    };
    // The counter moved back, as Choice::rewind allowed.
    struct Rewind {
        std::string from;  // the next number recorded before, hexadecimal
        std::string to;
    };

    // Resolves the state file's path once (a symbolic link is followed to the file it names, which
    // is then locked and replaced in place), takes the station lock and reads the state file; the
    // numbers given there override the stored ones and are written at once. A number below the one
    // recorded (the next number, or one past a unit in flight) is refused unless the choice
    // rewinds; a rewind is first given to `recordRewind` (the audit log's line, on disk before the
    // counter moves): when that returns an error text, nothing moves. An empty text, or what went
    // wrong.
    std::string Open(const std::string& statePath, const Choice& choice,
                     const std::function<std::string(const Rewind&)>& recordRewind = {});

    // After a failed Open: whether it was refused for what the user may decide otherwise (another
    // station holds the state file, the number would go back) rather than failed.
    [[nodiscard]] bool Refused() const { return m_refused; }
    // After Open: the rewind it made, if any.
    [[nodiscard]] const std::optional<Rewind>& Rewound() const { return m_rewound; }
    // Whether there is a number to burn (given once, or kept in the state file).
    [[nodiscard]] bool Enabled() const;
    [[nodiscard]] std::string Offset() const;
    [[nodiscard]] const std::string& StatePath() const { return m_path; }

    // The units that took a number under an earlier station and never ended.
    [[nodiscard]] std::vector<UnitInFlight> Interrupted() const;
    // Once the caller has logged them: they leave the state file. 0 or errno.
    int ForgetInterrupted();

    // Takes the next number for `unit` (its serial and offset are filled in here). The state file holds
    // it before this returns; empty with `error` set when that could not be made sure.
    std::optional<std::uint32_t> Take(UnitInFlight unit, std::string& error);
    // The unit that took `number` has ended and its log line is on disk. 0 or errno.
    int Release(std::uint32_t number);

private:
    mutable std::mutex m_lock;
    StationLock m_stationLock;
    std::string m_path;
    StationState m_state;
    std::vector<UnitInFlight> m_interrupted;
    std::optional<Rewind> m_rewound;
    bool m_refused = false;
};

// The text for a refusal to start, with the state file's path.
inline constexpr const char* kAnotherStationText = "another station is running on %s";
