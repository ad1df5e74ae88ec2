/*
 * Takes an Execute press from the user-interface thread to a finished operation on the device
 * worker. The press claims m_bBusy and posts a job; the job builds a short-lived dispatcher that
 * picks a path by the selected mode, checks its inputs and runs the operation synchronously. The
 * first byte of the session's shared m_reply tells whether the loader answered, which steers both
 * the download and the upgrade. The busy flag is released when the dispatch returns, or at once if
 * posting fails.
 */
#include "ExecuteDispatch.h"

#include "ControlIds.h"
#include "FlashDump.h"
#include "LoaderUpgrade.h"
#include "SramDownload.h"
#include "TargetSession.h"
#include "UpgradePlan.h"
#include "UpgradeSequence.h"
#include "daverivur.h"

namespace {

constexpr int kReadyQueries = 4;

class Dispatcher {
public:
    Dispatcher(TargetSession& session, TargetDetector& detector)
        : m_session(session), m_detector(detector), m_controls(session.Controls())
    {
    }

    ExecuteAction Run()
    {
        switch (m_controls.ModeSelection()) {
        case mode::kSramDownload: return SramDownload();
        case mode::kFlashUpgrade: return FlashUpgrade();
        // Any mode value other than the two above ends in a dump.
        default: return Start(ExecuteAction::Dump, [](TargetSession& s, TargetDetector&) { DumpThreadProc(s); });
        }
    }

private:
    ExecuteAction SramDownload()
    {
        if (m_session.m_nCodeFileSize <= 0) {
            m_controls.MessageBox("Please Check your file!!");
            return Refuse(Outcome::BadInput);
        }
        IbrQueryReady(m_session.Device(), m_session.Trace(), m_session.m_reply);
        // The flag is only ever raised here; a different reply leaves m_bNeedReboot as it was.
        if (m_session.m_reply[0] == kLoaderReady)
            m_session.m_bNeedReboot = true;
        return Start(ExecuteAction::SramDownload,
                     [](TargetSession& s, TargetDetector&) { DownloadThreadProc(s); });
    }

    ExecuteAction FlashUpgrade()
    {
        // Every input is checked before the first command, the loader's included: a refusal here
        // is the one every front end gives for the same request.
        const CheckedUpgrade checked = CheckUpgradeRequest(ReadUpgradeRequest(m_controls, m_session.CopyPaths()));
        if (!checked.plan) {
            m_controls.MessageBox(checked.refusal.message);
            m_session.m_report.SetFailure(checked.refusal.message);
            return Refuse(checked.refusal.outcome);
        }
        m_controls.SetText(ctl::kProgressText, "Download to SPI Falsh");
        const DeviceHandle device = m_session.Device();
        if (!IbrProbe(device, m_session.m_reply))
            return Refuse(Outcome::NoTarget);
        // Stops at the first query that succeeds. Four failures are no refusal: the reply byte
        // below still picks the route.
        for (int attempt = 0; attempt < kReadyQueries; ++attempt)
            if (IbrQueryReady(device, m_session.Trace(), m_session.m_reply))
                break;
        // What runs is the plan checked here: nothing reads the fields again.
        const UpgradePlan& plan = *checked.plan;
        m_session.m_outcome = Outcome::None;
        if (m_session.m_reply[0] == kLoaderReady) {
            UpgradeFirmware(m_session, plan);
            return ExecuteAction::Upgrade;
        }
        UpgradeViaLoader(m_session, m_detector, plan);
        return ExecuteAction::LoaderUpgrade;
    }

    ExecuteAction Start(ExecuteAction action, void (*work)(TargetSession&, TargetDetector&))
    {
        // Cleared first so that an earlier operation's outcome cannot pass for this one's. The
        // returned action names what ran, not how it ended.
        m_session.m_outcome = Outcome::None;
        work(m_session, m_detector);
        return action;
    }

    ExecuteAction Refuse(Outcome outcome)
    {
        // Leaves m_bBusy alone, since DispatchExecute clears it after Run returns.
        m_session.m_outcome = outcome;
        return ExecuteAction::Nothing;
    }

    TargetSession& m_session;
    TargetDetector& m_detector;
    ControlMap& m_controls;
};

}  // namespace

bool OnBnClickedExecute(TargetSession& session, TargetDetector& detector)
{
    if (!session.m_bConnected)
        return false;
    bool idle = false;
    // Test and claim are one atomic step, so two presses cannot both post a job.
    if (!session.m_bBusy.compare_exchange_strong(idle, true))
        return false;
    // The job holds references, so session and detector must outlive it.
    if (session.PostJob([&session, &detector] { DispatchExecute(session, detector); }, kExecuteJob))
        return true;
    // With no job to release the claim, later presses would be turned away for good.
    session.m_bBusy = false;
    return false;
}

ExecuteAction DispatchExecute(TargetSession& session, TargetDetector& detector)
{
    const ExecuteAction action = Dispatcher(session, detector).Run();
    // A refusal ends here; an operation has cleared the flag itself by now.
    session.m_bBusy = false;
    return action;
}
