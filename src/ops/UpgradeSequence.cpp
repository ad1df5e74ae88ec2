#include "UpgradeSequence.h"

#include "ControlIds.h"
#include "EndingText.h"
#include "FirmwareIdentity.h"
#include "FlashPlan.h"
#include "FlashProgramming.h"
#include "Format.h"
#include "NextSerialNumber.h"
#include "OperationScope.h"
#include "ScanHex.h"
#include "SerialNumberBurn.h"
#include "TargetSession.h"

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
        if (m_controls.IsChecked(ctl::kSerialOption) && !SerialOffsetFits())
            return EarlyEnd(Outcome::Refused);
        // Nothing may change the flash before every range it will touch has been checked.
        const FlashPlan plan = MakeFlashPlan(ReadUpgradeInputs(m_session, m_paths));
        if (plan.Refused()) {
            m_controls.MessageBox(plan.refusal);
            m_session.m_report.SetFailure(plan.refusal);
            return EarlyEnd(plan.refusalOutcome);
        }

        m_session.g_bUpgradeRefused = false;
        if (plan.rewritesIdentity) {
            OnWriteId(m_session);
            Note(m_session.g_bUpgradeRefused ? Outcome::Refused : m_session.m_outcome.load());
        }

        if (m_controls.IsChecked(ctl::kCodeSelected) && !m_session.g_bUpgradeRefused) {
            const PhaseResult code = ProgramCodeImage(m_session, m_paths, &plan);
            Note(m_session.m_outcome);
            if (code == PhaseResult::Abort)
                return EarlyEnd(m_session.m_outcome);
            if (code == PhaseResult::Finish)
                return FinalStep();
        }
        if (m_controls.IsChecked(ctl::kDataSelected)) {
            ProgramDataImage(m_session, m_paths);
            Note(m_session.m_outcome);
        }
        if (m_controls.IsChecked(ctl::kSerialOption)) {
            if (!BurnSerialNumber(m_session))
                return EarlyEnd(m_session.m_outcome);
            AdvanceSerialNumber();
        }
        FinalStep();
    }

private:
    // The offset check needs the flash size, which not every chip reports: without it, no check.
    bool SerialOffsetFits()
    {
        m_session.m_strScratch = m_controls.Text(ctl::kOffset);
        if (const auto offset = ScanHex(m_session.m_strScratch))
            m_session.m_seriesOffset = static_cast<std::int32_t>(*offset);
        m_session.Trace().Write(Format("SeriesOffset =%x\n", static_cast<unsigned>(m_session.m_seriesOffset)));
        const auto flashSize = ScanHex(m_session.m_strFlashSize);
        if (!flashSize || static_cast<std::uint32_t>(m_session.m_seriesOffset) < *flashSize)
            return true;
        m_controls.ShowWarning("Warning", "\nOffset address is larger than SPI flash size.\n ");
        m_controls.SetText(ctl::kProgressText, "");
        m_controls.SetProgress(0);
        return false;
    }

    void AdvanceSerialNumber()
    {
        m_session.m_strNumberText = m_controls.Text(ctl::kNumber);
        m_controls.SetText(ctl::kNumber, NextSerialNumber(m_session.m_strNumberText));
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
