#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// What ovov writes for people: lines on standard output and standard error and, when standard
// error is a terminal, one live line there that is redrawn in place (the step that runs and how
// far it got). Every other line ends the live line first, so that nothing lands inside it; the
// live line stays on screen as it was last drawn. Without a terminal there is no live line: the
// caller writes plain lines instead. Safe to call from any thread.
class Console {
public:
    struct Streams {
        std::FILE* out = stdout;
        std::FILE* err = stderr;
        std::FILE* in = stdin;
        bool errIsTerminal = false;
        bool inIsTerminal = false;  // someone can answer a question
        int columns = 80;  // the terminal's width; the live line is cut to fit
    };
    enum class Stream { Out, Err };

    explicit Console(const Streams& streams);
    // The streams of this process as they are: terminals detected, the terminal's width asked.
    static Streams ProcessStreams();

    [[nodiscard]] bool HasLiveLine() const { return m_streams.errIsTerminal; }
    // One line of text (a line feed is added).
    void Line(Stream stream, std::string_view text);
    // Draws the live line anew; `keepPrevious` ends the one on screen first, so that it stays.
    // Nothing without a terminal.
    void Live(std::string_view text, bool keepPrevious);
    // Ends the live line, if one is on screen.
    void EndLive();
    // Writes `prompt` on standard error and reads the answer, y or Y for yes; nothing when nobody
    // can answer (standard input is no terminal).
    std::optional<bool> Ask(std::string_view prompt);

private:
    void EndLiveLocked();

    std::mutex m_lock;
    const Streams m_streams;
    bool m_liveOpen = false;
};
