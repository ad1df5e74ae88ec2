/*
 * Turns the argument list into an AppOptions value, then answers help, version and usage errors
 * with text and an exit status. Parsing prints nothing, it just records an action and perhaps an
 * error; AnswerWithoutDialog acts on them, and its empty result tells the caller to go on to the
 * dialog.
 */
#include "dialog/AppOptions.h"

#include <cstdio>

#ifndef OVOV_VERSION
// Has to be a string literal, also when the build defines it: AppVersionText joins it to its
// neighbours by literal concatenation.
#define OVOV_VERSION "1.4.0"
#endif

// The first help, version or bad argument ends the scan, so order decides: "--help --bogus" shows
// the help, "--bogus --help" is a usage error. Repeating --record keeps the last file.
AppOptions ParseAppOptions(const std::vector<std::string>& arguments)
{
    AppOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.action = AppOptions::Action::ShowHelp;
            return options;
        }
        if (argument == "--version") {
            options.action = AppOptions::Action::ShowVersion;
            return options;
        }
        if (argument == "--simulate") {
            options.simulate = true;
            continue;
        }
        if (argument == "--trace") {
            options.trace = true;
            continue;
        }
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test; the prefix is 9 characters long, so "--record=a.gz" yields "a.gz".
        if (argument.rfind("--record=", 0) == 0) {
            options.record = argument.substr(9);
            continue;
        }
        if (argument == "--record") {
            // The bounds test comes first, so the next element is read only if it exists.
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
                options.action = AppOptions::Action::BadUsage;
                options.error = "--record needs a FILE";
                return options;
            }
            // Stepping i past the file name keeps the loop from rejecting it as an unknown
            // argument.
            options.record = arguments[++i];
            continue;
        }
        options.action = AppOptions::Action::BadUsage;
        options.error = "unknown argument: " + argument;
        return options;
    }
    return options;
}

std::string AppHelpText()
{
    return "Usage: vedarer-ovov [--simulate] [--trace] [--record FILE]\n"
           "\n"
           "Upgrades the firmware of the Qmv7 flash transmitter over USB.\n"
           "Hold the transmitter's test button while switching it on and connect it with a mini USB\n"
           "cable: the dialog finds it, shows \"Connected\" and the installed firmware, and upgrades it\n"
           "with Execute or the Enter key.\n"
           "\n"
           "The image is ./TX_Zarn_Can_V1010.bin in the current folder, or a file dropped anywhere\n"
           "on the dialog or chosen with \"Open image...\" in its right-click menu; the flash loader\n"
           "./Zarn_TTL.zarn is taken from the current folder.\n"
           "\n"
           "Options:\n"
           "  --simulate   work with the built-in simulated transmitter, which is plugged in\n"
           "               shortly after start in its boot mode (no hardware needed)\n"
           "  --trace      print diagnostic lines (each command's result, the device found, ...)\n"
           "               on standard output\n"
           "  --record FILE  record every command sent to the transmitter and its answer, and\n"
           "               every transmitter that came or went, in FILE (gzip-compressed JSON\n"
           "               lines; `ovov recording show FILE` prints it). A recording holds\n"
           "               firmware bytes and the transmitter's serial number\n"
           "  --help       show this text\n"
           "  --version    show the version\n"
           "\n"
#ifndef _WIN32
           "Qt's own options (-platform, -style, ...) are accepted as well.\n"
#endif
           "The program always ends with exit status 255 (-1) once the dialog has run.\n";
}

std::string AppVersionText()
{
    return "vedarer-ovov " OVOV_VERSION " (Vedarer Ovov v1.4)\n";
}

std::optional<int> AnswerWithoutDialog(const AppOptions& options)
{
    switch (options.action) {
    case AppOptions::Action::ShowHelp: std::fputs(AppHelpText().c_str(), stdout); return 0;
    case AppOptions::Action::ShowVersion: std::fputs(AppVersionText().c_str(), stdout); return 0;
    case AppOptions::Action::BadUsage:
        // The user's argument goes in through %s, not as the format, so a percent sign in it
        // prints unchanged.
        std::fprintf(stderr, "vedarer-ovov: %s\n%s", options.error.c_str(), AppHelpText().c_str());
        return 2;
    case AppOptions::Action::RunDialog: break;
    }
    return std::nullopt;
}
