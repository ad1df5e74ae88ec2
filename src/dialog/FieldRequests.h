#pragma once

#include "ops/OperationInputs.h"
#include "ops/UpgradeRequest.h"

class ControlMap;
struct FilePaths;

// The requests the dialog's fields make, read once when the operation is asked for: the fields are
// locked while it runs and nothing reads them again.

// The upgrade as the controls (and the session's files) show it now: what Execute reads.
UpgradeRequest ReadUpgradeRequest(ControlMap& controls, const FilePaths& paths);
// The dump: the file of the path field, replaced without asking, and the size field.
DumpRequest ReadDumpRequest(ControlMap& controls, const FilePaths& paths);
// The identity button: the ID check box, the image's file name and the ID text.
WriteIdPlan ReadWriteIdPlan(ControlMap& controls);
