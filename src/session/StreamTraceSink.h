#pragma once

#include "boot/TraceSink.h"

#include <cstdio>
#include <mutex>

// Trace lines to a C stream (standard output in the dialog, standard error in the command line),
// one whole line at a time even when several threads trace.
class StreamTraceSink final : public TraceSink {
public:
    explicit StreamTraceSink(std::FILE* stream) : m_stream(stream) {}
    void Write(std::string_view text) override;

private:
    std::mutex m_lock;
    std::FILE* m_stream;
};

// Drops everything (the command line without --trace).
class NullTraceSink final : public TraceSink {
public:
    void Write(std::string_view) override {}
};
