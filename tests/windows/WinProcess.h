/*
 * Runs a program under test and returns its exit code and everything it wrote. RunProcess builds a
 * command line with WindowsPath and Quoted, sends both output streams to files in the working
 * folder, waits for the end, then reads the files back with ReadWhole and deletes them.
 */
#pragma once

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct ProcessResult {
    // Stays -1 when the program could not be started.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A path the system takes: the build gives the program's Unix path, which Wine shows as drive Z:.
inline std::string WindowsPath(std::string path)
{
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// One argument as the C run-time splits a command line again.
inline std::string Quoted(const std::string& argument)
{
    // An empty argument must go on to be quoted, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: there each is doubled and one more escapes
        // the quote, so one backslash and a quote become three and a quote. Before other
        // characters they are kept as they are.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // A backslash at the end would escape the closing quote, so those are doubled as well.
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

inline std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs a program in a folder with standard input from NUL (no console, so questions are answered
// Cancel), and collects what it wrote, byte for byte.
inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::string& folder)
{
    // Both files lie in the program's own working folder, so it can see them while it runs, and
    // files already there under these names are lost.
    const std::string outPath = folder + "\\stdout.txt";
    const std::string errPath = folder + "\\stderr.txt";
    // TRUE makes the handles inheritable, which the child needs, together with the inherit flag of
    // CreateProcessA, to use them as its standard streams.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const auto create = [&](const std::string& path, DWORD access, DWORD disposition) {
        return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE in = create("NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = create(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = create(errPath, GENERIC_WRITE, CREATE_ALWAYS);

    std::string commandLine = Quoted(WindowsPath(program));
    for (const std::string& arg : args)
        commandLine += " " + Quoted(arg);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    ProcessResult result;
    if (::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                         &process)) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        result.exitCode = static_cast<int>(code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    // Closed before the files are deleted: they were opened without delete sharing, so an open
    // handle would make the deletion fail.
    for (const HANDLE handle : {in, out, err})
        ::CloseHandle(handle);
    result.out = ReadWhole(outPath);
    result.err = ReadWhole(errPath);
    ::DeleteFileA(outPath.c_str());
    ::DeleteFileA(errPath.c_str());
    return result;
}
