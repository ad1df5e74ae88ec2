#include "UpgradeSequence.h"

#include "ControlIds.h"
#include "FirmwareIdentity.h"
#include "FlashProgramming.h"
#include "Format.h"
#include "NextSerialNumber.h"
#include "OperationScope.h"
#include "ScanHex.h"
#include "SerialNumberBurn.h"
#include "TargetSession.h"

namespace {

class UpgradeSequence {
public:
    UpgradeSequence(TargetSession& session, OperationScope& scope)
        : m_session(session), m_scope(scope), m_controls(session.Controls()), m_paths(session.CopyPaths())
    {
    }

    void Run()
    {
        m_controls.Enable(ctl::kExecute, false);
        if (!m_session.Device()) {
            m_controls.MessageBox("No Device Handle");
            return EarlyEnd(Outcome::NoTarget);
        }
        if (m_controls.IsChecked(ctl::kSerialOption) && !SerialOffsetFits())
            return EarlyEnd(Outcome::Refused);

        g_bUpgradeRefused = false;
        OnWriteId(m_session);
        Note(g_bUpgradeRefused ? Outcome::Refused : m_session.m_outcome.load());

        if (m_controls.IsChecked(ctl::kCodeSelected) && !g_bUpgradeRefused) {
            const PhaseResult code = ProgramCodeImage(m_session, m_paths);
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

    // Remembers the first step that did not end well.
    void Note(Outcome outcome)
    {
        if (m_worst == Outcome::Done && outcome != Outcome::Done && outcome != Outcome::None)
            m_worst = outcome;
    }

    void FinalStep()
    {
        m_scope.FreeControls();
        m_controls.Enable(ctl::kExecute, true);
        m_controls.SetText(ctl::kProgressText, "Complete!");
        m_session.m_outcome = m_worst;
        if (m_session.m_bConnected)
            m_controls.StartVersionTimer();
    }

    void EarlyEnd(Outcome outcome)
    {
        m_session.m_outcome = outcome == Outcome::Done ? Outcome::Failed : outcome;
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
