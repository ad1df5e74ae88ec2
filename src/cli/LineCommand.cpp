// ovov line serve: the page of a production line.
#include "cli/LineCommand.h"

#include "cli/CommandTable.h"
#include "cli/ExitCode.h"
#include "cli/TerminalText.h"
#include "line/LineServer.h"
#include "platform/InterruptSignals.h"
#include "station/DatabaseText.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

// Returns the usage status, so that a caller can print the complaint and leave in one return
// statement.
int Usage(const std::string& text)
{
    std::fprintf(stderr, "ovov: %s\nTry 'ovov --help'.\n", text.c_str());
    return kExitUsage;
}

// "ADDR:PORT", "[v6]:PORT", "ADDR" or "[v6]" (the default port).
bool ParseListen(const std::string& text, LineServeSetup& setup)
{
    std::string address = text;
    const std::size_t colon = text.rfind(':');
    const bool bracketed = !text.empty() && text.front() == '[';
    // A bracketed address has a port only when the last colon follows the "]"; an unbracketed one
    // only when it holds a single colon. So "[::1]:80" gives port 80, while "::1" is all address
    // and keeps the default port.
    const bool portGiven =
        colon != std::string::npos && (bracketed ? colon > 0 && text[colon - 1] == ']' : text.find(':') == colon);
    if (portGiven) {
        const std::string port = text.substr(colon + 1);
        // The limit of five digits is checked before stoi, so the conversion cannot overflow:
        // "65535" passes, "65536" does not.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(port) > 65535)
            return false;
        setup.port = std::stoi(port);
        address = text.substr(0, colon);
    }
    // The brackets belong to the written form only; setup.address holds the bare address, and
    // UrlHost puts them back for links.
    if (address.size() > 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    // Reached by ":8080", a port without an address.
    if (address.empty())
        return false;
    setup.address = address;
    return true;
}

// The token: the file's first line, without the white space around it.
std::optional<std::string> ReadToken(const std::string& path, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "--token-file " + TerminalText(path) + ": cannot be read";
        return std::nullopt;
    }
    std::string line;
    std::getline(file, line);
    // The carriage return is among the blanks, so a file with Windows line ends gives the same
    // token.
    const std::size_t first = line.find_first_not_of(" \t\r");
    const std::size_t last = line.find_last_not_of(" \t\r");
    const std::string token = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    // The range 0x21 to 0x7e also refuses bytes above ASCII, whether char is signed (they are
    // negative) or not. An empty file fails on the length.
    if (token.size() < 16 || token.find_first_of(" \t") != std::string::npos ||
        std::any_of(token.begin(), token.end(), [](char c) { return c < 0x21 || c > 0x7e; })) {
        error = "--token-file " + TerminalText(path) +
                ": its first line should hold the token, at least 16 printable characters without spaces";
        return std::nullopt;
    }
    return token;
}

// An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1" becomes
// "[::1]".
std::string UrlHost(const std::string& address)
{
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

}  // namespace

namespace {

constexpr std::array kLineForms = {CommandForm{"serve --db URL [--batch NAME] [--listen ADDR:PORT] [--token-file FILE]",
                                               R"(a web page of the production line from its database: every
                            station, the units in progress, the latest ends, the batch's
                            numbers, units per hour; the report as CSV and JSON. Listens
                            on 127.0.0.1:8765; another address needs --token-file (the
                            token, sent as "Authorization: Bearer TOKEN", or a one-time
                            link printed at the start sets a cookie). Only reads.
)"}};

}  // namespace

std::span<const CommandForm> LineForms()
{
    return kLineForms;
}

// Checks all options before anything starts, then serves the page on a second thread while the
// calling thread waits for an interrupt. The return value is the process's exit status.
int RunLineCommand(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 2 || arguments[1] != "serve")
        return Usage("line takes serve");
    LineServeSetup setup;
    std::optional<std::string> tokenFile;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Every option takes a value, so the loop moves on in pairs, and a last word standing
        // alone is an error. An option given twice keeps its later value.
        if (i + 1 >= arguments.size())
            return Usage(option + ": unknown option, or it lacks its value");
        const std::string& value = arguments[++i];
        if (option == "--db")
            setup.url = value;
        else if (option == "--batch")
            setup.batch = value;
        else if (option == "--listen") {
            if (!ParseListen(value, setup))
                return Usage("--listen takes ADDR:PORT, not \"" + TerminalText(value) + "\"");
        } else if (option == "--token-file")
            tokenFile = value;
        else
            return Usage(TerminalText(option) + ": not an option of line serve");
    }
    if (setup.url.empty())
        return Usage("line serve needs --db URL");
    const std::string where = DatabaseText(setup.url);
    // The message leaves the URL out on purpose; later output names the database by the text from
    // DatabaseText.
    if (where.empty())
        return Usage("--db: libpq cannot read this URL (it is not shown here: it may hold a password)");
    if (HoldsPassword(setup.url))
        std::fprintf(stderr, "ovov: %s\n", kPasswordInUrlWarning);
    // A token file that is given must be usable, even for a loopback address. Without one, only a
    // loopback address is accepted.
    if (tokenFile) {
        std::string error;
        setup.token = ReadToken(*tokenFile, error);
        if (!setup.token)
            return Usage(error);
    } else if (!IsLoopbackAddress(setup.address)) {
        return Usage("--listen " + TerminalText(setup.address) +
                     " is reached from other computers: give --token-file FILE, so that only those with the token "
                     "see the line");
    }

    // The signals must already be blocked in this thread (BlockInThisProcess), so that threads
    // started from here on inherit the mask and an interrupt arrives at the descriptor.
    InterruptSignals signals;
    LineServer server(setup);
    if (const std::string error = server.Start(); !error.empty()) {
        std::fprintf(stderr, "ovov: %s: %s\n", where.c_str(), TerminalText(error).c_str());
        return kExitFailed;
    }
    // The port comes from the started server, not from the setup, so the link names the one it
    // reports.
    const std::string base = "http://" + UrlHost(setup.address) + ":" + std::to_string(server.Port());
    std::printf("The line's page: %s/ (%s%s)\n", base.c_str(), where.c_str(),
                setup.batch ? (", batch " + TerminalText(*setup.batch)).c_str() : "");
    if (setup.token)
        std::printf("A one-time link for a browser: %s%s\n", base.c_str(), server.NewLinkPath().c_str());
    // Standard output to a pipe or file is buffered, and the loop below can wait for hours;
    // without the flush a reader would not see the address.
    std::fflush(stdout);
    std::thread serving([&server] { server.Serve(); });
    for (;;) {
        pollfd wait{signals.Fd(), POLLIN, 0};
        // Waits without a time limit. A failed poll, or a wake-up with no signal to take, goes
        // round again.
        if (::poll(&wait, 1, -1) > 0 && signals.Take())
            break;
    }
    // Stop comes before join, because join waits until Serve returns. The thread must be joined
    // before it goes out of scope, or its destructor would end the program.
    server.Stop();
    serving.join();
    return kExitDone;
}
