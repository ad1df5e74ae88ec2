#pragma once

#include <string>

// The system's text for an errno value, ending with a line feed (as message texts of the
// system traditionally do).
std::string SystemErrorText(int errorCode);
