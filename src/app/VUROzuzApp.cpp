#include "app/VUROzuzApp.h"

#include "app/UserPrompts.h"
#include "app/VUROzuzDlg.h"
#include "dialog/DialogTarget.h"
#include "platform/InterruptSignals.h"
#include "session/StreamTraceSink.h"
#include "session/TargetSession.h"

#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

[[noreturn]] void EndProcessNow()
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(g_nExitCode);
}

}  // namespace

CVUROzuzApp::CVUROzuzApp(AppOptions options) : m_options(options) {}

bool CVUROzuzApp::InitInstance()
{
    SteadyClock clock;
    // Diagnostic lines only when asked for: a terminal that started the dialog stays clean.
    StreamTraceSink standardOutput(stdout);
    NullTraceSink silent;
    TraceSink& trace = m_options.trace ? static_cast<TraceSink&>(standardOutput) : silent;
    QtUserPrompts prompts;

    DialogTarget target(m_options.simulate, clock, trace, m_options.record);
    CVUROzuzDlg dialog(DialogServices{clock, trace, prompts, target.Platform(), {}, target.Inhibitor()});
    target.ArriveIn(dialog.Logic());
    InterruptSignals interrupts;
    QSocketNotifier interruptNotifier(interrupts.Fd(), QSocketNotifier::Read);
    QObject::connect(&interruptNotifier, &QSocketNotifier::activated, &dialog, [&interrupts, &dialog] {
        while (const std::optional<int> interrupt = interrupts.Take())
            dialog.OnInterruptSignal(*interrupt);
    });
    dialog.DoModal();
    dialog.StopServingWorkers();
    // A job may still be running (an erase waits up to 30 s): the program ends without waiting.
    if (dialog.Session().HasPendingJobs())
        EndProcessNow();
    return false;
}
