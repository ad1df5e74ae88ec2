/*
 * Joins wording to the refusal's message by its kind, so the punctuation here has to fit how that
 * kind's message ends.
 */
#include "cli/CliRefusalText.h"

std::string CliRefusalText(const PlanRefusal& refusal)
{
    switch (refusal.kind) {
    case RefusalKind::ImageNameUnreadable: return refusal.message + "; --no-check-id skips the check";
    case RefusalKind::CodeCoversIdentityRecord:
        // Here the message stands as a full sentence, so a second sentence follows it instead of a
        // "; " clause.
        return refusal.message + " --no-check-id programs the image alone, identity record included.";
    case RefusalKind::DumpTargetExists: return refusal.message + "; --force replaces it";
    // The size's fact starts with the size as given.
    case RefusalKind::DumpSizeNotANumber:
        return "--size " + refusal.message + " (decimal, or 0x and hexadecimal digits; K for KiB, M for MiB)";
    case RefusalKind::DumpSizeOutOfRange: return "--size " + refusal.message;
    default: return refusal.message;
    }
}
