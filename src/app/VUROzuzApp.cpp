#include "VUROzuzApp.h"

#include "DevicePlatform.h"
#include "InterruptSignals.h"
#include "LogindInhibitor.h"
#include "SimulatedPlatform.h"
#include "SimulatedTransmitter.h"
#include "StreamTraceSink.h"
#include "TargetSession.h"
#include "UdevDevicePlatform.h"
#include "UserPrompts.h"
#include "VUROzuzDlg.h"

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

    std::shared_ptr<SimulatedTransmitter> simulated;
    std::unique_ptr<DevicePlatform> platform;
    if (m_options.simulate) {
        SimConfig config;
        config.timing.enabled = true;
        simulated = std::make_shared<SimulatedTransmitter>(clock, config);
        simulated->Unplug();
        platform = std::make_unique<SimulatedPlatform>(simulated);
    } else {
        platform = std::make_unique<UdevDevicePlatform>(&trace);
    }

    // The simulated transmitter's flash is no reason to keep the computer awake.
    LogindInhibitor inhibitor(trace);
    CVUROzuzDlg dialog(DialogServices{clock, trace, prompts, *platform, {}, simulated ? nullptr : &inhibitor});
    if (simulated)
        dialog.Logic().PlugInOnceIdle([simulated] { simulated->Plug(); });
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
