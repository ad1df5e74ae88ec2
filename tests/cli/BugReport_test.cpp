// ovov bug-report: what the zip holds (no home folder, no other device's serial number), the
// question before the recording goes in, the refusals, and a target that cannot be written.
#include "cli/BugReport.h"
#include "recording/RecordingFile.h"
#include "recording/RecordingFormat.h"
#include "sim/SampleFiles.h"
#include "tests/cli/RunProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Missing parent folders are made first, and an existing file is replaced. The stream is a
// temporary, so the text is flushed and the file closed before the next statement runs.
void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the built program with `folder` as its working folder, so the tests can name files such as
// report.zip relative to it.
ProcessResult Ovov(const fs::path& folder, const std::vector<std::string>& args)
{
    return RunProcess(OVOV_BINARY, args, folder.string());
}

// The archive is read by the system's unzip rather than by the project's own code, so a zip only
// its writer understands would fail.
ProcessResult Unzip(const fs::path& folder, const std::vector<std::string>& args)
{
    return RunProcess("/usr/bin/unzip", args, folder.string());
}

// A sysfs of two USB devices: a transmitter with its sg node, and a memory stick whose serial
// number must stay on this computer.
fs::path FakeSystem(const fs::path& root)
{
    const fs::path transmitter = root / "sys/devices/pci0000:00/usb1/1-1";
    const fs::path stick = root / "sys/devices/pci0000:00/usb1/1-2";
    // Each attribute ends in a line break, as the kernel writes them. The test later looks for
    // "0416:b190" in one piece, so the reader has to trim the vendor value before joining it.
    const auto device = [](const fs::path& at, const char* vid, const char* pid, const char* serial) {
        WriteText(at / "idVendor", std::string(vid) + "\n");
        WriteText(at / "idProduct", std::string(pid) + "\n");
        WriteText(at / "serial", std::string(serial) + "\n");
        WriteText(at / "product", "Device\n");
        WriteText(at / "speed", "480\n");
    };
    device(transmitter, "0416", "b190", "TXSERIAL0001");
    device(stick, "0781", "5581", "STICKSERIAL9");
    // The sg2 folder lies beneath the transmitter's own USB folder. That nesting is what ties
    // /dev/sg2 to device 1-1; the stick gets no such folder.
    fs::create_directories(transmitter / "1-1:1.0/host3/target3:0:0/3:0:0:0/scsi_generic/sg2");
    fs::create_directories(root / "sys/bus/usb/devices");
    fs::create_directories(root / "sys/class/scsi_generic");
    // As in a real sysfs, the entries under bus and class are links into sys/devices, so the port
    // name "1-1" comes from the link and the attributes from its target.
    fs::create_directory_symlink(transmitter, root / "sys/bus/usb/devices/1-1");
    fs::create_directory_symlink(stick, root / "sys/bus/usb/devices/1-2");
    fs::create_directory_symlink(transmitter / "1-1:1.0/host3/target3:0:0/3:0:0:0/scsi_generic/sg2",
                                 root / "sys/class/scsi_generic/sg2");
    // A plain empty file takes the place of the device node. The chmod after it sets the mode
    // whatever the umask is, because the test expects exactly "mode 660".
    WriteText(root / "dev/sg2", "");
    ::chmod((root / "dev/sg2").c_str(), 0660);
    return root;
}

