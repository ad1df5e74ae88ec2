#pragma once

#include "cli/Console.h"
#include "tests/cli/StreamText.h"

#include <unistd.h>

#include <cstdio>
#include <string>

// Standard output and standard error of a run in the test's process, as temporary files; standard
// input is nobody's, so questions are never asked.
struct TempStreams {
    TempStreams() = default;
    TempStreams(const TempStreams&) = delete;
    TempStreams& operator=(const TempStreams&) = delete;
    ~TempStreams()
    {
        std::fclose(out);
        std::fclose(err);
    }

    [[nodiscard]] Console::Streams Streams() const
    {
        return {.out = out, .err = err, .in = stdin, .errIsTerminal = false, .inIsTerminal = false, .columns = 80};
    }
    [[nodiscard]] std::string Out() const { return StreamText(out); }
    [[nodiscard]] std::string Err() const { return StreamText(err); }
    // Forgets what was written so far.
    void Clear() const
    {
        for (std::FILE* file : {out, err}) {
            std::fflush(file);
            std::rewind(file);
            [[maybe_unused]] const int cut = ::ftruncate(::fileno(file), 0);
        }
    }

    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
};
