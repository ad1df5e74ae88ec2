// What the transmitter says of itself, as the tools read and show it: the identity record (name,
// product prefix, version) and the version rule of image names, and the texts a USB device
// chooses (its serial number) as `ovov list` shows them on a terminal and as JSON. Checked on
// every input: the record's fields are exactly its bytes as the rules say (an independent reading);
// a name written into a record reads back as written and leaves the other bytes alone; whatever
// text the device holds, what reaches a terminal has no control character and can be read back to
// exactly that text, and every JSON line is plain ASCII that parses.

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/CliRunner.h"
#include "cli/ConsoleObserver.h"
#include "cli/JsonText.h"
#include "cli/TerminalText.h"
#include "cli/Utf8.h"
#include "fuzz/support/Property.h"
#include "ops/FirmwareIdRecord.h"
#include "session/TargetSession.h"
#include "session/VirtualClock.h"
#include "sim/SimulatedPlatform.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class NullTrace final : public TraceSink {
public:
    void Write(std::string_view) override {}
};

// The version rule, read apart from the product's: characters 13 to 15 as signed bytes less '0',
// weighted 100, 10, 1; a missing character counts as '0'.
std::uint32_t ExpectedVersion(std::string_view text)
{
    std::int32_t version = 0;
    for (std::size_t i = 13; i < 16; ++i) {
        const int c = i < text.size() ? static_cast<signed char>(text[i]) : '0';
        version = version * 10 + (c - '0');
    }
    return static_cast<std::uint32_t>(version);
}

void CheckRecord(FuzzedDataProvider& input)
{
    FirmwareIdRecord record;
    const std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(FirmwareIdRecord::kLength);
    std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
    const std::string_view raw(reinterpret_cast<const char*>(record.bytes.data()), record.bytes.size());
    const std::string_view name = raw.substr(16);

    Require(record.HasProductPrefix() == name.starts_with("TX_Zarn"), "the product prefix is bytes 16 to 22");
    Require(record.Version() == ExpectedVersion(name.substr(0, 16)), "the record's version is its bytes 29 to 31");
    Require(record.Name() == std::string(name.substr(0, name.find('\0'))), "the record's name ends at its zero byte");
    const std::string shown = ShownName(record.bytes);
    Require(shown == std::string(name.substr(0, std::min(name.find('\0'), std::size_t{17}))),
            "the version label shows at most 17 bytes of the name");
    // A record shorter than a name: never read past its end.
    const std::size_t cut = input.ConsumeIntegralInRange<std::size_t>(0, FirmwareIdRecord::kLength);
    const std::string partial = ShownName(std::span(record.bytes).first(cut));
    Require(partial.size() <= 17 && shown.starts_with(partial), "a short record shows a part of the name");

    const std::string text = input.ConsumeRandomLengthString(300);
    FirmwareIdRecord written = record;
    const bool fits = text.size() <= FirmwareIdRecord::kMaxNameLength;
    Require(written.SetName(text) == fits && IdTextRefusal(text).empty() == fits,
            "a name that does not fit is refused, never cut");
    if (!fits) {
        Require(written.bytes == record.bytes, "a refused name changes nothing");
    } else {
        const std::size_t length = text.size();
        Require(written.Name() == text.substr(0, std::min(length, text.find('\0'))), "a name written reads back");
        Require(std::equal(record.bytes.begin(), record.bytes.begin() + 16, written.bytes.begin()) &&
                    std::equal(record.bytes.begin() + 17 + static_cast<std::ptrdiff_t>(length), record.bytes.end(),
                               written.bytes.begin() + 17 + static_cast<std::ptrdiff_t>(length)),
                "writing a name keeps the record's other bytes");
    }

    Require(VersionNumber(text) == ExpectedVersion(text), "the version rule of a name");
    if (FollowsImageNamingRule(text))
        Require(text.starts_with(kImageNamePrefix) && VersionNumber(text) <= 999,
                "a name that follows the naming rule has three version digits");
}

