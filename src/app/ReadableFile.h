#pragma once

#include "FileDescriptor.h"

#include <string>

// Opens an image file for reading, never locked against others and never blocking (a named pipe
// does not hold the dialog up). A folder is refused (EISDIR) like a missing file: it is no image.
[[nodiscard]] FileDescriptor OpenReadable(const std::string& path);

// The system's text for errno, without a line break, at most 255 characters.
[[nodiscard]] std::string OpenFailureText(int errorCode);
