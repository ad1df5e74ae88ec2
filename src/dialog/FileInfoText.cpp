/*
 * Turns an image file's length, modification time and path into the short texts the dialog
 * displays.
 */
#include "dialog/FileInfoText.h"

#include "platform/UserLocale.h"
#include "session/Format.h"

#include <algorithm>

namespace {

#ifdef _WIN32
constexpr const char* kPathSeparators = "/\\";
#else
constexpr const char* kPathSeparators = "/";
#endif

}  // namespace

std::string FormatFileSize(std::uint64_t length, char decimalSeparator)
{
    constexpr std::uint64_t kKiloLimit = 10240;
    constexpr std::uint64_t kMegaLimit = 1048576;
    constexpr double kPerKilo = 1.0 / 1024.0;
    // Plain bytes go up to 10239, so the cast below cannot lose anything.
    if (length < kKiloLimit)
        return Format("%u Bytes", static_cast<unsigned>(length));
    // For example, 1572864 gives "1.50 MBytes", while 1048575 is still below the limit and rounds
    // to "1024.00 KBytes".
    const double value = static_cast<double>(length);
    // The process keeps the plain locale, so the number comes with '.'.
    std::string text = length < kMegaLimit ? Format("%-.2f KBytes", value * kPerKilo)
                                           : Format("%-.2f MBytes", value * kPerKilo * kPerKilo);
    // The unit names contain no '.', so only the decimal point is replaced.
    std::replace(text.begin(), text.end(), '.', decimalSeparator);
    return text;
}

std::string FormatFileDate(std::time_t modified)
{
    std::tm local{};
    if (!ToLocalTime(modified, local))
        return Format("%04d-%02d-%02d %02d:%02d:%02d ", 0, 0, 0, -1, -1, -1);
    // std::tm counts years from 1900 and months from 0.
    return Format("%04d-%02d-%02d %02d:%02d:%02d ", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
}

std::string FileNamePart(const std::string& path)
{
    const auto separator = path.find_last_of(kPathSeparators);
    // A path that ends in a separator gives an empty name.
    return separator == std::string::npos ? path : path.substr(separator + 1);
}
