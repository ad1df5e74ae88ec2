#pragma once

#include "FileDescriptor.h"

#include <string>

// Opens an image file for reading, never locked against others and never blocking (a named pipe
// does not hold the dialog up). A folder is refused (EISDIR) like a missing file: it is no image.
// With `create`, a missing file is created empty; an existing one is left as it is.
[[nodiscard]] FileDescriptor OpenReadable(const std::string& path, bool create = false);

// The system's text for errno, without a line break, at most 255 characters.
[[nodiscard]] std::string OpenFailureText(int errorCode);
