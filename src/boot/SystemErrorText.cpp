#include "SystemErrorText.h"

#include <cstring>

std::string SystemErrorText(int errorCode)
{
    char buffer[256] = {};
    // GNU strerror_r: thread-safe, returns either buffer or a static text.
    const char* text = strerror_r(errorCode, buffer, sizeof buffer);
    return std::string(text) + "\n";
}
