#include "StationOptions.h"

#include <charconv>

bool TakeMaxUnits(const std::string& text, StationOptions& options)
{
    std::size_t units = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), units);
    if (failed != std::errc() || end != text.data() + text.size() || units == 0)
        return false;
    options.maxUnits = units;
    return true;
}

const char* StationUsageText()
{
    return R"(  station [IMAGE]           a production line: upgrades every transmitter plugged in (boot
                            mode or loader running) as upgrade does, several at once, each
                            unit known by its USB port and programmed once until unplugged;
                            takes the upgrade options; the first Ctrl-C takes no new units
                            and lets the running ones finish
      --serial HEX          the next serial number (kept in the state file afterwards); never
                            below the number recorded there
      --serial-rewind       let --serial move the counter back (numbers are handed out again;
                            the audit log records it)
      --serial-offset HEX   where it is burnt (kept in the state file too)
      --state FILE          the serial counter (default
                            $XDG_STATE_HOME/vedarer-ovov/station.ini); one station per file
      --log FILE            the audit log, one JSON line per unit (default
                            $XDG_STATE_HOME/vedarer-ovov/station.log)
      --max N               at most N units at once (default: no limit)
)";
}
