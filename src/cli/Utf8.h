#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// One well-formed UTF-8 sequence at the start of a text.
struct Utf8Char {
    std::size_t length = 0;  // 0: the first byte starts no well-formed sequence
    char32_t code = 0;
};

// Decodes the sequence `text` begins with; overlong forms, surrogates and code points beyond
// U+10FFFF are not well-formed.
Utf8Char DecodeUtf8(std::string_view text);

// A control character: C0 (below U+0020), DEL and C1 (U+0080 to U+009F). Terminals act on them.
inline bool IsControl(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}
