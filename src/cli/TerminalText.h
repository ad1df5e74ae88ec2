#pragma once

#include <string>
#include <string_view>

// Text that came from the device, made safe to show on a terminal: control characters and bytes
// that are no well-formed UTF-8 become \xNN, a backslash becomes \\, so that nothing the device
// holds can move the cursor, change colours or garble the line.
std::string TerminalText(std::string_view text);
