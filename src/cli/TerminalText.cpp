/*
 * Copies a text one UTF-8 sequence at a time, escaping what DecodeUtf8 refuses or IsControl
 * reports.
 */
#include "cli/TerminalText.h"

#include "cli/Utf8.h"

#include <cstdio>

namespace {

void AppendEscapedBytes(std::string& out, std::string_view bytes)
{
    for (const char byte : bytes) {
        char escaped[8];
        // Without the cast a negative char would widen to an int such as FFFFFF9B.
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(byte));
        out += escaped;
    }
}

}  // namespace

std::string TerminalText(std::string_view text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = DecodeUtf8(text.substr(at));
        // A malformed byte counts as one, so the loop moves on and decoding resumes at the next
        // byte.
        const std::size_t length = c.length == 0 ? 1 : c.length;
        const std::string_view bytes = text.substr(at, length);
        if (c.length == 0 || IsControl(c.code))
            AppendEscapedBytes(out, bytes);
        else if (c.code == '\\')
            out += "\\\\";
        else
            out += bytes;
        at += length;
    }
    return out;
}
