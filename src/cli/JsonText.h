#pragma once

#include <string>
#include <string_view>

// A JSON string literal, quotes included, always valid UTF-8: control characters are escaped, and
// so is every byte that is no well-formed UTF-8 (as \u00NN, the byte's value).
std::string JsonString(std::string_view text);
