#pragma once

#include "recording/Recording.h"

#include <string>
#include <vector>

// A recording as lines for people: the header, then one line per entry. Device text (serial
// numbers, product names, messages) is as recorded: whoever shows the lines escapes them for
// where they go.
std::vector<std::string> RecordingLines(const Recording& recording);
