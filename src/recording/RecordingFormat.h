#pragma once

#include "recording/Recording.h"

#include <optional>
#include <span>
#include <string>

// One JSON line for each part of a recording, and back. Parsing refuses (none, with `error` set)
// what does not follow the format: a recording may come from anywhere.
std::string HeaderLine(const RecordingHeader& header);
std::string EntryLine(const RecordingEntry& entry);
std::optional<RecordingHeader> ParseHeaderLine(const std::string& line, std::string& error);
std::optional<RecordingEntry> ParseEntryLine(const std::string& line, std::string& error);

std::string HexText(std::span<const std::uint8_t> bytes, const char* separator = "");
std::string Base64Text(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> FromBase64(const std::string& text);
std::optional<std::vector<std::uint8_t>> FromHex(const std::string& text);
