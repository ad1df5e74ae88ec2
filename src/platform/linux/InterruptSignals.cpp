/*
 * Turns blocked signals into reads from a signalfd. The mask set by BlockInThisProcess() must be
 * in place before a signal arrives: an unblocked one takes its usual action instead of waiting for
 * Take().
 */
#include "platform/InterruptSignals.h"

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Both the mask and the signalfd are built from this set, so that each signal held back can also
// be read.
sigset_t InterruptSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void InterruptSignals::BlockInThisProcess()
{
    const sigset_t set = InterruptSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

InterruptSignals::InterruptSignals()
{
    const sigset_t set = InterruptSet();
    m_fd = FileDescriptor(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
}

InterruptSignals::~InterruptSignals() = default;

void InterruptSignals::SetAnswer(std::function<void(int)>)
{
    // Signals are read from the descriptor by the thread that waits; nothing answers by itself.
}

std::optional<int> InterruptSignals::Take()
{
    signalfd_siginfo info{};
    // The descriptor does not block: with nothing pending the read fails and the result is empty.
    // A successful read consumes the signal.
    if (!m_fd.IsOpen() || ::read(m_fd.Get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info))
        return std::nullopt;
    return static_cast<int>(info.ssi_signo);
}

void InterruptSignals::DieOf(int signal)
{
    // Death by a signal skips the flushing done at a normal exit, so buffered output is written
    // out first.
    std::fflush(nullptr);
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::raise(signal);  // pending while blocked: unblocking delivers it
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::_Exit(128 + signal);  // not reached
}
