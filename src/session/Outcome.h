#pragma once

// How the last operation ended, for callers that need more than the texts it showed
// (the command line turns it into an exit code; the dialog ignores it).
enum class Outcome {
    None,  // nothing has ended yet
    Done,  // every step ended well (and verified, where the operation verifies)
    Failed,  // a command failed, a comparison or a final status was wrong
    BadInput,  // an input file or value was unusable
    Refused,  // the user answered Cancel, or an offset or address was refused
    NoTarget,  // no target found, or it does not answer
    NoPermission,  // the target's node exists but may not be opened
};