// A recording whose command line and last message name files in the home folder.
void WriteRecording(const fs::path& path, const std::string& home)
{
    RecordingHeader header;
    header.program = "ovov (Vedarer Ovov) test";
    header.started = "2026-01-01T00:00:00Z";
    // The path is the second argument, which the test reads back as arguments[1] after the home
    // folder has been replaced.
    header.request = {{"program", "ovov"}, {"arguments", {"upgrade", home + "/fw/TX_Zarn_Can_V1010.bin"}}};
    RecordingEntry arrival;
    arrival.kind = RecordingEntry::Kind::Arrival;
    // The serial number stands here twice, inside the USB instance text and in its own field. It
    // belongs to the transmitter, so unlike the stick's it may stay in the report.
    arrival.device = {"/sys/devices/pci0000:00/usb1/1-1",
                      "USB\\VID_0416&PID_B190\\TXSERIAL0001",
                      "0416",
                      "b190",
                      "TXSERIAL0001",
                      "Device",
                      {"/dev/sg2"}};
    // The closing message carries the home path inside free text, so replacing it in the arguments
    // alone would not be enough.
    RecordingEntry end;
    end.kind = RecordingEntry::Kind::End;
    end.exitStatus = 2;
    end.message = home + "/fw/TX_Zarn_Can_V1010.bin: No such file or directory";
    std::string error;
    fs::create_directories(path.parent_path());
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
    // calling test goes on.
    auto writer = RecordingWriter::Create(path.string(), error);
    ASSERT_TRUE(writer) << error;
    // The header has to be the first line. The arrival comes next and the end last, which is the
    // order the test relies on when it looks at the front and the back of the entries.
    writer->Line(HeaderLine(header));
    writer->Line(EntryLine(arrival));
    writer->Line(EntryLine(end));
}

TEST(BugReport, HoldsNoHomeFolderAndNoOtherDevicesSerial)
{
    TempFolder temp;
    // The home folder is a temporary one with a path of its own, so any occurrence of that path in
    // the report is a leak and not a chance match.
    const std::string home = (temp.Path() / "home").string();
    WriteRecording(temp.Path() / "home/rec.jsonl.gz", home);
    WriteText(temp.Path() / "home/.config/Ferrocopy/device.ini", "vid=0416\npid=B190\n");
    const BugReportContents contents =
        GatherBugReport({"ovov (Vedarer Ovov) test", home + "/rec.jsonl.gz", home + "/.config/Ferrocopy/device.ini",
                         FakeSystem(temp.Path() / "root").string(), home});
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(contents.notes.empty()) << contents.notes.front();
    // The map points into contents.parts, which is const and outlives it, so the pointers stay
    // valid to the end of the test.
    std::map<std::string, const BugReportPart*> parts;
    for (const BugReportPart& part : contents.parts) {
        parts[part.name] = &part;
        EXPECT_EQ(part.content.find(home), std::string::npos) << part.name << ":\n" << part.content;
        EXPECT_EQ(part.what.find(home), std::string::npos) << part.what;
        EXPECT_EQ(part.content.find("STICKSERIAL9"), std::string::npos) << part.name << ":\n" << part.content;
        // Comparing the two truth values catches both mistakes: a firmware part that is not
        // marked, and a harmless part that is.
        EXPECT_EQ(part.holdsFirmware, part.name == "recording.jsonl" || part.name == "trace.txt") << part.name;
    }
    // This must be an ASSERT: operator[] on the map would add a null pointer for a missing name,
    // and the lines below dereference it.
    for (const char* name : {"README.txt", "version.txt", "system.txt", "settings.ini", "recording.jsonl", "trace.txt"})
        ASSERT_TRUE(parts.count(name)) << name;
    const std::string& system = parts["system.txt"]->content;
    EXPECT_NE(system.find("1-1  0416:b190"), std::string::npos) << system;
    EXPECT_NE(system.find("serial TXSERIAL0001"), std::string::npos) << system;
    EXPECT_NE(system.find("/dev/sg2: mode 660"), std::string::npos) << system;
    // The stick is still listed with its port and ids; only its serial number is held back, as the
    // loop above checked.
    EXPECT_NE(system.find("1-2  0781:5581"), std::string::npos) << system;
    EXPECT_EQ(parts["settings.ini"]->content, "vid=0416\npid=B190\n");
    // The recording stays a recording: it reads back, its home paths written as "~".
    std::string error;
    // Parsing the part again shows that replacing the home folder left every line well formed,
    // which a search for the text alone would not show.
    const std::optional<Recording> recording = ParseRecording(parts["recording.jsonl"]->content, error);
    ASSERT_TRUE(recording) << error;
    EXPECT_EQ(recording->header.request["arguments"][1], "~/fw/TX_Zarn_Can_V1010.bin");
    EXPECT_EQ(recording->entries.back().message, "~/fw/TX_Zarn_Can_V1010.bin: No such file or directory");
    EXPECT_EQ(recording->entries.front().device.serial, "TXSERIAL0001");
}

