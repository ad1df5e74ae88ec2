#include "ExecuteDispatch.h"

#include "ControlIds.h"
#include "ControlMap.h"
#include "FieldRequests.h"
#include "FlashDump.h"
#include "SramDownload.h"
#include "TargetSession.h"
#include "Upgrade.h"
#include "UpgradePlan.h"

namespace {

class Dispatcher {
public:
    Dispatcher(TargetSession& session, TargetDetector& detector, ControlMap& controls)
        : m_session(session), m_detector(detector), m_controls(controls)
    {
    }

    ExecuteAction Run()
    {
        switch (m_controls.ModeSelection()) {
        case mode::kSramDownload: return SramDownload();
        case mode::kFlashUpgrade: return FlashUpgrade();
        default: return Dump();
        }
    }

private:
    ExecuteAction SramDownload()
    {
        if (m_session.m_nCodeFileSize <= 0) {
            m_controls.MessageBox("Please Check your file!!");
            return Refuse(Outcome::BadInput);
        }
        DownloadToSram(m_session, SramPlan{m_session.CopyPaths().codePath});
        return ExecuteAction::SramDownload;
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
        switch (RunUpgrade(m_session, m_detector, *checked.plan).route) {
        case OperationResult::Route::None: return ExecuteAction::Nothing;
        case OperationResult::Route::Sequence: return ExecuteAction::Upgrade;
        case OperationResult::Route::ViaLoader: break;
        }
        return ExecuteAction::LoaderUpgrade;
    }

    ExecuteAction Dump()
    {
        DumpFlash(m_session, ReadDumpPlan(m_controls, m_session.CopyPaths()));
        return ExecuteAction::Dump;
    }

    ExecuteAction Refuse(Outcome outcome)
    {
        m_session.m_outcome = outcome;
        return ExecuteAction::Nothing;
    }

    TargetSession& m_session;
    TargetDetector& m_detector;
    ControlMap& m_controls;
};

}  // namespace

bool OnBnClickedExecute(TargetSession& session, TargetDetector& detector, ControlMap& controls)
{
    if (!session.m_bConnected)
        return false;
    bool idle = false;
    if (!session.m_bBusy.compare_exchange_strong(idle, true))
        return false;
    if (session.PostJob([&session, &detector, &controls] { DispatchExecute(session, detector, controls); }, kExecuteJob))
        return true;
    session.m_bBusy = false;
    return false;
}

ExecuteAction DispatchExecute(TargetSession& session, TargetDetector& detector, ControlMap& controls)
{
    const ExecuteAction action = Dispatcher(session, detector, controls).Run();
    // A refusal ends here; an operation has cleared the flag itself by now.
    session.m_bBusy = false;
    return action;
}
