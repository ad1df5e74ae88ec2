/*
 * Converts between the entries of a recording and their text, one JSON object to a line, with byte
 * strings as hex or Base64. Writing builds a flat object whose members depend on the entry's kind;
 * reading picks the kind from "type" and takes the members that belong to it. The helpers that
 * read devices and commands throw on bad input, and the two public line parsers catch this and
 * return nothing with `error` set. Member names and kind names appear once on the writing side and
 * once on the reading side, so both must change together.
 */
#include "recording/RecordingFormat.h"

#include <stdexcept>

using nlohmann::json;

namespace {

// A character's position is its 6-bit value: Base64Text() indexes the table, FromBase64() searches
// it.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// These names are part of the file format: ParseEntryLine() compares against the same strings. The
// "?" is reached only by a value outside the enumeration, and the parser refuses it.
const char* KindName(RecordingEntry::Kind kind)
{
    switch (kind) {
    case RecordingEntry::Kind::Command: return "command";
    case RecordingEntry::Kind::Arrival: return "arrival";
    case RecordingEntry::Kind::Removal: return "removal";
    case RecordingEntry::Kind::OpenFailed: return "open-failed";
    case RecordingEntry::Kind::End: return "end";
    }
    return "?";
}

// The JSON library makes an object of this list only because each element is a pair that starts
// with a string; otherwise it would become an array.
json DeviceJson(const RecordedDevice& device)
{
    return {{"port", device.port},     {"instance", device.instanceId}, {"vid", device.vendorId},
            {"pid", device.productId}, {"serial", device.serial},       {"product", device.product},
            {"nodes", device.nodes}};
}

json CommandJson(const RecordedCommand& command)
{
    json line = {{"index", command.index},      {"node", command.node},
                 {"cdb", HexText(command.cdb)}, {"dir", command.dataIn ? "in" : "out"},
                 {"length", command.length},    {"timeout", command.timeoutSeconds}};
    // Data sent always leaves its hash. The bytes follow for a length up to 4096, so a zero-length
    // send still gets an empty "sent", while a longer one has no such member.
    if (!command.dataIn) {
        line["sentSha256"] = command.sentSha256;
        if (command.length <= kSentInFullUpTo)
            line["sent"] = Base64Text(command.sent);
    }
    line["completed"] = command.completed;
    // A command has either an errno or the device's answer, never both. CommandOf() uses
    // "completed" to decide which to expect.
    if (!command.completed) {
        line["errno"] = command.error;
    } else {
        line["status"] = command.status;
        line["sense"] = HexText(command.sense);
        line["residual"] = command.residual;
        line["host"] = command.hostStatus;
        if (command.dataIn)
            line["reply"] = Base64Text(command.reply);
    }
    line["ms"] = command.milliseconds;
    return line;
}

// The JSON library throws on a missing member or a wrong type: one place turns that into a refusal.
std::vector<std::uint8_t> Bytes(const std::optional<std::vector<std::uint8_t>>& bytes, const char* what)
{
    // Turns a decoder's empty result into an exception that names the member, such as "bad cdb",
    // which ParseEntryLine() passes on as its error.
    if (!bytes)
        throw std::invalid_argument(std::string("bad ") + what);
    return *bytes;
}

// The port, the instance and the nodes are required; the descriptive texts become empty when they
// are missing. A member of the wrong type throws in either case.
RecordedDevice DeviceOf(const json& line)
{
    RecordedDevice device;
    device.port = line.at("port").get<std::string>();
    device.instanceId = line.at("instance").get<std::string>();
    device.vendorId = line.value("vid", "");
    device.productId = line.value("pid", "");
    device.serial = line.value("serial", "");
    device.product = line.value("product", "");
    device.nodes = line.at("nodes").get<std::vector<std::string>>();
    return device;
}

// Rebuilds a command and checks that its parts agree, so that users of the result can rely on the
// sizes. A violation throws, which makes ParseEntryLine() refuse the whole line.
RecordedCommand CommandOf(const json& line)
{
    RecordedCommand command;
    command.index = line.at("index").get<std::size_t>();
    command.node = line.value("node", "");
    const std::vector<std::uint8_t> cdb = Bytes(FromHex(line.at("cdb").get<std::string>()), "cdb");
    // Checked before the copy, because the target is a fixed array of 10 bytes and a longer text
    // would write past it.
    if (cdb.size() != command.cdb.size())
        throw std::invalid_argument("cdb is not 10 bytes");
    std::copy(cdb.begin(), cdb.end(), command.cdb.begin());
    const std::string direction = line.at("dir").get<std::string>();
    if (direction != "in" && direction != "out")
        throw std::invalid_argument("dir is neither in nor out");
    command.dataIn = direction == "in";
    command.length = line.at("length").get<std::uint32_t>();
    command.timeoutSeconds = line.value("timeout", 0u);
    if (!command.dataIn) {
        command.sentSha256 = line.at("sentSha256").get<std::string>();
        // Absent for data over the size limit; `sent` then stays empty and the length and hash
        // describe what went out.
        if (line.contains("sent"))
            command.sent = Bytes(FromBase64(line.at("sent").get<std::string>()), "sent");
    }
    command.completed = line.at("completed").get<bool>();
    if (!command.completed) {
        command.error = line.at("errno").get<int>();
    } else {
        // The type of the default decides the type that value() returns, hence the explicit
        // std::uint8_t and std::uint16_t zeros.
        command.status = line.value("status", std::uint8_t{0});
        command.sense = Bytes(FromHex(line.value("sense", "")), "sense");
        command.residual = line.value("residual", 0u);
        command.hostStatus = line.value("host", std::uint16_t{0});
        // With a length of 512 and a residual of 500, this must decode to exactly 12 bytes to pass
        // the check below. A command that did not complete keeps a residual of 0 and an empty
        // reply.
        if (command.dataIn)
            command.reply = Bytes(FromBase64(line.at("reply").get<std::string>()), "reply");
    }
    // What the replay hands over must be what the residual says arrived, and fit the caller's buffer.
    if (command.residual > command.length ||
        (command.completed && command.dataIn && command.reply.size() + command.residual != command.length))
        throw std::invalid_argument("reply does not fit the command's length and residual");
    if (command.sense.size() > 24)
        throw std::invalid_argument("sense longer than 24 bytes");
    command.milliseconds = line.value("ms", std::int64_t{0});
    return command;
}

}  // namespace

