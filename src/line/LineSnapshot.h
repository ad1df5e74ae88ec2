#pragma once

#include "station/PgConnection.h"

#include <optional>
#include <string>

// What the line's page shows, read at once from the line's tables, as one JSON text: the report
// (as ovov station report --json gives it), each station's state (alive, silent since its last
// beat, ended), the units in progress with their step and percentage, the latest ends, the units
// per hour of the last shift and the failure reasons by count. Every text in it is the
// database's, to be shown as text. Empty, with `error` set, when it could not be read.
std::string ReadLineSnapshot(PgConnection& db, const std::optional<std::string>& batch, std::string& error);
