/*
 * Reads the user's number format and converts times to local time. The separate locale object
 * leaves the process's global locale unchanged.
 */
#include "platform/UserLocale.h"

#include <clocale>
#include <langinfo.h>

char UserDecimalSeparator()
{
    const locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr))
        return '.';
    const char* radix = ::nl_langinfo_l(RADIXCHAR, user);
    // Copied out before freelocale, since radix points into the locale's data.
    const char separator = radix != nullptr && radix[0] != '\0' ? radix[0] : '.';
    ::freelocale(user);
    return separator;
}

bool ToLocalTime(std::time_t moment, std::tm& local)
{
    return ::localtime_r(&moment, &local) != nullptr;
}
