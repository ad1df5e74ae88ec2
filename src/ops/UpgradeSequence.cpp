#include "UpgradeSequence.h"

#include "ControlIds.h"
#include "EndingText.h"
#include "FirmwareIdentity.h"
#include "FlashPlan.h"
#include "FlashProgramming.h"
#include "Format.h"
#include "NextSerialNumber.h"
#include "OperationScope.h"
#include "ParseHex.h"
#include "SerialNumberBurn.h"
#include "TargetSession.h"
#include "UpgradePlan.h"

namespace {

bool IsFailure(Outcome outcome)
{
    return outcome != Outcome::Done && outcome != Outcome::None && outcome != Outcome::Refused;
}

class UpgradeSequence {
public:
    UpgradeSequence(TargetSession& session, OperationScope& scope)
        : m_session(session), m_scope(scope), m_controls(session.Controls()), m_paths(session.CopyPaths())
    {
    }

    void Run()
    {
        m_session.m_report.Clear();
        m_controls.Enable(ctl::kExecute, false);
        if (!m_session.Device()) {
            m_controls.MessageBox("No Device Handle");
            m_session.m_report.SetFailure("No Device Handle");
            return EarlyEnd(Outcome::NoTarget);
        }
        // Nothing may change the flash before every input and every range it will touch has been
        // checked, by the same check every front end's Execute went through.
        UpgradeRequest request = ReadUpgradeRequest(m_controls, m_paths);
        request.loader.reset();  // it runs by now
        CheckedUpgrade checked = CheckUpgradeRequest(request);
        if (!checked.plan) {
            m_controls.MessageBox(checked.refusal.message);
            m_session.m_report.SetFailure(checked.refusal.message);
            return EarlyEnd(checked.refusal.outcome);
        }
        const UpgradePlan& plan = *checked.plan;
        if (plan.serial && !SerialOffsetFits(plan.serial->offset))
            return EarlyEnd(Outcome::Refused);

        m_session.g_bUpgradeRefused = false;
        if (plan.flash.rewritesIdentity) {
            RewriteIdentityRecord(m_session, IdentityRewrite{plan.checkId, plan.image.name, plan.idText});
            const Outcome identity = m_session.m_outcome;
            // A refusal (a question answered Cancel) skips the code image only; a device failure of
            // the step stops the upgrade, before the erase or right after it.
            if (identity != Outcome::Done && identity != Outcome::Refused && identity != Outcome::BadInput)
                return EarlyEnd(identity);
            Note(m_session.g_bUpgradeRefused ? Outcome::Refused : identity);
        }

        if (plan.programCode && !m_session.g_bUpgradeRefused) {
            const PhaseResult code = ProgramCodeImage(m_session, m_paths, &plan.flash);
            Note(m_session.m_outcome);
            if (code == PhaseResult::Abort)
                return EarlyEnd(m_session.m_outcome);
            if (code == PhaseResult::Finish)
                return FinalStep();
        }
        if (plan.data) {
            ProgramDataImage(m_session, plan.data->image.path, plan.data->start);
            Note(m_session.m_outcome);
        }
        if (plan.serial) {
            if (!BurnSerialNumber(m_session, plan.serial->number, plan.serial->offset))
                return EarlyEnd(m_session.m_outcome);
            m_controls.SetText(ctl::kNumber, NextSerialNumber(plan.serial->number));
        }
        FinalStep();
    }

private:
    // The offset check needs the flash size, which not every chip reports: without it, no check.
    bool SerialOffsetFits(std::uint32_t offset)
    {
        m_session.m_seriesOffset = static_cast<std::int32_t>(offset);
        m_session.Trace().Write(Format("SeriesOffset =%x\n", offset));
        const auto flashSize = ParseHex(m_session.m_strFlashSize);
        if (!flashSize || offset < *flashSize)
            return true;
        m_controls.ShowWarning("Warning", "\nOffset address is larger than SPI flash size.\n ");
        m_controls.SetText(ctl::kProgressText, "");
        m_controls.SetProgress(0);
        return false;
    }

    // Remembers the first step that did not end well; a failure outweighs an earlier refusal,
    // which let the later steps run.
    void Note(Outcome outcome)
    {
        if (outcome == Outcome::Done || outcome == Outcome::None)
            return;
        if (m_worst == Outcome::Done || (m_worst == Outcome::Refused && IsFailure(outcome)))
            m_worst = outcome;
    }

    void ShowEnding(Outcome outcome)
    {
        if (const auto text = EndingText(outcome, m_session.m_report.Get()))
            m_controls.SetText(ctl::kProgressText, *text);
    }

    void FinalStep()
    {
        m_scope.FreeControls();
        m_controls.Enable(ctl::kExecute, true);
        ShowEnding(m_worst);
        m_session.m_outcome = m_worst;
        if (m_session.m_bConnected)
            m_controls.StartVersionTimer();
    }

    void EarlyEnd(Outcome outcome)
    {
        Note(outcome == Outcome::Done ? Outcome::Failed : outcome);
        ShowEnding(m_worst);
        m_session.m_outcome = m_worst;
        m_scope.FreeControls();
        m_controls.Enable(ctl::kExecute, true);
    }

    TargetSession& m_session;
    OperationScope& m_scope;
    ControlMap& m_controls;
    const FilePaths m_paths;
    Outcome m_worst = Outcome::Done;
};

}  // namespace

void UpgradeFirmware(TargetSession& session)
{
    session.Controls().SetProgress(0);
    OperationScope scope(session);
    UpgradeSequence(session, scope).Run();
}
