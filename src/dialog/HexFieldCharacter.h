#pragma once

// A typed character the hexadecimal entry fields take: the digits, the lower-case letters a to f
// and backspace; they drop every other one.
[[nodiscard]] constexpr bool IsHexFieldCharacter(char32_t code)
{
    constexpr char32_t kBackspace = 8;
    return code == kBackspace || (code >= U'0' && code <= U'9') || (code >= U'a' && code <= U'f');
}
