#pragma once

#include "cli/EventSink.h"

#include <cstdio>
#include <mutex>

// Events as JSON lines on a stream (standard output with --json), one whole line each, flushed at
// once so that a script reading the pipe sees every event when it happens.
class JsonEventWriter final : public EventSink {
public:
    explicit JsonEventWriter(std::FILE* stream) : m_stream(stream) {}
    void Emit(const JsonObject& event) override;

private:
    std::mutex m_lock;
    std::FILE* m_stream;
};
