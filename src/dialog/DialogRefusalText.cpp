/*
 * Chooses the text for a refused plan by the refusal's kind. Kinds with wording of the dialog's
 * own drop the refusal's message, two kinds extend it with a hint on picking another image, and
 * the rest pass it through unchanged. The SRAM variant settles its two file kinds first and leaves
 * the remainder to the general function.
 */
#include "dialog/DialogRefusalText.h"

#include "boot/FlashGeometry.h"
#include "session/Format.h"

namespace {

constexpr const char* kChooseAnother = "drop it on the window, or use Open image\u2026 from the window's context menu.";

}  // namespace

std::string DialogRefusalText(const PlanRefusal& refusal)
{
    switch (refusal.kind) {
    case RefusalKind::ImageNameUnreadable: return refusal.message + ". Choose an image named so: " + kChooseAnother;
    case RefusalKind::CodeCoversIdentityRecord:
        // The record's offset doubles as the size limit, since an image of exactly that many bytes
        // ends just before the record.
        return refusal.message +
               Format(" Choose an image of at most 0x%X bytes: ", static_cast<unsigned>(kIdentityRecordOffset)) +
               kChooseAnother;
    case RefusalKind::SramImageTooLarge: return "File Size is larger than 32K!!!";
    case RefusalKind::DumpSizeNotANumber:
    case RefusalKind::DumpSizeOutOfRange: return "Please Check Read Data Size Value";
    // The dump's file is replaced without asking; one the dialog cannot create reads as it always did.
    case RefusalKind::DumpTargetIsFolder:
    case RefusalKind::DumpTargetExists:
    case RefusalKind::DumpFolderMissing: return "Please check selected path is exist!!!";
    default: return refusal.message;
    }
}

std::string SramRefusalText(const PlanRefusal& refusal)
{
    if (refusal.kind == RefusalKind::NoFile || refusal.kind == RefusalKind::UnusableFile)
        return "Please Check your file!!";
    return DialogRefusalText(refusal);
}
