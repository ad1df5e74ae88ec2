#pragma once

#include "tests/windows/WinProcess.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A program on a console of its own, a pseudo console as a terminal gives one, with standard output
// and standard error on pipes that are read while it runs, line by line. Standard input is NUL.
// Its console's control events can be sent to it two ways:
// - Generate(): GenerateConsoleCtrlEvent from this process, attached to that console for the call:
//   Ctrl-C to every process of this process's group (it shares it, unless started in a group of its
//   own; this process takes no notice), Ctrl-Break to its group;
// - Deliver(): as the console delivers an event to a process, a thread of the process that runs
//   kernelbase's CtrlRoutine with the event; for the events a test cannot make the console send
//   (closing it, and Ctrl-Break under Wine).
class ConsoleProcess {
public:
    static constexpr std::chrono::seconds kLimit{120};

    ConsoleProcess(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                   bool ownProcessGroup)
    {
        ::SetConsoleCtrlHandler(IgnoreCtrlC, TRUE);
        HANDLE consoleIn = nullptr;
        HANDLE consoleOut = nullptr;
        if (!::CreatePipe(&consoleIn, &m_consoleInput, nullptr, 0) ||
            !::CreatePipe(&m_consoleOutput, &consoleOut, nullptr, 0) ||
            FAILED(::CreatePseudoConsole({80, 25}, consoleIn, consoleOut, 0, &m_console)))
            return;
        ::CloseHandle(consoleIn);
        ::CloseHandle(consoleOut);
        m_threads.emplace_back([this] { Drain(m_consoleOutput, nullptr); });

        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE outRead = nullptr;
        HANDLE outWrite = nullptr;
        HANDLE errRead = nullptr;
        HANDLE errWrite = nullptr;
        ::CreatePipe(&outRead, &outWrite, &inherit, 0);
        ::CreatePipe(&errRead, &errWrite, &inherit, 0);
        ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
        const HANDLE nul = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        std::vector<char> attributes(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        ::InitializeProcThreadAttributeList(list, 1, 0, &size);
        ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, m_console, sizeof m_console, nullptr,
                                    nullptr);
        STARTUPINFOEXA startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = nul;
        startup.StartupInfo.hStdOutput = outWrite;
        startup.StartupInfo.hStdError = errWrite;
        startup.lpAttributeList = list;
        std::string commandLine = Quoted(WindowsPath(program));
        for (const std::string& arg : args)
            commandLine += " " + Quoted(arg);
        const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | (ownProcessGroup ? CREATE_NEW_PROCESS_GROUP : 0);
        m_started = ::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                     folder.c_str(), &startup.StartupInfo, &m_process) != 0;
        ::DeleteProcThreadAttributeList(list);
        for (const HANDLE handle : {outWrite, errWrite, nul})
            ::CloseHandle(handle);
        m_threads.emplace_back([this, outRead] { Drain(outRead, &m_out); });
        m_threads.emplace_back([this, errRead] { Drain(errRead, &m_err); });
    }

    ~ConsoleProcess()
    {
        if (m_started) {
            if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT)
                ::TerminateProcess(m_process.hProcess, 99);
            ::WaitForSingleObject(m_process.hProcess, INFINITE);
            ::CloseHandle(m_process.hThread);
            ::CloseHandle(m_process.hProcess);
        }
        if (m_console)
            ::ClosePseudoConsole(m_console);
        if (m_consoleInput)
            ::CloseHandle(m_consoleInput);
        for (std::thread& thread : m_threads)
            thread.join();
    }
    ConsoleProcess(const ConsoleProcess&) = delete;
    ConsoleProcess& operator=(const ConsoleProcess&) = delete;

    [[nodiscard]] bool Started() const { return m_started; }

    // Waits until standard output has a line holding `text`, or the process has ended.
    [[nodiscard]] bool WaitForLineWith(const std::string& text)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, kLimit, [&] {
            return m_out.text.find(text) != std::string::npos || m_out.ended;
        }) && m_out.text.find(text) != std::string::npos;
    }

    // GenerateConsoleCtrlEvent on the process's console; false (and the system's error in `error`)
    // when the system refused.
    bool Generate(DWORD event, DWORD& error)
    {
        ::FreeConsole();
        if (!::AttachConsole(m_process.dwProcessId)) {
            error = ::GetLastError();
            return false;
        }
        const DWORD group = event == CTRL_BREAK_EVENT ? m_process.dwProcessId : 0;
        const bool sent = ::GenerateConsoleCtrlEvent(event, group) != 0;
        error = sent ? ERROR_SUCCESS : ::GetLastError();
        ::FreeConsole();
        return sent;
    }

    // The event as the console hands it to the process: CtrlRoutine on a new thread of it.
    bool Deliver(DWORD event)
    {
        const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernelbase.dll"), "CtrlRoutine")));
        if (routine == nullptr)
            return false;
        const HANDLE thread = ::CreateRemoteThread(m_process.hProcess, nullptr, 0, routine,
                                                   reinterpret_cast<void*>(static_cast<DWORD_PTR>(event)), 0, nullptr);
        if (thread == nullptr)
            return false;
        ::CloseHandle(thread);
        return true;
    }

    // The exit code once it has ended (STILL_ACTIVE when it did not within the limit).
    DWORD Wait()
    {
        if (::WaitForSingleObject(m_process.hProcess, static_cast<DWORD>(kLimit.count() * 1000)) != WAIT_OBJECT_0)
            return STILL_ACTIVE;
        DWORD code = STILL_ACTIVE;
        ::GetExitCodeProcess(m_process.hProcess, &code);
        // Everything it wrote has been read once both pipes are closed.
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, kLimit, [&] { return m_out.ended && m_err.ended; });
        return code;
    }

    [[nodiscard]] std::string Out() const
    {
        std::lock_guard lock(m_lock);
        return m_out.text;
    }
    [[nodiscard]] std::string Err() const
    {
        std::lock_guard lock(m_lock);
        return m_err.text;
    }

private:
    struct Stream {
        std::string text;
        bool ended = false;
    };

    // This process takes no notice of the Ctrl-C it sends to the group it shares with the program.
    static BOOL WINAPI IgnoreCtrlC(DWORD event) { return event == CTRL_C_EVENT; }

    void Drain(HANDLE pipe, Stream* into)
    {
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            if (into == nullptr)
                continue;
            std::lock_guard lock(m_lock);
            into->text.append(buffer, got);
            m_changed.notify_all();
        }
        ::CloseHandle(pipe);
        if (into != nullptr) {
            std::lock_guard lock(m_lock);
            into->ended = true;
            m_changed.notify_all();
        }
    }

    HPCON m_console = nullptr;
    HANDLE m_consoleInput = nullptr;
    HANDLE m_consoleOutput = nullptr;
    PROCESS_INFORMATION m_process{};
    bool m_started = false;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    Stream m_out;
    Stream m_err;
    std::vector<std::thread> m_threads;
};
