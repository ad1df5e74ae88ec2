#include "app/VUROzuzApp.h"
#include "dialog/AppOptions.h"
#include "platform/InterruptSignals.h"
#include "session/TargetSession.h"

#include <QApplication>

#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Before Qt starts any thread: the dialog reads these signals itself (a logout inside the flash
    // write window must not end it unasked), and a closed output must never end it.
    InterruptSignals::BlockInThisProcess();
    // Help and version need no display.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(AppHelpText().c_str(), stdout);
            return 0;
        }
        if (argument == "--version") {
            std::fputs(AppVersionText().c_str(), stdout);
            return 0;
        }
    }

    QApplication application(argc, argv);
    // Qt takes the user's locale; the program starts in the plain one, with "." in numbers, until
    // the first change of mode switches it.
    std::setlocale(LC_ALL, "C");
    QApplication::setApplicationName(QStringLiteral("vedarer-ovov"));
    // No display name: the window system would add it to titles that already carry the name.
    QApplication::setDesktopFileName(QStringLiteral("vedarer-ovov"));

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    const AppOptions options = ParseAppOptions(arguments);
    if (const std::optional<int> status = AnswerWithoutDialog(options))
        return *status;

    CVUROzuzApp app(options);
    app.InitInstance();
    return g_nExitCode;
}
