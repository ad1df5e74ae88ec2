/*
 * Carries a command line into a recording and back out for a replay, and prints recordings for
 * people. CliRecordingHeader stores the filtered words under "arguments", the key
 * RecordedCommandLine looks up, so both must keep using the same name and layout.
 */
#include "cli/CliRecording.h"

#include "cli/ExitCode.h"
#include "cli/TerminalText.h"
#include "recording/RecordingFile.h"
#include "recording/RecordingText.h"

#include <cstdio>

namespace {

// Drops `name VALUE` and `name=VALUE` for each value option named, and each flag named.
std::vector<std::string> Without(const std::vector<std::string>& arguments, const std::vector<std::string>& options,
                                 const std::vector<std::string>& flags)
{
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        bool dropped = false;
        for (const std::string& option : options) {
            // `word` still refers to the option after ++i, so the remaining comparisons do not see
            // its value. If the option is the last argument, i passes the end and the outer loop
            // stops. The "=" in the second test keeps "--record-dir=x" from matching "--record".
            if (word == option) {
                ++i;  // its value
                dropped = true;
            } else if (word.rfind(option + "=", 0) == 0) {
                dropped = true;
            }
        }
        for (const std::string& flag : flags)
            dropped = dropped || word == flag;
        if (!dropped)
            kept.push_back(word);
    }
    return kept;
}

}  // namespace

std::vector<std::string> WithoutRecordingOptions(const std::vector<std::string>& arguments)
{
    return Without(arguments, {"--record", "--replay"}, {"--virtual-time"});
}

RecordingHeader CliRecordingHeader(const char* program, const std::vector<std::string>& arguments)
{
    RecordingHeader header;
    header.program = program;
    header.request = {{"program", "ovov"}, {"arguments", WithoutRecordingOptions(arguments)}};
    return header;
}

std::optional<std::vector<std::string>>
RecordedCommandLine(const std::string& path, const std::vector<std::string>& arguments, std::string& error)
{
    const std::optional<Recording> recording = ReadRecordingFile(path, error);
    if (!recording)
        return std::nullopt;
    const nlohmann::json& request = recording->header.request;
    // The request comes from a file, so its shape is checked before use; list items that are not
    // strings are skipped below.
    if (!request.contains("arguments") || !request["arguments"].is_array()) {
        error = "the recording names no command to replay: give one";
        return std::nullopt;
    }
    std::vector<std::string> recorded;
    for (const auto& word : request["arguments"])
        if (word.is_string())
            recorded.push_back(word.get<std::string>());
    // Recorded "upgrade --wait 5 a.bin" with "--replay r.jsonl" given now becomes "upgrade a.bin
    // --replay r.jsonl".
    std::vector<std::string> line = Without(WithoutRecordingOptions(recorded), {"--device", "--wait"}, {"--simulate"});
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

int ShowRecording(const std::string& path)
{
    std::string error;
    const std::optional<Recording> recording = ReadRecordingFile(path, error);
    // A recording that cannot be read counts as a bad input file, hence the usage status.
    if (!recording) {
        std::fprintf(stderr, "ovov: %s: %s\n", TerminalText(path).c_str(), TerminalText(error).c_str());
        return kExitUsage;
    }
    for (const std::string& line : RecordingLines(*recording))
        std::printf("%s\n", TerminalText(line).c_str());
    return kExitDone;
}
