#pragma once

#include <ctime>

// The user's own number and time conventions, asked without switching the process's locale,
// which other threads may be using.

// The decimal separator of the user's locale, '.' when it names none that is one character.
[[nodiscard]] char UserDecimalSeparator();

// The local time of `moment`; false when it cannot be converted.
[[nodiscard]] bool ToLocalTime(std::time_t moment, std::tm& local);
