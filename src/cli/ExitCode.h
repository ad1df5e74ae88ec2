/*
 * Maps how an operation ended to the process's exit status, which scripts can tell apart.
 */
#pragma once

#include "session/Outcome.h"

// The exit status of ovov for how an operation ended.
enum ExitCode : int {
    kExitDone = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitNoTarget = 3,
    kExitRefused = 4,
    kExitNoPermission = 5,
};

inline int ExitCodeFor(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Done: return kExitDone;
    case Outcome::BadInput: return kExitUsage;
    case Outcome::NoTarget: return kExitNoTarget;
    case Outcome::Refused: return kExitRefused;
    case Outcome::NoPermission: return kExitNoPermission;
    // None, an operation that reported no outcome, counts as a failure, so it cannot pass for
    // success.
    case Outcome::Failed:
    case Outcome::None: break;
    }
    return kExitFailed;
}
