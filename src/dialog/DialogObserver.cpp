/*
 * Turns what a running operation reports into calls on the dialog's control map: texts go to
 * labels, percentages to the progress display, and questions come back with the user's answer. The
 * operation thus needs no knowledge of control ids. Most calls are passed straight on, but
 * InputsLocked remembers which fields it disabled, so a lock has to be followed by an unlock
 * before those fields can be used again.
 */
#include "dialog/DialogObserver.h"

#include "dialog/ControlIds.h"

namespace {

// The fields an operation's plan is taken from: locked while it runs, so that what is shown is what
// runs, and given back as they were.
constexpr int kPlanFields[] = {ctl::kNumber,       ctl::kOffset,       ctl::kDataAddress,
                               ctl::kDataPath,     ctl::kSerialOption, ctl::kDataSelected,
                               ctl::kCodeSelected, ctl::kCheckId,      ctl::kIdText};

// The serial number leaves the switch and shares the final return, which also covers a value
// outside the enumerators. With no default label, compilers can warn when a new enumerator is not
// handled.
int ControlOf(OperationFact fact)
{
    switch (fact) {
    case OperationFact::Chip: return ctl::kChipIdentity;
    case OperationFact::Installed: return ctl::kInstalledVersion;
    case OperationFact::IdentityHex: return ctl::kIdHex;
    case OperationFact::NextSerialNumber: break;
    }
    return ctl::kNumber;
}

}  // namespace

void DialogObserver::Step(std::string_view text)
{
    m_controls.SetText(ctl::kProgressText, text);
}

void DialogObserver::Status(std::string_view text)
{
    m_controls.SetText(ctl::kStatus, text);
}

void DialogObserver::Progress(int percent)
{
    m_controls.SetProgress(percent);
}

void DialogObserver::BeginStep(std::string_view text, int percent)
{
    m_controls.SetStep(text, percent);
}

void DialogObserver::ProgressBytes(int percent, std::int64_t done, std::int64_t total)
{
    m_controls.SetProgressBytes(percent, done, total);
}

void DialogObserver::Message(std::string_view text)
{
    m_controls.MessageBox(text);
}

bool DialogObserver::Ask(std::string_view question)
{
    return m_controls.AskOkCancel(question);
}

void DialogObserver::Warning(std::string_view title, std::string_view text)
{
    m_controls.ShowWarning(title, text);
}

void DialogObserver::Fact(OperationFact fact, std::string_view text)
{
    m_controls.SetText(ControlOf(fact), text);
}

void DialogObserver::InputsLocked(bool locked)
{
    const bool enable = !locked;
    m_controls.Enable(ctl::kMode, enable);
    m_controls.AcceptFiles(enable);
    if (m_controls.IsChecked(ctl::kCodeSelected))
        m_controls.Enable(ctl::kCodeButton, enable);
    if (m_controls.IsChecked(ctl::kDataSelected))
        m_controls.Enable(ctl::kDataButton, enable);
    // A repeated lock keeps the list collected by the first one.
    if (locked && m_lockedFields.empty()) {
        for (const int field : kPlanFields) {
            // Only fields enabled at this moment are noted. With the serial-number option off, for
            // example, its offset and number edits are already disabled, so they are not listed
            // and stay disabled after the unlock.
            if (m_controls.IsEnabled(field)) {
                m_lockedFields.push_back(field);
                m_controls.Enable(field, false);
            }
        }
    } else if (!locked) {
        // An unlock with no lock before it finds the list empty and leaves the plan fields alone.
        for (const int field : m_lockedFields)
            m_controls.Enable(field, true);
        m_lockedFields.clear();
    }
}

// Execute is not among the plan fields, so unlocking the inputs does not enable it; that takes
// this call.
void DialogObserver::StartAllowed(bool allowed)
{
    m_controls.Enable(ctl::kExecute, allowed);
}

void DialogObserver::DetectionStarted()
{
    m_controls.Enable(ctl::kCodePathText, true);
    m_controls.Enable(ctl::kCodePath, true);
}

void DialogObserver::TargetGone()
{
    m_controls.Enable(ctl::kExit, true);
    m_controls.Enable(ctl::kReconnect, true);
}

void DialogObserver::VersionCheckDue()
{
    m_controls.StartVersionTimer();
}

void DialogObserver::ExchangeFields(bool save)
{
    m_controls.UpdateData(save);
}
