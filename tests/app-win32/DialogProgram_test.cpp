// vedarer-ovov.exe as a program: its help names Windows' ways, and with --simulate it finds the
// simulated transmitter by itself and ends when its window is closed.
#include "dialog/ControlIds.h"
#include "sim/SampleFiles.h"
#include "tests/app-win32/DialogOnThread.h"
#include "tests/windows/WinProcess.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(DialogProgram, HelpNamesNoToolkitOptions)
{
    const ProcessResult help = RunProcess(OVOV_DIALOG_BINARY, {"--help"}, fs::temp_directory_path().string());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: vedarer-ovov [--simulate] [--trace]"), std::string::npos) << help.out;
    // The text must be absent, so npos is the pass here.
    EXPECT_EQ(help.out.find("Qt"), std::string::npos) << help.out;
}

// What the enumeration below looks for and what it found; window stays null without a match.
struct FoundWindow {
    DWORD process;
    HWND window = nullptr;
};

// Finds the window by its owning process, as another running copy would have the same title. The
// title and visibility tell it from the process's other windows. Null until the dialog is shown,
// so the caller polls.
HWND MainWindowOf(DWORD process)
{
    FoundWindow search{process};
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto* search = reinterpret_cast<FoundWindow*>(context);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            wchar_t title[64] = {};
            ::GetWindowTextW(window, title, 64);
            if (owner == search->process && std::wstring(title) == L"Vedarer Ovov v1.4" && ::IsWindowVisible(window)) {
                search->window = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.window;
}

// Starts the real program in a folder of sample files and drives it only through its window. After
// the start the checks are EXPECTs, so a failed one still reaches the wait, the handles and the
// folder's removal.
TEST(DialogProgram, SimulateConnectsByItselfAndTheCloseBoxEndsIt)
{
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("ovov-dlg-program-" + std::to_string(::GetCurrentProcessId()));
    fs::create_directories(folder);
    WriteSampleFiles(folder);
    // Quoted because the path may hold spaces, and not const because CreateProcessA takes a
    // writable command line.
    std::string commandLine = Quoted(WindowsPath(OVOV_DIALOG_BINARY)) + " --simulate";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 folder.string().c_str(), &startup, &process));
    HWND window = nullptr;
    // The assignment inside the condition keeps the window for the steps below; after a timeout it
    // is null and they are skipped.
    EXPECT_TRUE(WaitUntil([&] { return (window = MainWindowOf(process.dwProcessId)) != nullptr; }));
    if (window != nullptr) {
        // Plugged in shortly after the start, found, and its firmware read: in real time.
        EXPECT_TRUE(WaitUntil([&] { return ControlText(window, ctl::kStatus) == "Connected"; }));
        EXPECT_TRUE(WaitUntil([&] { return ControlText(window, ctl::kInstalledVersion) == "TX_Zarn_Can_V1000"; }));
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    // Still running after the 60 seconds: it is ended here, so that a failed test leaves no
    // program behind.
    if (code == STILL_ACTIVE)
        ::TerminateProcess(process.hProcess, 1);
    // The exit code is unsigned, so -1 arrives as 0xFFFFFFFF and is cast back.
    EXPECT_EQ(static_cast<int>(code), -1) << "the dialog's status once it has run";
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // With an error code remove_all does not throw, and a folder that cannot be removed does not
    // fail the test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
