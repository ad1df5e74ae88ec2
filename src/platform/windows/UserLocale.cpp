#include "platform/UserLocale.h"

#include <windows.h>

char UserDecimalSeparator()
{
    wchar_t separator[8] = {};
    const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
    // One character that the size texts can hold as it is (with its terminator: a length of 2).
    if (length != 2 || separator[0] >= 0x80)
        return '.';
    return static_cast<char>(separator[0]);
}

bool ToLocalTime(std::time_t moment, std::tm& local)
{
    return ::localtime_s(&local, &moment) == 0;
}
