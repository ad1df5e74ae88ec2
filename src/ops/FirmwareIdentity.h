#pragma once

#include "ops/OperationInputs.h"
#include "ops/OperationResult.h"
#include "session/TargetSession.h"

#include <atomic>
#include <string>
#include <string_view>

// Reading and rewriting the identity record (FirmwareIdRecord) of the installed firmware.
// Each operation runs as a job on the session's device worker, marks the session busy and locks the
// operation controls while it runs (inside the upgrade sequence the sequence keeps both), sets
// session.m_outcome, and on an empty device handle shows "No Device Handle" and sets g_nExitCode
// to -1.

// Shows the installed firmware's name (at most 17 characters); "Unknown" when the record cannot
// be read.
void OnGetVersion(TargetSession& session);
// Shows the record's first 20 bytes as 40 upper-case hexadecimal digits.
void OnReadIdHex(TargetSession& session);
// What the identity step of an upgrade is given: whether it checks, the image's file name (its
// version digits) and the text the record gets.
struct IdentityRewrite {
    bool checkId = true;
    std::string imageName;
    std::string idText;
    // Run on its own (the identity button, `ovov write-id`): the whole 64 KiB block is read first
    // and written back around the new record, so that nothing else in it is lost.
    bool keepBlock = false;
    // False inside an upgrade that does not program the code: the record stays as it is, only the
    // device type is checked.
    bool rewrite = true;
};
// How the step ended.
enum class IdentityStep {
    Written,  // the record was rewritten and read back equal
    Checked,  // checked only (no rewrite asked)
    OtherDevice,  // the device holds another kind of firmware and the user answered Cancel
    Refused,  // the user declined going back to an older version
    BadName,  // the image's name lacks the product prefix
    Failed,  // the record could not be read, the text does not fit, or the rewrite failed
};
// When rewrite.checkId is set: asks under "Warning!!" before a device of another type and before a
// downgrade (the file version from rewrite.imageName), and refuses a file name without the product
// prefix (" Input File Error!!"); a refusal writes nothing. An identity text that does not fit the
// record is refused (BadInput) before anything is sent. Then rewrites the record in place: read
// 256 bytes (the whole block with keepBlock), erase the block, write them back with rewrite.idText
// from byte 16, and read them back: a difference is "Write fail". Sets session.g_bUpgradeRefused
// when the user answers Cancel to one of its questions or the file name lacks the product prefix,
// and when the record cannot be read before anything is erased (the outcome is Failed then); it
// never clears it. A failure after the erase sets the outcome Failed and leaves the flag alone.
IdentityStep RewriteIdentityRecord(TargetSession& session, const IdentityRewrite& rewrite);
// The identity button and `ovov write-id`: the rewrite the plan asks for, keeping the rest of the
// record's block. A refusal of the check or of a question is Refused.
OperationResult WriteIdentity(TargetSession& session, const WriteIdPlan& plan);
// The installed firmware's name and the record's first bytes, as `ovov info` shows them: the
// version read's outcome unless it ended well.
OperationResult ReadInfo(TargetSession& session);
// The record's first bytes (OnReadIdHex).
OperationResult ReadIdentity(TargetSession& session);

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
