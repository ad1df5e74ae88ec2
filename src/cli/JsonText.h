#pragma once

#include <nlohmann/json.hpp>

#include <string>

// A JSON object whose members keep the order they were added in, so that every line reads
// {"event":...} first.
using JsonObject = nlohmann::ordered_json;

// One JSON text on one line, plain ASCII: every other character is escaped (\u00e9), control
// characters too, so that nothing in it can steer a terminal; bytes that are no well-formed UTF-8
// (a device's bytes, a file name) become U+FFFD instead of breaking the line.
std::string JsonLine(const JsonObject& value);
