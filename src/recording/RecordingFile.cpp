/*
 * Stores a recording as lines of text through zlib and reads it back. The writer owns the open
 * file and remembers its first failure, after which it accepts no more lines. Reading first
 * collects the whole decompressed text, then parses the first line as the header and the others as
 * entries. Damage at the very end yields a shortened recording, damage earlier an error.
 */
#include "recording/RecordingFile.h"

#include "recording/RecordingFormat.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <sstream>

struct RecordingWriter::File {
    gzFile handle = nullptr;
    ~File()
    {
        if (handle)
            gzclose(handle);
    }
};

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::unique_ptr<RecordingWriter> RecordingWriter::Create(const std::string& path, std::string& error)
{
    auto file = std::make_unique<File>();
    // "T": zlib writes the lines as they are, without compression.
    errno = 0;
    // Errno is cleared beforehand because zlib can fail without setting it, and an old value would
    // then be reported as the cause.
    file->handle = gzopen(path.c_str(), EndsWith(path, ".jsonl") ? "wbT" : "wb6");
    if (!file->handle) {
        error = errno ? std::strerror(errno) : "cannot be created";
        return nullptr;
    }
    return std::unique_ptr<RecordingWriter>(new RecordingWriter(std::move(file)));
}

RecordingWriter::RecordingWriter(std::unique_ptr<File> file) : m_file(std::move(file)) {}

// Defined here, where File is complete, because unique_ptr needs the full type to delete it.
RecordingWriter::~RecordingWriter() = default;

bool RecordingWriter::Line(const std::string& line)
{
    if (m_failed)
        return false;
    const std::string text = line + "\n";
    const int written = gzwrite(m_file->handle, text.data(), static_cast<unsigned>(text.size()));
    // The sync flush pushes out what the compressor still holds, so the line can be decompressed
    // even if the file is never closed properly.
    m_failed = written != static_cast<int>(text.size()) || gzflush(m_file->handle, Z_SYNC_FLUSH) != Z_OK;
    return !m_failed;
}

std::optional<Recording> ParseRecording(const std::string& text, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line)) {
        error = "empty file";
        return std::nullopt;
    }
    const std::optional<RecordingHeader> header = ParseHeaderLine(line, error);
    if (!header)
        return std::nullopt;
    Recording recording;
    recording.header = *header;
    int number = 1;
    while (std::getline(lines, line)) {
        ++number;
        // getline reaches the end of the text only when no line feed follows the line.
        const bool lastLine = lines.eof();
        std::string why;
        const std::optional<RecordingEntry> entry = ParseEntryLine(line, why);
        if (!entry) {
            // A last line without its line feed is where a killed program stopped writing.
            if (lastLine) {
                recording.truncated = true;
                break;
            }
            error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        }
        recording.entries.push_back(*entry);
    }
    return recording;
}

std::optional<Recording> ReadRecordingFile(const std::string& path, std::string& error)
{
    errno = 0;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) {
        error = errno ? std::strerror(errno) : "cannot be opened";
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    bool cut = false;
    for (;;) {
        const int got = gzread(file, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        int code = Z_OK;
        gzerror(file, &code);
        // gzread returns 0 both at a proper end and at a compressed stream cut short; the code
        // from gzerror tells them apart and must be fetched before gzclose.
        cut = got < 0 || code != Z_OK;
        break;
    }
    gzclose(file);
    std::optional<Recording> recording = ParseRecording(text, error);
    // The cut may fall exactly between two lines, where the parser sees nothing wrong.
    if (recording && cut)
        recording->truncated = true;
    return recording;
}
