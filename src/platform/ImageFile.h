#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// What the dialog shows about an image file: its length and last change, or why it cannot be read.
struct ImageFileFacts {
    int error = 0;  // an errno value; 0: readable
    std::int64_t length = 0;
    std::time_t modified = 0;
};

// Looks at a file without locking it against others and without blocking (a named pipe does not
// hold the dialog up). A folder is refused (EISDIR) like a missing file: it is no image.
[[nodiscard]] ImageFileFacts ExamineImageFile(const std::string& path);

// Whether a dump could create `path` once it succeeds: 0, or the errno value that says why not
// (its folder is missing or no folder, the path names a folder, the folder takes no new files).
// Nothing is created.
[[nodiscard]] int CheckDumpTarget(const std::string& path);

// The system's text for an errno value, without a line break, at most 255 characters.
[[nodiscard]] std::string OpenFailureText(int errorCode);
