/*
 * Turns a line of text into a verb with its words, and key=value words into a set of simulated
 * faults. ParseFaults accepts a list only as a whole: the first bad word yields an error text and
 * no faults.
 */
#include "tests/kernel/emulator/ControlRequest.h"

#include <cstdlib>
#include <sstream>

namespace {

std::optional<unsigned long> Number(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    // Base 0 takes decimal, hexadecimal and octal: 0x10 is 16, 010 is 8. Anything left after the
    // number makes the text invalid.
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (*end != '\0')
        return std::nullopt;
    return value;
}

bool SetFault(SimFaults& faults, const std::string& key, unsigned long value)
{
    const int count = static_cast<int>(value);
    // Keeps the low eight bits: 0x1C3 becomes 0xC3.
    const auto byte = static_cast<std::uint8_t>(value);
    if (key == "fail")
        faults.failCommand = count;
    else if (key == "fail-sub")
        faults.failSubCommand = byte;
    else if (key == "unplug-after")
        faults.unplugAfter = count;
    else if (key == "short")
        faults.shortCommand = count;
    else if (key == "short-sub")
        faults.shortSubCommand = byte;
    else if (key == "disown")
        faults.disownCommand = count;
    else if (key == "disown-sub")
        faults.disownSubCommand = byte;
    else if (key == "missing")
        faults.missingBytes = static_cast<std::uint32_t>(value);
    else if (key == "flip-read")
        faults.flipInRead = count;
    else if (key == "flip-offset")
        faults.flipOffset = value;
    else
        return false;
    return true;
}

}  // namespace

ControlRequest ParseControlLine(const std::string& line)
{
    ControlRequest request;
    std::istringstream words(line);
    words >> request.verb;
    for (std::string word; words >> word;)
        request.words.push_back(word);
    return request;
}

std::optional<SimFaults> ParseFaults(const std::vector<std::string>& words, std::string& error)
{
    SimFaults faults;
    for (const std::string& word : words) {
        const std::size_t equals = word.find('=');
        const std::string key = word.substr(0, equals);
        // Without an equals sign there is no value, and the word is refused even if its key is
        // known.
        const auto value = equals == std::string::npos ? std::nullopt : Number(word.substr(equals + 1));
        // A key given twice keeps its last value.
        if (!value || !SetFault(faults, key, *value)) {
            error = "bad fault " + word;
            return std::nullopt;
        }
    }
    return faults;
}
