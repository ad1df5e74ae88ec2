// ovov station's help where the production line runs.
#include "cli/CommandTable.h"

#include <array>

namespace {

// The two forms of the command, each with its arguments and its description. The descriptions are
// raw strings, so their line breaks and blanks are part of the text: continuation lines carry
// their own indent to stay in one column, and each text ends with a line break. A description
// cannot contain a closing parenthesis followed directly by a double quote, which would end the
// literal. Some defaults are repeated here by hand: "default" for --batch is kDefaultBatch and 3
// for --simulate-units is StationOptions::simulatedUnits, so a change to either needs the same
// change in this text.
constexpr std::array kForms = {CommandForm{"[IMAGE]", R"(a production line: upgrades every transmitter plugged in (boot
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
      --db URL              keep the serial numbers and the units' records in the line's
                            PostgreSQL database (a postgresql:// URL or a service name; the
                            password from ~/.pgpass, PGPASSWORD or the service file), shared
                            by every station of the line; --log then keeps only the ends
                            that wait for an unreachable database
      --batch NAME          the batch: a serial sequence of that database with its offset and
                            image (default "default"); its first station begins it with
                            --serial, the others join it
      --simulate-units N    with --simulate: N simulated transmitters (default 3)
      --record-dir DIR      a recording of each unit's session in DIR (as --record), named
                            after its port and start; kept for units that failed or were
                            interrupted, removed for those that ended well
      --record-all          keep every unit's recording
)"},
                               CommandForm{"report --db URL [--batch NAME] [--json | --csv]",
                                           R"(per batch and per station: units done, failed, interrupted, the
                            serial range, numbers taken but not burnt, units per hour and
                            duplicates (numbers handed out more than once: 0)
)"}};

}  // namespace

// The span points into kForms, which lasts as long as the program, so a caller may keep it and has
// nothing to free. StationUnavailable.cpp defines the same function for Windows; a program can
// link only one of the two.
std::span<const CommandForm> StationForms()
{
    return kForms;
}
