#pragma once

#include "cli/JsonText.h"
#include "cli/OutcomeLine.h"

// The last event of a run: "ok", "exit", "operation", and what applies to the command:
// "image", "installed_before", "installed_after", "file", "bytes", "seconds", "serial_burnt",
// "next_serial", "written" (what changed in the flash), "failure", "advice" (what the user can do
// about it); always "warnings", the failures
// the operation went on after.
JsonObject ResultEvent(const OutcomeFacts& facts, int exitCode);