// Whether the text holds nothing a terminal acts on: well-formed UTF-8 without control characters
// but the line feeds that end lines.
bool SafeForTerminal(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = DecodeUtf8(text.substr(at));
        if (c.length == 0 || (IsControl(c.code) && c.code != '\n'))
            return false;
        at += c.length;
    }
    return true;
}

// TerminalText undone: \\ and \xNN back to their bytes.
std::string Unescaped(std::string_view shown)
{
    std::string text;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        if (shown[at] == '\\' && at + 1 < shown.size() && shown[at + 1] == '\\') {
            text += '\\';
            ++at;
        } else if (shown[at] == '\\' && at + 3 < shown.size() && shown[at + 1] == 'x') {
            text += static_cast<char>(std::strtol(std::string(shown.substr(at + 2, 2)).c_str(), nullptr, 16));
            at += 3;
        } else {
            text += shown[at];
        }
    }
    return text;
}

void CheckShownText(const std::string& text)
{
    const std::string shown = TerminalText(text);
    Require(SafeForTerminal(shown) && shown.find('\n') == std::string::npos,
            "a device's text shown on a terminal steers nothing", shown);
    Require(Unescaped(shown) == text, "a device's text shown on a terminal reads back as that text");
    const std::string line = JsonLine(JsonObject{{"serial", text}});
    Require(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; }),
            "a JSON line is plain ASCII on one line", line);
    const auto parsed = nlohmann::json::parse(line, nullptr, false);
    Require(parsed.is_object() && parsed["serial"].is_string(), "a JSON line parses", line);
    if (SafeForTerminal(text) ||
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        Require(parsed["serial"].get<std::string>() == text, "a JSON line keeps a well-formed text as it is", line);
}

std::string Drain(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    std::fclose(file);
    return text;
}

// `ovov list` (and `ovov --json list`) with a transmitter whose USB serial number is the fuzzer's.
void CheckList(FuzzedDataProvider& input)
{
    const bool json = input.ConsumeBool();
    SimulatedPlatform::OtherDevice device;
    device.vendorId = "0416";
    device.productId = "b190";
    device.serial = input.ConsumeRandomLengthString(64);
    device.product = input.ConsumeRandomLengthString(32);
    device.nodes = {"/dev/sg7"};

    VirtualClock clock;
    auto transmitter = std::make_shared<SimulatedTransmitter>(clock);
    transmitter->Unplug();
    SimulatedPlatform platform(transmitter);
    platform.AddOtherDevice(device);

    Console::Streams streams;
    streams.out = std::tmpfile();
    streams.err = std::tmpfile();
    streams.in = nullptr;
    Require(streams.out && streams.err, "temporary files can be made");
    CliOptions options;
    options.command = "list";
    options.json = json;
    NullTrace trace;
    {
        CliOutput output(streams, json, false);
        ConsoleObserver observer(output.Events(), output.People(), false);
        TargetSession session(observer, trace, clock);
        observer.AttachSession(&session);
        CliRunner runner(options, platform, session, observer, output);
        runner.Run();
    }
    const std::string out = Drain(streams.out);
    const std::string err = Drain(streams.err);
    Require(SafeForTerminal(out) && SafeForTerminal(err), "what ovov list shows steers no terminal", out + err);
    if (json) {
        for (std::size_t at = 0; at < out.size();) {
            const std::size_t end = out.find('\n', at);
            const std::string line = out.substr(at, end - at);
            Require(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; }) &&
                        nlohmann::json::parse(line, nullptr, false).is_object(),
                    "every JSON line of ovov list is plain ASCII and parses", line);
            at = end == std::string::npos ? out.size() : end + 1;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0: CheckRecord(input); break;
    case 1: CheckShownText(input.ConsumeRandomLengthString(200)); break;
    default: CheckList(input); break;
    }
    return 0;
}
