#include "ops/UpgradeSequence.h"

#include "ops/EndingText.h"
#include "ops/FirmwareIdentity.h"
#include "ops/FlashPlan.h"
#include "ops/FlashProgramming.h"
#include "ops/NextSerialNumber.h"
#include "ops/ParseHex.h"
#include "ops/SerialNumberBurn.h"
#include "ops/UpgradePlan.h"
#include "session/Format.h"
#include "session/OperationScope.h"
#include "session/TargetSession.h"

namespace {

bool IsFailure(Outcome outcome)
{
    return outcome != Outcome::Done && outcome != Outcome::None && outcome != Outcome::Refused;
}

class UpgradeSequence {
public:
    UpgradeSequence(TargetSession& session, OperationScope& scope)
        : m_session(session), m_scope(scope), m_observer(session.Observer())
    {
    }

    // Runs the plan as it was checked: no field and no file length is read again here.
    void Run(const UpgradePlan& plan)
    {
        m_session.m_report.Clear();
        m_observer.StartAllowed(false);
        if (!m_session.Device()) {
            m_observer.Message("No Device Handle");
            m_session.m_report.SetFailure("No Device Handle");
            return EarlyEnd(Outcome::NoTarget);
        }
        if (plan.serial && !SerialOffsetFits(plan.serial->offset))
            return EarlyEnd(Outcome::Refused);

        m_session.g_bUpgradeRefused = false;
        // Without the code the record stays as it is; the device type is still checked, since the
        // data image's and the serial number's places belong to the image's kind of device.
        if (plan.flash.rewritesIdentity || plan.checkId) {
            IdentityRewrite rewrite{plan.checkId, plan.image.name, plan.idText};
            rewrite.rewrite = plan.flash.rewritesIdentity;
            const IdentityStep step = RewriteIdentityRecord(m_session, rewrite);
            const Outcome identity = m_session.m_outcome;
            // Another kind of device, answered Cancel: nothing at all is written to it.
            if (step == IdentityStep::OtherDevice)
                return EarlyEnd(Outcome::Refused);
            // A refusal (a question answered Cancel) skips the code image only; a device failure of
            // the step stops the upgrade, before the erase or right after it.
            if (identity != Outcome::Done && identity != Outcome::Refused && identity != Outcome::BadInput)
                return EarlyEnd(identity);
            Note(m_session.g_bUpgradeRefused ? Outcome::Refused : identity);
        }
        // A front end that is closing answered the questions Cancel: what they let go on is not
        // started either.
        if (m_session.Guard().StopRequested() && m_session.Guard().MayStopNow()) {
            m_session.m_report.SetFailure(kStoppedBeforeWriting);
            return EarlyEnd(Outcome::Refused);
        }

        if (plan.programCode && !m_session.g_bUpgradeRefused) {
            const PhaseResult code = ProgramCodeImage(m_session, FilePaths{plan.image.path, plan.image.name, {}, {}},
                                                      &plan.flash, plan.image.length);
            Note(m_session.m_outcome);
            if (code == PhaseResult::Abort)
                return EarlyEnd(m_session.m_outcome);
            if (code == PhaseResult::Finish)
                return FinalStep();
        }
        if (plan.data) {
            ProgramDataImage(m_session, plan.data->image.path, plan.data->start, &plan.flash, plan.data->image.length);
            Note(m_session.m_outcome);
        }
        if (plan.serial) {
            if (!BurnSerialNumber(m_session, plan.serial->number, plan.serial->offset))
                return EarlyEnd(m_session.m_outcome);
            m_session.m_report.SetNextSerial(NextSerialNumber(plan.serial->number));
            m_observer.Fact(OperationFact::NextSerialNumber, NextSerialNumber(plan.serial->number));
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
        m_observer.Warning("Warning", "\nOffset address is larger than SPI flash size.\n ");
        m_observer.BeginStep("", 0);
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
            m_observer.Step(*text);
    }

    void FinalStep()
    {
        m_scope.FreeControls();
        m_observer.StartAllowed(true);
        ShowEnding(m_worst);
        m_session.m_outcome = m_worst;
        if (m_session.m_bConnected)
            m_observer.VersionCheckDue();
    }

    void EarlyEnd(Outcome outcome)
    {
        Note(outcome == Outcome::Done ? Outcome::Failed : outcome);
        ShowEnding(m_worst);
        m_session.m_outcome = m_worst;
        m_scope.FreeControls();
        m_observer.StartAllowed(true);
    }

    TargetSession& m_session;
    OperationScope& m_scope;
    OperationObserver& m_observer;
    Outcome m_worst = Outcome::Done;
};

}  // namespace

void UpgradeFirmware(TargetSession& session, const UpgradePlan& plan)
{
    session.Observer().Progress(0);
    OperationScope scope(session);
    UpgradeSequence(session, scope).Run(plan);
}
