/*
 * Carries a press of Execute from the user-interface thread to the device worker and runs the
 * operation the mode list selects. OnBnClickedExecute() claims m_bBusy and posts a job; the job
 * calls DispatchExecute(), whose Dispatcher reads the fields, has them checked and runs the plan.
 * The claim is given back when the dispatch ends, or at once when the job cannot be posted.
 */
#include "dialog/ExecuteDispatch.h"

#include "dialog/ControlIds.h"
#include "dialog/ControlMap.h"
#include "dialog/DialogRefusalText.h"
#include "dialog/FieldRequests.h"
#include "ops/FlashDump.h"
#include "ops/OperationInputs.h"
#include "ops/SramDownload.h"
#include "ops/Upgrade.h"
#include "ops/UpgradePlan.h"
#include "session/TargetSession.h"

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
        // Any selection other than the two modes above is handled as a dump.
        default: return Dump();
        }
    }

private:
    ExecuteAction SramDownload()
    {
        // The same check as every front end's, each refusal in the text the dialog always showed.
        const std::string image = m_session.CopyPaths().codePath;
        if (const std::optional<PlanRefusal> refusal = CheckSramImage(image))
            return Refuse(*refusal, SramRefusalText(*refusal));
        DownloadToSram(m_session, SramPlan{image});
        return ExecuteAction::SramDownload;
    }

    ExecuteAction FlashUpgrade()
    {
        // Every input is checked before the first command, the loader's included: a refusal here
        // is the one every front end gives for the same request.
        const CheckedUpgrade checked = CheckUpgradeRequest(ReadUpgradeRequest(m_controls, m_session.CopyPaths()));
        if (!checked.plan)
            return Refuse(checked.refusal, DialogRefusalText(checked.refusal));
        // A checked plan can still end without a route, which is reported as Nothing. ViaLoader
        // leaves the switch for the return below; a route added later without a case would also be
        // reported as a loader upgrade.
        switch (RunUpgrade(m_session, m_detector, *checked.plan).route) {
        case OperationResult::Route::None: return ExecuteAction::Nothing;
        case OperationResult::Route::Sequence: return ExecuteAction::Upgrade;
        case OperationResult::Route::ViaLoader: break;
        }
        return ExecuteAction::LoaderUpgrade;
    }

    ExecuteAction Dump()
    {
        const DumpRequest request = ReadDumpRequest(m_controls, m_session.CopyPaths());
        if (const std::optional<PlanRefusal> refusal = CheckDumpRequest(request))
            return Refuse(*refusal, DialogRefusalText(*refusal));
        // The dereference relies on the check having refused a request without a size, which is
        // what ReadDumpRequest() delivers for text it cannot parse.
        DumpFlash(m_session, DumpPlan{request.file, *request.size});
        return ExecuteAction::Dump;
    }

    // The user and the session's report get the same text. The box comes first, so the failure and
    // the outcome are set only once that call has returned.
    ExecuteAction Refuse(const PlanRefusal& refusal, const std::string& shown)
    {
        m_controls.MessageBox(shown);
        m_session.m_report.SetFailure(shown);
        m_session.m_outcome = refusal.outcome;
        return ExecuteAction::Nothing;
    }

    TargetSession& m_session;
    TargetDetector& m_detector;
    ControlMap& m_controls;
};

}  // namespace

bool OnBnClickedExecute(TargetSession& session, TargetDetector& detector, ControlMap& controls,
                        std::function<void(ExecuteAction)> ended)
{
    if (!session.m_bConnected)
        return false;
    bool idle = false;
    // Tests and claims the flag in one atomic step, so of two presses at the same moment only one
    // gets past here.
    if (!session.m_bBusy.compare_exchange_strong(idle, true))
        return false;
    // The job holds references to the session, the detector and the controls, so all three must
    // outlive it; only `ended` is its own.
    const auto job = [&session, &detector, &controls, ended = std::move(ended)] {
        const ExecuteAction action = DispatchExecute(session, detector, controls);
        if (ended)
            ended(action);
    };
    if (session.PostJob(job, kExecuteJob))
        return true;
    // No job will run to clear the flag, and without this every later press would find the session
    // busy.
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
