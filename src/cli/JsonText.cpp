#include "JsonText.h"

#include "Utf8.h"

#include <cstdio>

namespace {

void AppendUnicodeEscape(std::string& out, unsigned value)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", value);
    out += escaped;
}

}  // namespace

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = DecodeUtf8(text.substr(at));
        if (c.length == 0) {
            // Not UTF-8 (a device's bytes, a file name): the byte's value, so the line stays valid.
            AppendUnicodeEscape(out, static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        switch (c.code) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (IsControl(c.code))
                AppendUnicodeEscape(out, static_cast<unsigned>(c.code));
            else
                out += text.substr(at, c.length);
        }
        at += c.length;
    }
    return out + "\"";
}
