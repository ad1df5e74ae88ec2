// The station's state file and audit log as a crash leaves them, and the next station's recovery.
// A first station hands out numbers to units that end (their line logged, then released), end
// only half (logged, the crash before the release) or never end, and stops at a point the fuzzer
// chooses. A line is on disk once its append returned (it is flushed): a crash during the last
// append leaves that line torn at any byte, or with bytes after it; any log may hold a line twice.
// The state file is as its last replacement left it. Checked
// on every input: the next station starts (or refuses to, saying why); it never hands out a number
// the first one handed out; and every unit that took a number has a line in the log afterwards,
// its own or one that says it was interrupted.

#include "fuzz/support/Property.h"
#include "fuzz/support/ScratchFolder.h"
#include "session/VirtualClock.h"
#include "sim/SimulatedPlatform.h"
#include "station/AuditLog.h"
#include "station/SerialAllocator.h"
#include "station/Station.h"
#include "station/StationObserver.h"
#include "station/UnitRecord.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

class NullTrace final : public TraceSink {
public:
    void Write(std::string_view) override {}
};

struct Unit {
    UnitInFlight taken;
    std::uint32_t number = 0;
    bool logged = false;
};

struct Paths {
    std::string state;
    std::string log;
};

Paths FreshPaths()
{
    const auto& folder = ScratchFolder::Get().Path();
    const Paths paths{(folder / "station.ini").string(), (folder / "station.log").string()};
    for (const std::string& path : {paths.state, paths.log, paths.state + ".lock"})
        std::filesystem::remove(path);
    return paths;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

UnitRecord RecordOf(const Unit& unit)
{
    UnitRecord record;
    record.port = unit.taken.port;
    record.usbSerial = unit.taken.usbSerial;
    record.start = unit.taken.start;
    record.serial = unit.taken.serial;
    record.serialOffset = unit.taken.offset;
    record.outcome = "done";
    record.exitCode = 0;
    return record;
}

struct Crash {
    std::vector<Unit> units;  // the numbers handed out
    bool duringAppend = false;
};

// The first station, up to its crash.
Crash FirstStation(FuzzedDataProvider& input, const Paths& paths)
{
    SerialAllocator serials;
    SerialAllocator::Choice choice;
    choice.serial = SerialText(input.ConsumeIntegralInRange<std::uint32_t>(0, 0xFFFFFFF0));
    choice.offset = "1000";
    Require(serials.Open(paths.state, choice).empty(), "a station starts on a new state file");
    AuditLog log;
    Require(log.Open(paths.log) == 0, "a station opens a new log");

    Crash crash;
    std::vector<Unit>& units = crash.units;
    const int steps = input.ConsumeIntegralInRange(0, 12);
    for (int step = 0; step < steps; ++step) {
        const int what = input.ConsumeIntegralInRange(0, 3);
        if (what == 0 || units.empty()) {
            Unit unit;
            unit.taken.port =
                "/sys/devices/usb1/1-" + std::to_string(units.size() + 1) + input.ConsumeRandomLengthString(8);
            unit.taken.usbSerial = input.ConsumeRandomLengthString(12);
            unit.taken.start = "2024-05-01T10:00:" + std::to_string(10 + units.size()) + "Z";
            std::string error;
            const auto number = serials.Take(unit.taken, error);
            Require(number.has_value(), "a number is taken", error);
            unit.number = *number;
            unit.taken.serial = SerialText(*number);
            unit.taken.offset = serials.Offset();
            units.push_back(unit);
            continue;
        }
        Unit& unit = units[input.ConsumeIntegralInRange<std::size_t>(0, units.size() - 1)];
        if (unit.logged)
            continue;
        Require(log.Append(AuditLine(RecordOf(unit))), "a line is logged");
        unit.logged = true;
        if (what == 3) {
            crash.duringAppend = true;  // the crash while the line was written, before the release
            break;
        }
        Require(serials.Release(unit.number) == 0, "a number is released");
    }
    return crash;
}

// What the crash did to the log's end.
void DamageLog(FuzzedDataProvider& input, const std::string& path, bool duringAppend)
{
    std::string log = ReadAll(path);
    const int damage = input.ConsumeIntegralInRange(0, 3);
    switch (duringAppend || damage == 2 ? damage : 0) {
    case 0: break;
    case 1: {  // torn: cut anywhere in its last line
        const std::size_t lastStart = log.size() < 2 ? 0 : log.rfind('\n', log.size() - 2) + 1;
        log.resize(input.ConsumeIntegralInRange<std::size_t>(std::min(lastStart, log.size()), log.size()));
        break;
    }
    case 2: {  // a line written twice
        const std::size_t lastStart = log.size() < 2 ? 0 : log.rfind('\n', log.size() - 2) + 1;
        log += log.substr(lastStart);
        break;
    }
    default: log += input.ConsumeRandomLengthString(40); break;
    }
    WriteAll(path, log);
}

std::set<std::string> LoggedSerials(const std::string& path)
{
    std::set<std::string> serials;
    std::ifstream file(path);
    for (std::string text; std::getline(file, text);) {
        const auto line = nlohmann::json::parse(text, nullptr, false);
        if (line.is_object() && line.contains("serial") && line["serial"].is_string())
            serials.insert(line["serial"].get<std::string>());
    }
    return serials;
}

void Recover(FuzzedDataProvider& input, const Paths& paths, const std::vector<Unit>& first)
{
    SerialAllocator serials;
    SerialAllocator::Choice choice;
    if (input.ConsumeBool())
        choice.serial = SerialText(input.ConsumeIntegral<std::uint32_t>());
    if (!serials.Open(paths.state, choice).empty())
        return;  // refusing to start hands out nothing
    AuditLog log;
    Require(log.Open(paths.log) == 0, "the next station opens the log");
    {
        VirtualClock clock;
        NullTrace trace;
        StationObserver observer;
        StationSetup setup;
        auto transmitter = std::make_shared<SimulatedTransmitter>(clock);
        SimulatedPlatform platform(transmitter);
        Station station(setup, platform, clock, trace, serials, log, observer);
        Require(station.RecoverInterrupted().empty(), "the next station recovers");
    }
    const std::set<std::string> logged = LoggedSerials(paths.log);
    for (const Unit& unit : first)
        Require(logged.count(unit.taken.serial) > 0, "no unit that took a number is lost", unit.taken.serial);

    std::set<std::uint32_t> handedOut;
    for (const Unit& unit : first)
        handedOut.insert(unit.number);
    const int more = input.ConsumeIntegralInRange(1, 4);
    for (int i = 0; i < more; ++i) {
        std::string error;
        UnitInFlight unit;
        unit.port = "/sys/devices/usb1/2-" + std::to_string(i);
        const auto number = serials.Take(unit, error);
        if (!number)
            return;
        Require(handedOut.insert(*number).second, "no number is handed out twice", SerialText(*number));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const Paths paths = FreshPaths();
    const Crash crash = FirstStation(input, paths);
    DamageLog(input, paths.log, crash.duringAppend);
    Recover(input, paths, crash.units);
    return 0;
}
