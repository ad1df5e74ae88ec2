/*
 * Turns a recording into lines of text, in the order of its entries. RecordingLines writes the
 * header and the request first, then has a helper build the line for each command or device entry,
 * and closes with the number of commands. The helpers work only on what they are given, and no
 * state is kept between calls.
 */
#include "recording/RecordingText.h"

#include "recording/RecordingFormat.h"

#include <cstring>

namespace {

constexpr std::size_t kBytesShown = 16;

std::string Join(const std::vector<std::string>& words, const char* separator)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : separator) + word;
    return text;
}

// At most 16 bytes are shown: 20 bytes give 16 pairs and then " ...", while exactly 16 give no
// dots.
std::string Bytes(const std::vector<std::uint8_t>& bytes)
{
    const std::size_t shown = std::min(bytes.size(), kBytesShown);
    std::string text = HexText(std::span(bytes.data(), shown), " ");
    if (bytes.size() > shown)
        text += " ...";
    return text;
}

// Two codes have names here; 0x08, for one, gives "status 0x08".
std::string StatusText(std::uint8_t status)
{
    if (status == 0x00)
        return "GOOD";
    if (status == 0x02)
        return "CHECK CONDITION";
    return "status 0x" + HexText(std::span(&status, 1));
}

std::string CommandLine(const RecordedCommand& command)
{
    std::string line = "#" + std::to_string(command.index) + " " + command.node + "  " + HexText(command.cdb, " ") +
                       (command.dataIn ? "  in " : "  out ") + std::to_string(command.length) + "  " +
                       std::to_string(command.timeoutSeconds) + " s";
    // An empty list with a length above 0 means that the bytes were not kept, so their hash is
    // shown. A command of length 0 takes the other branch and has nothing after "sent:".
    if (!command.dataIn)
        line += command.sent.empty() && command.length > 0 ? "  sent sha256 " + command.sentSha256
                                                           : "  sent: " + Bytes(command.sent);
    // A failed transfer shows its errno alone; status, sense and reply are printed just for
    // completed ones.
    if (!command.completed) {
        line += "  -> failed: errno " + std::to_string(command.error) + " (" + std::strerror(command.error) + ")";
    } else {
        line += "  -> " + StatusText(command.status);
        // Zero residual, zero host status and empty sense are left out, which keeps the line of a
        // plain success short.
        if (command.residual)
            line += ", residual " + std::to_string(command.residual);
        if (command.hostStatus)
            line += ", host status " + std::to_string(command.hostStatus);
        if (!command.sense.empty())
            line += ", sense " + Bytes(command.sense);
        if (command.dataIn)
            line += "  reply: " + Bytes(command.reply);
    }
    return line + "  (" + std::to_string(command.milliseconds) + " ms)";
}

std::string DeviceLine(const char* what, const RecordedDevice& device)
{
    return std::string(what) + " " + device.vendorId + ":" + device.productId + " serial " +
           (device.serial.empty() ? "-" : device.serial) + " \"" + device.product + "\" at " + device.port +
           ", nodes " + Join(device.nodes, ",");
}

}  // namespace

std::vector<std::string> RecordingLines(const Recording& recording)
{
    std::vector<std::string> lines;
    const RecordingHeader& header = recording.header;
    lines.push_back("Recording (format version " + std::to_string(header.version) + ") by " + header.program +
                    ", started " + header.started);
    // The key is looked for first because operator[] on a const JSON object must not be given a
    // missing one. Arguments that are not strings are shown as JSON text.
    if (header.request.contains("arguments") && header.request["arguments"].is_array()) {
        std::vector<std::string> words;
        for (const auto& word : header.request["arguments"])
            words.push_back(word.is_string() ? word.get<std::string>() : word.dump());
        lines.push_back("Request: " + header.request.value("program", std::string("ovov")) + " " + Join(words, " "));
    }
    // The remaining request keys get a line each: strings without their JSON quotes, other values
    // as JSON on one line.
    for (const auto& [key, value] : header.request.items())
        if (key != "arguments" && key != "program")
            lines.push_back("  " + key + ": " + (value.is_string() ? value.get<std::string>() : value.dump()));
    std::size_t commands = 0;
    for (const RecordingEntry& entry : recording.entries) {
        switch (entry.kind) {
        case RecordingEntry::Kind::Command:
            lines.push_back(CommandLine(entry.command));
            ++commands;
            break;
        case RecordingEntry::Kind::Arrival: lines.push_back(DeviceLine("arrived:", entry.device)); break;
        case RecordingEntry::Kind::Removal: lines.push_back(DeviceLine("removed:", entry.device)); break;
        case RecordingEntry::Kind::OpenFailed:
            lines.push_back("open " + entry.node + " failed: errno " + std::to_string(entry.error) + " (" +
                            std::strerror(entry.error) + ")");
            break;
        case RecordingEntry::Kind::End:
            lines.push_back("ended: exit status " + std::to_string(entry.exitStatus) +
                            (entry.message.empty() ? "" : ", last message \"" + entry.message + "\""));
            break;
        }
    }
    // Counts command entries alone, so arrivals, removals, failed opens and the ending do not add
    // to it.
    lines.push_back(std::to_string(commands) + " commands" +
                    (recording.truncated ? "; the file ends early (the program stopped while recording)" : ""));
    return lines;
}
