/*
 * Keeps ordinary lines and the redrawn live line apart on the terminal. Line, Live, EndLive and
 * Ask take m_lock, and m_liveOpen records whether the cursor still stands on a live line that has
 * to be ended before anything else is written.
 */
#include "cli/Console.h"

#include "platform/SystemServices.h"

#include <cctype>

namespace {

constexpr int kDefaultColumns = 80;

void Write(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}

// The first `width` bytes at most, never ending inside a UTF-8 sequence.
std::string_view Cut(std::string_view text, std::size_t width)
{
    if (text.size() <= width)
        return text;
    // If the first byte left out continues a character, the cut moves back to that character's
    // start. "né" is three bytes; cut to 2 it becomes "n".
    while (width > 0 && (static_cast<unsigned char>(text[width]) & 0xC0) == 0x80)
        --width;
    return text.substr(0, width);
}

}  // namespace

Console::Console(const Streams& streams) : m_streams(streams) {}

Console::Streams Console::ProcessStreams()
{
    Streams streams;
    streams.errIsTerminal = IsTerminal(stderr);
    streams.inIsTerminal = IsTerminal(stdin);
    // Only standard error is asked, as the live line is drawn there; an unknown width falls back
    // to 80.
    const int columns = streams.errIsTerminal ? TerminalColumns(stderr) : 0;
    streams.columns = columns > 0 ? columns : kDefaultColumns;
    return streams;
}

void Console::Line(Stream stream, std::string_view text)
{
    std::lock_guard lock(m_lock);
    EndLiveLocked();
    std::FILE* to = stream == Stream::Out ? m_streams.out : m_streams.err;
    Write(to, text);
    std::fputc('\n', to);
    std::fflush(to);
}

void Console::Live(std::string_view text, bool keepPrevious)
{
    if (!HasLiveLine())
        return;
    std::lock_guard lock(m_lock);
    // Ending the old line clears m_liveOpen, so the erase sequence below is not written and the
    // old line stays.
    if (keepPrevious)
        EndLiveLocked();
    // Standard output may go to the same terminal: what it holds goes first.
    std::fflush(m_streams.out);
    // A line longer than the terminal would wrap, and the carriage return would redraw only its end.
    const auto width = static_cast<std::size_t>(m_streams.columns > 1 ? m_streams.columns - 1 : 1);
    Write(m_streams.err, m_liveOpen ? "\r\033[K" : "");
    Write(m_streams.err, Cut(text, width));
    std::fflush(m_streams.err);
    m_liveOpen = true;
}

void Console::EndLive()
{
    std::lock_guard lock(m_lock);
    EndLiveLocked();
}

std::optional<bool> Console::Ask(std::string_view prompt)
{
    // Held until the answer is in, so no other thread can write into the question.
    std::lock_guard lock(m_lock);
    if (!m_streams.inIsTerminal)
        return std::nullopt;
    EndLiveLocked();
    Write(m_streams.err, prompt);
    std::fflush(m_streams.err);
    char line[64] = {};
    // End of input, an empty line or any other first letter counts as no.
    return std::fgets(line, sizeof line, m_streams.in) != nullptr &&
           std::tolower(static_cast<unsigned char>(line[0])) == 'y';
}

// The caller must hold m_lock; a std::mutex cannot be locked twice by one thread.
void Console::EndLiveLocked()
{
    if (!m_liveOpen)
        return;
    std::fputc('\n', m_streams.err);
    std::fflush(m_streams.err);
    m_liveOpen = false;
}
