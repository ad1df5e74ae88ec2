/*
 * Formats a moment from its whole seconds, split by gmtime_r, and the milliseconds left over.
 */
#include "station/UtcTime.h"

#include <cstdio>
#include <ctime>

std::string UtcTimeText(std::chrono::system_clock::time_point moment)
{
    const auto sinceEpoch = moment.time_since_epoch();
    // Rounds down, not towards zero, so the rest is never negative: 1 ms before 1970 gives second
    // -1 and 999 ms, "1969-12-31T23:59:59.999Z".
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm utc{};
    ::gmtime_r(&whole, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}
