#pragma once

#include "recording/Recording.h"

#include <memory>
#include <optional>
#include <string>

// A recording on disk: JSON lines, gzip-compressed unless the name ends in ".jsonl". Each line is
// flushed as it is written, so that a program killed in the middle leaves a file that reads up to
// its last entry.
class RecordingWriter {
public:
    // Creates (or replaces) the file; none with `error` set when it cannot be created.
    static std::unique_ptr<RecordingWriter> Create(const std::string& path, std::string& error);
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Writes one line; false once a write failed (the disk is full): the rest is dropped.
    bool Line(const std::string& line);

private:
    struct File;
    explicit RecordingWriter(std::unique_ptr<File> file);
    std::unique_ptr<File> m_file;
    bool m_failed = false;
};

// Reads a whole recording, compressed or not; none with `error` set when it is no recording. A file
// cut short reads as far as it goes (Recording::truncated).
std::optional<Recording> ReadRecordingFile(const std::string& path, std::string& error);
// The same from the bytes of a file (the fuzz target's input).
std::optional<Recording> ParseRecording(const std::string& text, std::string& error);