TEST(BugReport, SaysWhatIsMissing)
{
    TempFolder temp;
    WriteText(temp.Path() / "broken.jsonl", "not a recording\n");
    const std::string home = temp.Path().string();
    // The whole list is compared, so the number and the order of the notes count too: settings
    // first, then the recording. Paths in notes also have the home folder written as "~".
    EXPECT_EQ(GatherBugReport({"v", "", home + "/none.ini", "/", home}).notes,
              (std::vector<std::string>{"No settings file at ~/none.ini.",
                                        "No recording: none was made with --record on this account."}));
    const BugReportContents broken = GatherBugReport({"v", home + "/broken.jsonl", home + "/none.ini", "/", home});
    ASSERT_EQ(broken.notes.size(), 2u);
    // rfind with position 0 tests only the beginning of the note. The reason that follows comes
    // from the parser, and its wording is left open here.
    EXPECT_EQ(broken.notes[1].rfind("The last recording, ~/broken.jsonl, was left out: ", 0), 0u) << broken.notes[1];
    // With the recording refused, its trace must be gone too, so no remaining part may be marked
    // as holding firmware.
    for (const BugReportPart& part : broken.parts)
        EXPECT_FALSE(part.holdsFirmware) << part.name;
}

TEST(BugReport, AsksBeforeTheRecordingGoesIn)
{
    // `yes` is the --yes option, `terminal` tells whether someone can answer, `typed` is the
    // waiting input, and `said` is the complete output.
    struct Case {
        bool yes;
        bool terminal;
        std::string typed;
        bool included;
        std::string said;
    };
    // The question ends in a space without a line break, so in the cases that are declined the
    // "Left out" line follows it directly.
    const std::string question =
        "The recording holds firmware bytes and the transmitter's serial number. Include it and its trace? [y/N] ";
    // --yes decides first: its second row has "n" waiting and is neither asked nor refused.
    // Without a terminal a waiting "y" does not count, and the question is not printed. On a
    // terminal only the typed "y" and "yes" take the recording; a bare Enter, "no" and the end of
    // input all leave it out.
    for (const Case& c : std::vector<Case>{
             {true, false, "", true, ""},
             {true, true, "n\n", true, ""},
             {false, false, "y\n", false, "Left out: the recording and its trace (no one to ask; --yes takes them).\n"},
             {false, true, "y\n", true, question},
             {false, true, "yes\n", true, question},
             {false, true, "\n", false, question + "Left out: the recording and its trace.\n"},
             {false, true, "no\n", false, question + "Left out: the recording and its trace.\n"},
             {false, true, "", false, question + "Left out: the recording and its trace.\n"},
         }) {
        std::istringstream answers(c.typed);
        std::ostringstream out;
        EXPECT_EQ(AskToIncludeRecording(c.yes, c.terminal, answers, out), c.included) << c.typed;
        EXPECT_EQ(out.str(), c.said) << c.typed;
    }
}

// A zip any unzip reads, and a target that cannot be written leaves nothing behind.
TEST(BugReport, WritesAZipOrNothing)
{
    TempFolder temp;
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once: three control bytes, a space and "binary" make 10. The empty part checks an entry
    // without data.
    const std::vector<BugReportPart> parts = {{"a.txt", "", "first\n", false},
                                              {"b.bin", "", std::string("\0\1\2 binary", 10), false},
                                              {"empty.txt", "", "", false}};
    // The result is 0 or an errno value, which is why the failures below compare with ENOTDIR,
    // ENOENT and EISDIR.
    ASSERT_EQ(WriteBugReport((temp.Path() / "out.zip").string(), parts), 0);
    // -t unpacks each entry in memory and compares its checksum; -p then writes an entry's bytes
    // unchanged to standard output for the comparison.
    const ProcessResult test = Unzip(temp.Path(), {"-t", "out.zip"});
    EXPECT_EQ(test.exitCode, 0) << test.out << test.err;
    for (const BugReportPart& part : parts)
        EXPECT_EQ(Unzip(temp.Path(), {"-p", "out.zip", part.name}).out, part.content) << part.name;

    WriteText(temp.Path() / "file", "x");
    fs::create_directory(temp.Path() / "folder.zip");
    // The listing is taken after the obstacles are in place, so a half-written zip, a temporary
    // file or a newly made "missing" folder would show as a difference.
    const std::vector<std::string> before = FilesBelow(temp.Path());
    // Three ways to fail: a parent that is a plain file, a parent that does not exist, and a
    // target that is itself a folder.
    EXPECT_EQ(WriteBugReport((temp.Path() / "file/report.zip").string(), parts), ENOTDIR);
    EXPECT_EQ(WriteBugReport((temp.Path() / "missing/report.zip").string(), parts), ENOENT);
    EXPECT_EQ(WriteBugReport((temp.Path() / "folder.zip").string(), parts), EISDIR);
    EXPECT_EQ(FilesBelow(temp.Path()), before);
}

