/*
 * Strips trailing line breaks before cutting to 255 bytes, so that "Denied\r\n" from
 * SystemErrorText() comes out as "Denied".
 */
#include "platform/ImageFile.h"

#include "boot/SystemErrorText.h"

std::string OpenFailureText(int errorCode)
{
    constexpr std::size_t kMaxLength = 255;
    std::string text = SystemErrorText(errorCode);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (text.size() > kMaxLength)
        text.resize(kMaxLength);
    return text;
}
