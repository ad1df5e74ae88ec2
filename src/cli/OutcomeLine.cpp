/*
 * Builds the closing line of a run from the facts gathered about it. The outcome picks the form: a
 * finished run is worded by its command, a refusal gives its reason or the ending text, and
 * anything else becomes a failure line joined from the cause, the parts already written and any
 * advice. FailureText and AdviceFor can also be called alone, so that other output gives the same
 * cause and advice.
 */
#include "cli/OutcomeLine.h"

#include "cli/CommandTable.h"
#include "cli/TerminalText.h"
#include "ops/EndingText.h"
#include "ops/FlashPlan.h"
#include "ops/LoaderUpgrade.h"
#include "session/Format.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Seconds(double seconds)
{
    return Format("%.1f s", seconds);
}

std::string DoneLine(const OutcomeFacts& facts)
{
    // The commas let the phrase sit inside the sentence: "181000 bytes written and verified, with
    // warnings, in 3.1 s".
    const std::string warnings = facts.report.warnings.empty() ? "" : ", with warnings,";
    if (facts.command == cli_command::kUpgrade) {
        // Only the code (and the record that names it) changes what is installed; otherwise the line
        // names what was written and nothing more.
        const std::vector<std::string>& written = facts.report.written;
        const auto wrote = [&written](FlashPart part) {
            return std::find(written.begin(), written.end(), FlashPartName(part)) != written.end();
        };
        if (!wrote(FlashPart::IdentityRecord) && !wrote(FlashPart::CodeImage)) {
            std::string text = WrittenText(written);
            // The cast to unsigned char is needed because toupper is undefined for negative char
            // values.
            text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
            return text + ": " + std::to_string(facts.report.verifiedBytes) + " bytes verified" + warnings + " in " +
                   Seconds(facts.seconds);
        }
        // When the earlier version is not known the arrow is left out, and the line starts with
        // "Upgraded to".
        const std::string from = facts.report.installedBefore.empty()
                                     ? std::string("Upgraded to ")
                                     : "Upgraded " + TerminalText(facts.report.installedBefore) + " -> ";
        return from + TerminalText(facts.installedAfter) + ": " + std::to_string(facts.report.verifiedBytes) +
               " bytes written and verified" + warnings + " in " + Seconds(facts.seconds);
    }
    if (facts.command == cli_command::kDump)
        return "Saved " + std::to_string(facts.dumpSize) + " bytes of the flash in " + TerminalText(facts.dumpFile) +
               " in " + Seconds(facts.seconds);
    if (facts.command == cli_command::kWriteId)
        return "Identity record written.";
    // Every command without a branch above ends here, so a new command needs its own branch before
    // this line.
    return "Downloaded to SRAM and started.";
}

}  // namespace

std::string OutcomeLine(const OutcomeFacts& facts)
{
    switch (facts.outcome) {
    case Outcome::Done: return DoneLine(facts);
    case Outcome::Refused:
        // A refusal made before the device was asked has its own reason; without one the ending
        // text is used, or "Cancelled" when there is none.
        if (!facts.refusal.empty())
            return "Refused: " + facts.refusal + "; nothing was written.";
        return EndingText(Outcome::Refused, facts.report).value_or("Cancelled") + ".";
    default: break;
    }
    const std::string failure = FailureText(facts);
    std::string line = failure.empty() ? std::string("Failed") : "Failed: " + TerminalText(failure);
    // Parts written before the failure are named, so that a partly written flash does not pass for
    // an untouched one.
    if (!facts.report.written.empty())
        line += "; " + WrittenText(facts.report.written);
    line += ".";
    if (const std::string advice = AdviceFor(facts); !advice.empty())
        line += " " + advice;
    return line;
}

std::string FailureText(const OutcomeFacts& facts)
{
    // The order is the refusal, then the failure the operation reported, then the last message
    // shown.
    if (!facts.refusal.empty())
        return facts.refusal;
    return StatusLine(facts.report.failure.empty() ? facts.lastMessage : facts.report.failure);
}

std::string AdviceFor(const OutcomeFacts& facts)
{
    // It did not come back in its boot mode: it has to be put there again by hand.
    if (facts.outcome == Outcome::NoTarget && facts.report.failure == kTargetGoneAfterLoader)
        return "Unplug it, hold its test button while switching it on, plug it in again, and run the upgrade once "
               "more.";
    return {};
}
