#include "platform/InterruptSignals.h"

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <mutex>

namespace {

// Windows ends a process that Ctrl-C stops with this status.
constexpr UINT kControlCExit = 0xC000013AU;

std::mutex g_answerLock;  // the handler's threads answer one at a time
std::function<void(int)> g_answer;  // guarded by g_answerLock

int SignalOf(DWORD controlType)
{
    switch (controlType) {
    case CTRL_C_EVENT: return SIGINT;
    case CTRL_BREAK_EVENT: return SIGBREAK;
    default: return SIGTERM;  // close, log-off, shutdown
    }
}

BOOL WINAPI OnConsoleControl(DWORD controlType)
{
    {
        std::lock_guard lock(g_answerLock);
        if (!g_answer)
            return FALSE;  // the console's own action: the process ends
        g_answer(SignalOf(controlType));  // ends the process itself when it stops
    }
    // The answer was to go on. Windows ends the process once this handler returns from a close,
    // log-off or shutdown, so it returns only from Ctrl-C and Ctrl-Break; for the others the
    // operation runs on until it ends the process itself or the system stops waiting.
    if (controlType == CTRL_C_EVENT || controlType == CTRL_BREAK_EVENT)
        return TRUE;
    ::Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void InterruptSignals::BlockInThisProcess()
{
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

InterruptSignals::InterruptSignals() = default;

InterruptSignals::~InterruptSignals()
{
    SetAnswer({});
}

void InterruptSignals::SetAnswer(std::function<void(int)> answer)
{
    std::lock_guard lock(g_answerLock);
    g_answer = std::move(answer);
}

std::optional<int> InterruptSignals::Take()
{
    return std::nullopt;  // answered on the handler's thread
}

void InterruptSignals::DieOf(int)
{
    std::fflush(nullptr);
    ::ExitProcess(kControlCExit);
}
