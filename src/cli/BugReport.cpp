/*
 * Collects the pieces of a bug report as named texts in memory, tells the user what they are, and
 * packs them into one zip. RunBugReport sets the order: refuse an existing target, gather, list
 * parts and notes, ask about the recording, write. The holdsFirmware mark set in AddRecording
 * links these steps, because it triggers the question and also selects the parts erased when the
 * answer is no. Something that cannot be included becomes a note for the user and does not stop
 * the report.
 */
#include "cli/BugReport.h"

#include "boot/SystemErrorText.h"
#include "cli/CliRecording.h"
#include "cli/ExitCode.h"
#include "cli/LastRecording.h"
#include "cli/TerminalText.h"
#include "cli/ZipArchive.h"
#include "platform/DeviceRecordFile.h"
#include "platform/ReplacingFile.h"
#include "platform/SystemFacts.h"
#include "platform/linux/UserFolders.h"
#include "recording/RecordingFile.h"
#include "recording/RecordingFormat.h"
#include "recording/RecordingText.h"
#include "station/UtcTime.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

constexpr std::array kForms = {
    CommandForm{"[FILE.zip]", R"(a zip file for a bug report (default ovov-bug-report-TIME.zip): the
                            last recording made with --record and its trace, the version, the
                            kernel and USB facts that matter, the settings file; says what it
                            holds first, and asks before it takes the recording (--yes takes
                            it); no home folder, no other device's serial number
      --force               replace FILE when it exists
)"}};

// Works on its own copy of the text. With home "/home/u", "/home/u/a.bin" becomes "~/a.bin".
std::string WithoutHome(std::string text, const std::string& home)
{
    // An empty home must stop here as well: find would match it at each position, and the loop
    // would insert tildes without end.
    if (home.size() < 2)  // "/" alone is in every path
        return text;
    // After a replacement the tilde stands at `at`, so at + 1 is the first character not yet
    // looked at.
    for (std::size_t at = text.find(home); at != std::string::npos; at = text.find(home, at + 1))
        text.replace(at, home.size(), "~");
    return text;
}

// Walks arrays and objects recursively and rewrites their strings in place. Numbers, booleans and
// nulls stay as they are, and so do object keys, since the loop visits only the values.
void ScrubJson(nlohmann::json& value, const std::string& home)
{
    if (value.is_string())
        value = WithoutHome(value.get<std::string>(), home);
    else if (value.is_structured())
        for (auto& item : value)
            ScrubJson(item, home);
}

// Nothing is returned only when the file cannot be opened. An empty file gives an empty string:
// copying no characters sets the fail state of `content`, which is not consulted.
std::optional<std::string> ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The recording as JSON lines and as the lines `recording show` prints, the home folder taken out
// of what the user typed and was shown (file names); device data stays as recorded.
void AddRecording(BugReportContents& contents, const BugReportSources& sources)
{
    // For display only. The file is read through the original path, because opening a file does
    // not expand "~".
    const std::string shown = WithoutHome(sources.recording, sources.home);
    if (sources.recording.empty()) {
        contents.notes.emplace_back("No recording: none was made with --record on this account.");
        return;
    }
    std::string error;
    std::optional<Recording> recording = ReadRecordingFile(sources.recording, error);
    // An unreadable recording costs the report only its two parts. The reason goes into a note,
    // scrubbed too because an error text can name the path.
    if (!recording) {
        contents.notes.push_back("The last recording, " + shown +
                                 ", was left out: " + WithoutHome(error, sources.home));
        return;
    }
    // The parsed recording is changed before either text is built from it, so recording.jsonl and
    // trace.txt agree on what was replaced.
    ScrubJson(recording->header.request, sources.home);
    for (RecordingEntry& entry : recording->entries)
        entry.message = WithoutHome(entry.message, sources.home);
    // One line for the header, then one for each entry in recorded order.
    std::string lines = HeaderLine(recording->header) + "\n";
    for (const RecordingEntry& entry : recording->entries)
        lines += EntryLine(entry) + "\n";
    std::string trace;
    for (const std::string& line : RecordingLines(*recording))
        trace += line + "\n";
    // Both parts are marked as holding firmware, so a single answer keeps or drops them together.
    contents.parts.push_back({"recording.jsonl", "the last recording, " + shown, std::move(lines), true});
    contents.parts.push_back({"trace.txt", "its trace: every command and answer, readably", trace, true});
}

// Fixed text that goes in whichever other parts are present. The names listed here have to match
// those given in GatherBugReport and AddRecording.
const char* kReadme = R"(A bug report of Vedarer Ovov, made by `ovov bug-report`.

version.txt      ovov --version
system.txt       the system, its kernel, the modules and the udev rule a transmitter needs, and
                 the USB devices (serial numbers of transmitters only)
settings.ini     the device record the programs keep (vid and pid of the transmitter)
recording.jsonl  the last recording made with --record, when the user agreed: every command
                 and answer, with firmware bytes and the transmitter's serial number
                 (docs/recording-format.md); replay it with `ovov --replay recording.jsonl`
trace.txt        the same recording, readably (`ovov recording show`)

The home folder is written as "~".
)";

}  // namespace