// Writes two lower-case digits per byte, high half first: the bytes 10 and 255 become "0aff". The
// separator goes between bytes only, not at the ends. FromHex() accepts no separators, so text
// meant to be read back has to be written with an empty one.
std::string HexText(std::span<const std::uint8_t> bytes, const char* separator)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += separator;
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

// Accepts digits of either case. Empty text gives an empty vector, which differs from the nullopt
// returned for bad text.
std::optional<std::vector<std::uint8_t>> FromHex(const std::string& text)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // An even length also guarantees that text[i + 1] exists in the loop.
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "1f" this is 1 << 4 | 15, which is 31; the shift binds tighter than the or.
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

std::string Base64Text(std::span<const std::uint8_t> bytes)
{
    std::string text;
    // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // Packs up to three bytes into 24 bits, with zeros for those past the end. The bytes 1 and
        // 2 give 0x010200, split into the values 0, 16, 8 and a filler: "AQI=".
        const std::uint32_t group = std::uint32_t(bytes[i]) << 16 | (left > 1 ? std::uint32_t(bytes[i + 1]) << 8 : 0) |
                                    (left > 2 ? bytes[i + 2] : 0);
        text += kBase64[group >> 18 & 63];
        text += kBase64[group >> 12 & 63];
        text += left > 1 ? kBase64[group >> 6 & 63] : '=';
        text += left > 2 ? kBase64[group & 63] : '=';
    }
    return text;
}

// Strict inverse of Base64Text(): whitespace, missing padding and characters outside the alphabet
// are refused, while empty text gives an empty vector.
std::optional<std::vector<std::uint8_t>> FromBase64(const std::string& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    auto value = [](char c) -> int {
        // Stops at 64 so that the terminating null of the table is not matched.
        for (int i = 0; i < 64; ++i)
            if (kBase64[i] == c)
                return i;
        return -1;
    };
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding counts only in the last group; a '=' anywhere else fails the lookup. "AB=C"
        // counts as one padding character, yet is refused, because only the fourth place is then
        // exempt from the lookup.
        const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        std::uint32_t group = 0;
        for (int k = 0; k < 4; ++k) {
            const int v = k >= 4 - padding ? 0 : value(text[i + k]);
            if (v < 0)
                return std::nullopt;
            group = group << 6 | static_cast<std::uint32_t>(v);
        }
        // The first byte is always present, the others only as far as padding allows: "AQI=" has
        // one padding character and yields the bytes 1 and 2.
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2)
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1)
            bytes.push_back(static_cast<std::uint8_t>(group));
    }
    return bytes;
}

