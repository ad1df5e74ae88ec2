#pragma once

#include "TargetSession.h"

#include <atomic>
#include <string>
#include <string_view>

// Reading and rewriting the identity record (FirmwareIdRecord) of the installed firmware.
// Each operation runs as a job on the session's device worker, marks the session busy and locks the
// operation controls while it runs (inside the upgrade sequence the sequence keeps both), sets
// session.m_outcome, and on an empty device handle shows "No Device Handle" and sets g_nExitCode
// to -1.

// Shows the installed firmware's name (at most 17 characters) in label 1078; "Unknown" when the
// record cannot be read.
void OnGetVersion(TargetSession& session);
// Shows the record's first 20 bytes as 40 upper-case hexadecimal digits in edit 1077.
void OnReadIdHex(TargetSession& session);
// What the identity step of an upgrade is given: whether it checks, the image's file name (its
// version digits) and the text the record gets.
struct IdentityRewrite {
    bool checkId = true;
    std::string imageName;
    std::string idText;
};
// When rewrite.checkId is set: asks under "Warning!!" before a device of another type and before a
// downgrade (the file version from rewrite.imageName), and refuses a file name without the product
// prefix (" Input File Error!!"); a refusal writes nothing. Then rewrites the record in place: read
// 256 bytes, erase the block, write the 256 bytes back with rewrite.idText (cut to 239 characters)
// from byte 16, and read them back: a difference is "Write fail". Sets session.g_bUpgradeRefused
// when the user answers Cancel to one of its questions or the file name lacks the product prefix,
// and when the record cannot be read before anything is erased (the outcome is Failed then); it
// never clears it. A failure after the erase sets the outcome Failed and leaves the flag alone.
void RewriteIdentityRecord(TargetSession& session, const IdentityRewrite& rewrite);
// The identity button and `ovov write-id`: the rewrite with check box 1082, label 1039 (the file
// name) and edit 1075 (the text).
void OnWriteId(TargetSession& session);

// Entry points for the user-interface thread, which never waits for the device: they post the
// operation as a job when no operation is running (m_bBusy clear) and return whether they did.
// A job with the same key that already waits is not queued again.
bool PostIfIdle(TargetSession& session, std::string_view key, void (*operation)(TargetSession&));
// Timer 2: OnGetVersion as a job; skipped (false) while an operation runs, which restarts the
// timer when it ends.
bool OnVersionTimer(TargetSession& session);

inline constexpr std::string_view kVersionJob = "version";
inline constexpr std::string_view kReadIdJob = "read-id";
inline constexpr std::string_view kWriteIdJob = "write-id";
