/*
 * Turns a line report into plain text, with one line for the totals of each batch and one for each
 * of its stations, both using the same wording for the figures.
 */
#include "cli/LineReportText.h"

#include "cli/TerminalText.h"
#include "session/Format.h"

namespace {

std::string Range(const LineFigures& f)
{
    // A first number without a last gives "100-?"; without a first the range is "none", whatever
    // the last holds.
    return f.serialFirst ? *f.serialFirst + "-" + f.serialLast.value_or("?") : std::string("none");
}

std::string FiguresText(const LineFigures& f)
{
    return Format("done %d, failed %d, interrupted %d, in flight %d, serial numbers %s, taken but not burnt %d, "
                  "%.0f units/h, duplicates %d",
                  f.done, f.failed, f.interrupted, f.inFlight, Range(f).c_str(), f.takenNotBurnt, f.unitsPerHour,
                  f.duplicates);
}

}  // namespace

std::string LineReportText(const LineReport& report)
{
    // A report without batches still gives a line, so the output is never empty.
    if (report.batches.empty())
        return "No batch yet.\n";
    std::string text;
    for (const BatchFigures& batch : report.batches) {
        text += "batch " + TerminalText(batch.name) + ": " + TerminalText(batch.image) + ", serial numbers at offset " +
                TerminalText(batch.serialOffset) + "\n";
        text += "  all stations: " + FiguresText(batch.figures) + "\n";
        // The station id is cast to match %lld, which needs exactly a long long.
        for (const StationFigures& station : batch.stations)
            text += Format("  station %lld on %s (process %d, %s to %s%s): ", static_cast<long long>(station.id),
                           TerminalText(station.host).c_str(), station.pid, station.started.c_str(),
                           station.lastSeen.c_str(), station.ended ? ", ended" : "") +
                    FiguresText(station.figures) + "\n";
    }
    return text;
}
