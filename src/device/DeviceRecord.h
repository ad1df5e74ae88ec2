#pragma once

#include "session/TargetSession.h"

#include <string>
#include <string_view>

// Records the USB identity looked for (vid 0416, pid: the first four characters of productId) in
// the device record file; on failure writes "Create Key error !" to the trace. Returns 1 always:
// detection goes on either way.
int SaveDeviceRecord(TargetSession& session, std::string_view productId, const std::string& recordPath);