// Parts are listed and zipped in the order they are added here. The first three are added
// unconditionally, so there is something to write even without settings or a recording.
BugReportContents GatherBugReport(const BugReportSources& sources)
{
    BugReportContents contents;
    contents.parts.push_back({"README.txt", "what the others are", kReadme, false});
    contents.parts.push_back({"version.txt", sources.version, sources.version + "\n", false});
    contents.parts.push_back({"system.txt", "the system, its kernel, modules, udev rule and USB devices",
                              WithoutHome(SystemFactsText(sources.systemRoot), sources.home), false});
    const std::string settingsShown = WithoutHome(sources.settings, sources.home);
    if (std::optional<std::string> settings = ReadText(sources.settings))
        contents.parts.push_back(
            {"settings.ini", "the settings file, " + settingsShown, WithoutHome(*settings, sources.home), false});
    else
        contents.notes.push_back("No settings file at " + settingsShown + ".");
    AddRecording(contents, sources);
    return contents;
}

int WriteBugReport(const std::string& path, const std::vector<BugReportPart>& parts)
{
    // The whole archive is built in memory before the target is touched, so a part that cannot be
    // added leaves `path` as it was. Add yields no error number, hence the fixed ENOMEM.
    ZipArchive zip;
    for (const BugReportPart& part : parts)
        if (!zip.Add(part.name, part.content))
            return ENOMEM;
    const std::vector<std::uint8_t> bytes = zip.Bytes();
    ReplacingFile file;
    if (const int error = file.Create(path); error != 0)
        return error;
    // The reason for a failure is read from errno, so no other call may come between the failing
    // one and this return.
    if (!file.Write(bytes) || !file.Commit(ReplacementMode(path)))
        return errno;
    return 0;
}

std::string DefaultBugReportName()
{
    std::string time = UtcTimeText(std::chrono::system_clock::now());
    // Only dashes and colons are removed; whatever else UtcTimeText gives stays in the name.
    std::erase_if(time, [](char c) { return c == '-' || c == ':'; });
    return "ovov-bug-report-" + time + ".zip";
}

bool AskToIncludeRecording(bool yes, bool terminal, std::istream& answers, std::ostream& out)
{
    // --yes is looked at first, so it also works in a script where no terminal is attached.
    if (yes)
        return true;
    if (!terminal) {
        out << "Left out: the recording and its trace (no one to ask; --yes takes them).\n";
        return false;
    }
    // The prompt ends without a newline, so it is flushed to be visible before getline waits.
    out << "The recording holds firmware bytes and the transmitter's serial number. Include it and its trace? [y/N] "
        << std::flush;
    std::string answer;
    std::getline(answers, answer);
    // The match is exact, so "Yes" counts as no. End of input leaves the answer empty, which is a
    // no as well.
    const bool included = answer == "y" || answer == "Y" || answer == "yes";
    if (!included)
        out << "Left out: the recording and its trace.\n";
    return included;
}

std::span<const CommandForm> BugReportForms()
{
    return kForms;
}

// Answering no to the question is not a failure: the report is still written, without the
// recording, and the exit status is kExitDone.
int RunBugReport(const CommandCall& call)
{
    const CliOptions& options = call.options;
    const std::string path = options.bugReportFile.empty() ? DefaultBugReportName() : options.bugReportFile;
    std::error_code error;
    // With an error code passed in, exists returns false instead of throwing when the path cannot
    // be examined, and the run goes on to the write.
    if (std::filesystem::exists(path, error) && !options.force) {
        std::fprintf(stderr, "ovov: %s exists: --force replaces it\n", TerminalText(path).c_str());
        return kExitRefused;
    }
    // The values fill BugReportSources in field order: version, recording, settings, systemRoot,
    // home. They are all strings, so a swapped pair would still compile.
    BugReportContents contents =
        GatherBugReport({kOvovVersion, LastRecording(), DefaultDeviceRecordPath(), "/", HomeFolder()});
    std::cout << TerminalText(path) << " will hold:\n";
    bool asks = false;
    for (const BugReportPart& part : contents.parts) {
        std::string name = part.name;
        // Pads short names to 16 columns: "recording.jsonl" has 15 characters and gets one space.
        // The max keeps a longer name from being cut.
        name.resize(std::max<std::size_t>(name.size(), 16), ' ');
        std::cout << "  " << name << " " << TerminalText(part.what)
                  << (part.holdsFirmware ? " (firmware bytes, serial number)" : "") << "\n";
        // Stays false when no recording was added, and then no question is asked.
        asks = asks || part.holdsFirmware;
    }
    for (const std::string& note : contents.notes)
        std::cout << TerminalText(note) << "\n";
    if (asks && !AskToIncludeRecording(options.yes, ::isatty(STDIN_FILENO) != 0, std::cin, std::cout))
        std::erase_if(contents.parts, [](const BugReportPart& part) { return part.holdsFirmware; });
    // Puts the list out before a possible error message on standard error.
    std::cout << std::flush;
    if (const int failed = WriteBugReport(path, contents.parts); failed != 0) {
        std::fprintf(stderr, "ovov: %s: cannot be written (%s); nothing was left there\n", TerminalText(path).c_str(),
                     SystemErrorText(failed).c_str());
        return kExitFailed;
    }
    std::cout << "Wrote " << TerminalText(path) << ".\n" << std::flush;
    return kExitDone;
}
