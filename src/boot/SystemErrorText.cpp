#include "boot/SystemErrorText.h"

#include <system_error>

std::string SystemErrorText(int errorCode)
{
    // The C library's text for the code, thread-safe on every system the program is built for.
    return std::generic_category().message(errorCode) + "\n";
}
