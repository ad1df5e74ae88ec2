#pragma once

#include <chrono>
#include <string>

// A moment as ISO 8601 in UTC, to the millisecond: "2024-05-01T12:34:56.789Z".
std::string UtcTimeText(std::chrono::system_clock::time_point moment);