// The command as a user runs it: the last --record is found, said before anything is written,
// left out without anyone to ask, taken with --yes, and replays from the bundle.
TEST(BugReport, TheCommandBundlesTheLastRecording)
{
    TempFolder temp;
    const fs::path work = temp.Path();
    WriteSampleFiles(work);
    // The later bug-report runs are not told about info.jsonl.gz; they have to find it from what
    // this run noted down.
    ASSERT_EQ(Ovov(work, {"--virtual-time", "--simulate", "--record", "info.jsonl.gz", "info"}).exitCode, 0);

    const ProcessResult asked = Ovov(work, {"bug-report", "report.zip"});
    ASSERT_EQ(asked.exitCode, 0) << asked.err;
    // The match at position 0 makes the list of contents the very first output, ahead of the
    // question and of "Wrote report.zip."
    EXPECT_EQ(asked.out.rfind("report.zip will hold:\n  README.txt ", 0), 0u) << asked.out;
    // On screen the recording's full path is shown, although the name was given relative to the
    // folder. Only what goes into the report has its home folder replaced.
    EXPECT_NE(asked.out.find("  recording.jsonl  the last recording, " + (work / "info.jsonl.gz").string() +
                             " (firmware bytes, serial number)\n"),
              std::string::npos)
        << asked.out;
    EXPECT_NE(
        asked.out.find("Left out: the recording and its trace (no one to ask; --yes takes them).\nWrote report.zip.\n"),
        std::string::npos)
        << asked.out;
    // -Z1 prints just the names, one a line in archive order, so this checks the order of the
    // parts as well as the absence of the last two.
    EXPECT_EQ(Unzip(work, {"-Z1", "report.zip"}).out, "README.txt\nversion.txt\nsystem.txt\nsettings.ini\n");

    // An existing report is refused with exit code 4, apart from the 1 given further down for a
    // target that cannot be written.
    EXPECT_EQ(Ovov(work, {"bug-report", "report.zip"}).exitCode, 4) << "it exists";
    // --yes answers for the recording and --force lets the existing report.zip be replaced.
    const ProcessResult taken = Ovov(work, {"--yes", "bug-report", "report.zip", "--force"});
    ASSERT_EQ(taken.exitCode, 0) << taken.err;
    EXPECT_EQ(Unzip(work, {"-Z1", "report.zip"}).out,
              "README.txt\nversion.txt\nsystem.txt\nsettings.ini\nrecording.jsonl\ntrace.txt\n");
    // -o overwrites without a question, so unzip cannot stop to wait for an answer.
    ASSERT_EQ(Unzip(work, {"-o", "-d", "unpacked", "report.zip"}).exitCode, 0);
    // The unpacked recording is plain text while the original was compressed; replaying it shows
    // the program takes that form and that the replaced paths do no harm.
    const ProcessResult replayed = Ovov(work, {"--replay", "unpacked/recording.jsonl"});
    EXPECT_EQ(replayed.exitCode, 0) << replayed.out << replayed.err;

    const ProcessResult unwritable = Ovov(work, {"bug-report", "no/such/folder/report.zip"});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_NE(unwritable.err.find("no/such/folder/report.zip: cannot be written"), std::string::npos) << unwritable.err;
}

}  // namespace
