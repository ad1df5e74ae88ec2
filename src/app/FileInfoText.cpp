/*
 * Turns a file's length, time and path into the texts shown for it. The caller passes the
 * separator in, usually as UserDecimalSeparator finds it, so the process's own locale stays
 * unchanged.
 */
#include "FileInfoText.h"

#include "Format.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>

std::string FormatFileSize(std::uint64_t length, char decimalSeparator)
{
    constexpr std::uint64_t kKiloLimit = 10240;
    constexpr std::uint64_t kMegaLimit = 1048576;
    constexpr double kPerKilo = 1.0 / 1024.0;
    // 10239 gives "10239 Bytes", 10240 gives "10.00 KBytes" and 1048576 gives "1.00 MBytes".
    if (length < kKiloLimit)
        return Format("%u Bytes", static_cast<unsigned>(length));
    const double value = static_cast<double>(length);
    // The process keeps the plain locale, so the number comes with '.'.
    std::string text = length < kMegaLimit ? Format("%-.2f KBytes", value * kPerKilo)
                                           : Format("%-.2f MBytes", value * kPerKilo * kPerKilo);
    std::replace(text.begin(), text.end(), '.', decimalSeparator);
    return text;
}

char UserDecimalSeparator()
{
    const locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr))
        return '.';
    const char* radix = ::nl_langinfo_l(RADIXCHAR, user);
    // The character is copied before the locale is freed, because the radix string may belong to
    // it.
    const char separator = radix != nullptr && radix[0] != '\0' ? radix[0] : '.';
    ::freelocale(user);
    return separator;
}

std::string FormatFileDate(std::time_t modified)
{
    std::tm local{};
    // A time that cannot be converted gives "0000-00-00 -1:-1:-1 ", with the same trailing space
    // as a real date.
    if (localtime_r(&modified, &local) == nullptr)
        return Format("%04d-%02d-%02d %02d:%02d:%02d ", 0, 0, 0, -1, -1, -1);
    return Format("%04d-%02d-%02d %02d:%02d:%02d ", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
}

std::string FileNamePart(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
