#pragma once

#include "platform/FileDescriptor.h"

#include <functional>
#include <optional>

// SIGINT, SIGTERM and SIGHUP for ovov and the dialog: blocked in every thread and read from a
// descriptor, so that the main thread decides what they mean while it waits; nothing runs inside a
// signal handler.
// Windows (InterruptSignalsWin.cpp): Ctrl-C (SIGINT), Ctrl-Break (SIGBREAK) and the console's
// close, log-off or shutdown (SIGTERM) reach a console control handler, which runs on a thread of
// its own and hands them to the answer set with SetAnswer() there.
class InterruptSignals {
public:
    // Blocks the three signals in the calling thread and every thread it starts afterwards, and
    // ignores SIGPIPE: a reader that went away (a closed pipe, `| head`) must never end the
    // program in the middle of a write to the flash; the write to the pipe fails instead. Call it
    // first thing in main, before any thread exists. Windows: installs the control handler.
    static void BlockInThisProcess();

    InterruptSignals();
    ~InterruptSignals();
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    // Readable while a signal is pending (-1 on Windows).
    [[nodiscard]] int Fd() const { return m_fd.Get(); }
    // The pending signal, if any.
    [[nodiscard]] std::optional<int> Take();
    // Windows: what every interrupt is handed to, on the control handler's thread, one at a time;
    // none (the default) ends the process as the console would.
    void SetAnswer(std::function<void(int signal)> answer);
    // Ends the process as the signal would have without us: its default action.
    [[noreturn]] static void DieOf(int signal);

private:
    FileDescriptor m_fd;
};
