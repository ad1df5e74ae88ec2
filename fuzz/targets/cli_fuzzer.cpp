// ovov's command line: the argument parser on any argument vector, and the texts it turns into
// numbers (byte counts, hexadecimal fields, serial numbers, unit counts, the dump size). Checked on
// every input: the parser answers every vector with options or an error, never an exception, and
// what it accepts names a command (or asks for help or the version); each number is exactly what
// an independent reading of its documented form gives, and a serial number's text reads back as
// the same number.

#include "cli/ByteCount.h"
#include "cli/CliOptions.h"
#include "cli/StationOptions.h"
#include "fuzz/support/Property.h"
#include "ops/FlashDump.h"
#include "ops/ParseHex.h"
#include "station/StationState.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <optional>

namespace {

constexpr std::array kCommands = {"list", "info", "upgrade", "sram", "dump", "read-id", "write-id", "station"};

// Returns -1 for a character that is no digit of the base: 'a' is 10 in base 16 but -1 in base 10.
int Digit(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

// Digits of one base and nothing else, at most `limit` as a value; nothing otherwise.
std::optional<std::uint64_t> Number(std::string_view digits, int base, std::uint64_t limit)
{
    // An empty text is not zero; callers rely on this to refuse a bare prefix or a bare unit.
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        const int digit = Digit(c, base);
        // Tests for overflow before multiplying. With limit 255 and base 10, after 25 the digit 5
        // passes, as (255 - 5) / 10 is 25, but 6 fails, as 249 / 10 is 24. The limit must be at
        // least base - 1, or the subtraction would wrap.
        if (digit < 0 || value > (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base))
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    return value;
}

// True for a bare "0x" as well; what is left after the prefix is then empty and Number refuses it.
bool HasHexPrefix(std::string_view text)
{
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Decimal or 0x-prefixed hexadecimal with an optional K or M: "64K" is 65536 and "0x10M" is
// 16777216. Neither letter is a hexadecimal digit, so the suffix cannot be mistaken for part of
// the number.
std::optional<std::int64_t> ExpectedByteCount(std::string_view text)
{
    std::uint64_t unit = 1;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'k'))
        unit = 1024;
    else if (!text.empty() && (text.back() == 'M' || text.back() == 'm'))
        unit = 1024 * 1024;
    if (unit != 1)
        text.remove_suffix(1);
    const bool hex = HasHexPrefix(text);
    // Dividing the limit by the unit keeps the product below within a signed 64-bit value.
    const auto count = Number(hex ? text.substr(2) : text, hex ? 16 : 10,
                              static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / unit);
    if (!count)
        return std::nullopt;
    return static_cast<std::int64_t>(*count * unit);
}

std::optional<std::uint32_t> ExpectedHex(std::string_view text)
{
    if (HasHexPrefix(text))
        text.remove_prefix(2);
    // Digits are counted, not the value: "000000001" has nine and is refused although it means 1.
    if (text.size() > 8)
        return std::nullopt;
    const auto value = Number(text, 16, 0xFFFFFFFF);
    return value ? std::optional(static_cast<std::uint32_t>(*value)) : std::nullopt;
}

std::optional<std::uint64_t> ExpectedSerial(std::string_view text)
{
    // A bare "0x" keeps its prefix here and is refused at the 'x'.
    if (text.size() > 2 && HasHexPrefix(text))
        text.remove_prefix(2);
    // Nine hexadecimal digits reach at most 0xFFFFFFFFF, so the 64-bit limit passed to Number is
    // never met.
    if (text.size() > 9)
        return std::nullopt;
    return Number(text, 16, std::numeric_limits<std::uint64_t>::max());
}

// Reads a leading number and ignores what follows it: " +12abc" gives 12. Leading white space and
// one sign are allowed, while "-5", "0" and "abc" give nothing.
std::optional<std::int32_t> ExpectedDumpSize(std::string_view text)
{
    std::size_t at = 0;
    // isspace is undefined for negative values, which a plain char above 0x7F may have, hence the
    // cast.
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    std::size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    // Leading zeros add nothing: only the value counts.
    std::string_view digits = text.substr(at, end - at);
    // One digit is kept, so "000" becomes "0" and is refused below as zero, not as an empty text.
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    // 2147483647 is the largest size accepted; one more gives nothing.
    const auto small = Number(digits, 10, std::numeric_limits<std::int32_t>::max());
    if (negative || !small || *small == 0)
        return std::nullopt;
    return static_cast<std::int32_t>(*small);
}

// Feeds one text to every number parser. Most texts are invalid for some of them, and refusing
// must match the expected reading just as accepting does.
void CheckNumbers(const std::string& text)
{
    Require(ParseByteCount(text) == ExpectedByteCount(text), "a byte count is what its text says", text);
    Require(ParseHex(text) == ExpectedHex(text), "a hexadecimal field is what its text says", text);
    const auto serial = ParseSerialText(text);
    Require(serial == ExpectedSerial(text), "a serial number is what its text says", text);
    // Numbers are compared, not texts, since the input may carry a prefix or leading zeros that
    // the written form need not repeat.
    if (serial)
        Require(ParseSerialText(SerialText(*serial)) == serial, "a serial number's text reads back", text);
    Require(ParseDumpSize(text) == ExpectedDumpSize(text), "a dump size is what its text says", text);
    const auto units = Number(text, 10, std::numeric_limits<std::size_t>::max());
    const std::optional<std::size_t> taken = UnitCount(text);
    // Only plain decimal digits with a value above zero may be taken: "12" must give 12, while
    // "0", "+3" and an empty text must give nothing.
    Require(taken.has_value() == (units && *units > 0) && (!taken || *taken == *units),
            "--max is a whole number of units", text);
}

std::string Argument(FuzzedDataProvider& input)
{
    static const char* const kWords[] = {"list",
                                         "info",
                                         "upgrade",
                                         "sram",
                                         "dump",
                                         "read-id",
                                         "write-id",
                                         "station",
                                         "--device",
                                         "--wait",
                                         "--yes",
                                         "--json",
                                         "--trace",
                                         "--quiet",
                                         "--simulate",
                                         "--help",
                                         "--version",
                                         "--loader",
                                         "--no-code",
                                         "--data",
                                         "--data-address",
                                         "--serial",
                                         "--serial-offset",
                                         "--no-check-id",
                                         "--id-text",
                                         "--image",
                                         "--size",
                                         "--force",
                                         "--state",
                                         "--log",
                                         "--max",
                                         "--serial-rewind",
                                         "--db",
                                         "--batch",
                                         "--csv",
                                         "--simulate-units",
                                         "report",
                                         "--",
                                         "-",
                                         "-y",
                                         "-q",
                                         "-h",
                                         "-V",
                                         "-yq",
                                         "--wait=5",
                                         "--size=64K",
                                         "--x",
                                         "="};
    // Known words let an input get past the first look at the command, which random bytes would
    // seldom do; the other branch supplies unknown words and odd values of up to 24 bytes.
    if (input.ConsumeBool())
        return input.PickValueInArray(kWords);
    return input.ConsumeRandomLengthString(24);
}

void CheckCommandLine(FuzzedDataProvider& input)
{
    // Zero arguments is a valid draw, so the empty command line is tried too.
    std::vector<std::string> arguments(input.ConsumeIntegralInRange<std::size_t>(0, 10));
    for (std::string& argument : arguments)
        argument = Argument(input);
    CliParse parse;
    // An exception is turned into a broken property that shows its message. Require does not
    // return when given false, so the checks below never see an unset parse.
    try {
        parse = ParseCommandLine(arguments);
    } catch (const std::exception& error) {
        Require(false, "the command line parser throws nothing", error.what());
    }
    const CliOptions& options = parse.options;
    // A refused line, or one asking for help or the version, promises nothing about the other
    // options, so the checks end here.
    if (!parse.error.empty() || options.help || options.version)
        return;
    Require(std::find(kCommands.begin(), kCommands.end(), options.command) != kCommands.end(),
            "an accepted command line names a command", options.command);
    Require(options.waitSeconds >= 0, "--wait is never negative");
    // The size is only required to be present at this point; its text is judged separately, by
    // ParseDumpSize in CheckNumbers.
    if (options.command == "dump")
        Require(!options.dumpFile.empty() && !options.dumpSize.empty(), "a dump has its file and size");
    // Both are given or neither is; one alone must have been reported as an error.
    Require(options.dataFile.has_value() == options.dataAddress.has_value(), "--data and --data-address go together");
}

}  // namespace

// FuzzedDataProvider takes the bool from the end of the input and the text from its front. A seed
// of "64K" followed by a byte 0x01 therefore checks the text "64K" as a number, while an empty
// input gives false and parses a command line without arguments.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool())
        CheckNumbers(input.ConsumeRemainingBytesAsString());
    else
        CheckCommandLine(input);
    return 0;
}
