#pragma once

// What fact a refusal states. The refusal's text says the fact alone; each front end adds its own
// advice for the kind (the option or the control that changes the outcome), or shows a text of its
// own for it.
enum class RefusalKind {
    NoFile,  // no file was given
    UnusableFile,  // a file that cannot be read, is no regular file or is empty
    UnusableNumber,  // a field or argument that is no number of the form it needs
    EmptySerialField,  // the serial number or its offset left empty
    ImageNameUnreadable,  // the identity check cannot read a version from the image's name
    IdTextTooLong,  // the identity text does not fit the record
    LoaderTooLarge,  // the flash loader does not fit the SRAM it runs from
    SramImageTooLarge,  // the image does not fit SRAM
    DataStartNotOnPage,  // the data start address is not on a page boundary
    OutOfBounds,  // a range past the flash's end, or a serial number across its block's end
    CodeCoversIdentityRecord,  // the code image reaches the record the identity step writes
    Overlap,  // a range over another part the upgrade writes
    DumpTargetIsFolder,  // the dump's file is a folder
    DumpTargetExists,  // the dump's file exists and may not be replaced
    DumpFolderMissing,  // the dump's folder does not exist
    DumpSizeNotANumber,  // the dump's size is no number of bytes
    DumpSizeOutOfRange,  // the dump's size is 0 or larger than the flash
};

// Every kind, for those who handle each.
inline constexpr RefusalKind kEveryRefusalKind[] = {
    RefusalKind::NoFile,
    RefusalKind::UnusableFile,
    RefusalKind::UnusableNumber,
    RefusalKind::EmptySerialField,
    RefusalKind::ImageNameUnreadable,
    RefusalKind::IdTextTooLong,
    RefusalKind::LoaderTooLarge,
    RefusalKind::SramImageTooLarge,
    RefusalKind::DataStartNotOnPage,
    RefusalKind::OutOfBounds,
    RefusalKind::CodeCoversIdentityRecord,
    RefusalKind::Overlap,
    RefusalKind::DumpTargetIsFolder,
    RefusalKind::DumpTargetExists,
    RefusalKind::DumpFolderMissing,
    RefusalKind::DumpSizeNotANumber,
    RefusalKind::DumpSizeOutOfRange,
};