// dump() without an indent stays on one line and escapes line feeds inside strings, which the
// line-by-line reader depends on. The size limit is written for information; ParseHeaderLine()
// does not read it.
std::string HeaderLine(const RecordingHeader& header)
{
    return json{{"format", kRecordingFormatName}, {"version", header.version},         {"program", header.program},
                {"started", header.started},      {"sentInFullUpTo", kSentInFullUpTo}, {"request", header.request}}
        .dump();
}

// update() merges the members into the object that holds "type", so a member added to a device or
// command must not use that name.
std::string EntryLine(const RecordingEntry& entry)
{
    json line = {{"type", KindName(entry.kind)}};
    switch (entry.kind) {
    case RecordingEntry::Kind::Command: line.update(CommandJson(entry.command)); break;
    case RecordingEntry::Kind::Arrival:
    case RecordingEntry::Kind::Removal:
        line.update(DeviceJson(entry.device));
        line["scan"] = entry.scan;
        break;
    case RecordingEntry::Kind::OpenFailed:
        line["node"] = entry.node;
        line["errno"] = entry.error;
        line["scan"] = entry.scan;
        break;
    case RecordingEntry::Kind::End:
        line["exit"] = entry.exitStatus;
        line["message"] = entry.message;
        break;
    }
    // Device text that is no valid UTF-8 is kept readable rather than refused.
    return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The format name is compared before the version, so some other JSON file is reported as foreign
// rather than as a wrong version. Older and newer versions are refused alike.
std::optional<RecordingHeader> ParseHeaderLine(const std::string& line, std::string& error)
{
    try {
        const json parsed = json::parse(line);
        if (parsed.value("format", "") != kRecordingFormatName) {
            error = "not a recording of this program";
            return std::nullopt;
        }
        RecordingHeader header;
        header.version = parsed.at("version").get<int>();
        if (header.version != kRecordingVersion) {
            error = "recording format version " + std::to_string(header.version) + ", this program reads version " +
                    std::to_string(kRecordingVersion);
            return std::nullopt;
        }
        header.program = parsed.value("program", "");
        header.started = parsed.value("started", "");
        header.request = parsed.value("request", json::object());
        return header;
    } catch (const std::exception& failure) {
        error = std::string("header: ") + failure.what();
        return std::nullopt;
    }
}

// Members it does not know are ignored, but an unknown type is an error. The message carries no
// line number; ParseRecording() puts that in front.
std::optional<RecordingEntry> ParseEntryLine(const std::string& line, std::string& error)
{
    try {
        const json parsed = json::parse(line);
        const std::string type = parsed.at("type").get<std::string>();
        RecordingEntry entry;
        if (type == "command") {
            entry.kind = RecordingEntry::Kind::Command;
            entry.command = CommandOf(parsed);
        } else if (type == "arrival" || type == "removal") {
            entry.kind = type == "arrival" ? RecordingEntry::Kind::Arrival : RecordingEntry::Kind::Removal;
            entry.device = DeviceOf(parsed);
            // A line without a scan number reads as 0, the same as a change seen before any scan.
            entry.scan = parsed.value("scan", std::size_t{0});
        } else if (type == "open-failed") {
            entry.kind = RecordingEntry::Kind::OpenFailed;
            entry.node = parsed.at("node").get<std::string>();
            entry.error = parsed.at("errno").get<int>();
            entry.scan = parsed.value("scan", std::size_t{0});
        } else if (type == "end") {
            entry.kind = RecordingEntry::Kind::End;
            entry.exitStatus = parsed.at("exit").get<int>();
            entry.message = parsed.value("message", "");
        } else {
            error = "unknown entry type " + type;
            return std::nullopt;
        }
        return entry;
    } catch (const std::exception& failure) {
        error = failure.what();
        return std::nullopt;
    }
}
