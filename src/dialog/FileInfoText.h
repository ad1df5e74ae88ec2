#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The texts the dialog shows about an image file.

// "9 Bytes" below 10240 bytes, "10.00 KBytes" below 1 MiB, "1.00 MBytes" from there on, with the
// given decimal separator.
[[nodiscard]] std::string FormatFileSize(std::uint64_t length, char decimalSeparator = '.');

// "YYYY-MM-DD hh:mm:ss " (with its trailing blank) of the last modification, in local time;
// "0000-00-00 -1:-1:-1 " when the time cannot be converted.
[[nodiscard]] std::string FormatFileDate(std::time_t modified);

// The part of a path after its last separator ('/', and on Windows '\' too); the whole path when
// it has none.
[[nodiscard]] std::string FileNamePart(const std::string& path);
