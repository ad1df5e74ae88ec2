#include "dialog/DialogLogic.h"

#include "device/TargetDetector.h"
#include "dialog/ControlIds.h"
#include "dialog/DialogRefusalText.h"
#include "dialog/FieldRequests.h"
#include "ops/FirmwareIdentity.h"
#include "platform/DeviceMonitor.h"
#include "platform/DevicePlatform.h"
#include "platform/UserLocale.h"
#include "session/InterruptionGuard.h"
#include "session/TargetSession.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kHexFieldLimit = 8;

}  // namespace

DialogLogic::DialogLogic(DialogView& view, const DialogLogicServices& services)
    : m_view(view),
      m_trace(services.trace),
      m_platform(services.platform),
      m_uiControls(static_cast<ControlMap&>(*this),
                   [&view](std::function<void()> work) { view.Post(std::move(work)); }),
      m_observer(m_uiControls),
      m_session(std::make_unique<TargetSession>(m_observer, m_trace, services.clock)),
      m_detector(services.deviceRecordPath.empty()
                     ? std::make_unique<TargetDetector>(*m_session, m_platform)
                     : std::make_unique<TargetDetector>(*m_session, m_platform, services.deviceRecordPath)),
      m_iniFile([this](const std::string& text) { MessageBox(text); }),
      m_userDecimalSeparator(UserDecimalSeparator())
{
    m_session->Guard().SetInhibitor(services.inhibitor);
    // A question about stopping asked inside the write window has no reason once it closes.
    m_session->Guard().OnWindowClosed([this] {
        PostToSelf([this] {
            if (m_askingToStop)
                m_view.WithdrawQuestion();
        });
    });
    m_session->m_szModulePath = services.modulePath;
}

DialogLogic::~DialogLogic()
{
    *m_alive = false;
    StopServingWorkers();
    // The running job no longer waits for us; it ends before what it uses goes away.
    m_session->StopJobs();
    m_detector.reset();
    m_session.reset();
}

// The dialog ends: a question a worker still waits for is answered Cancel now, whatever the user
// clicks later, and no operation opens a write window any more (nothing more is erased).
void DialogLogic::EndDialog(int result)
{
    m_session->Guard().RequestStop();
    m_uiControls.Close();
    m_view.EndDialog(result);
}

void DialogLogic::StopServingWorkers()
{
    m_session->Guard().RequestStop();
    m_uiControls.Close();
    for (const int timerId : std::set<int>(m_runningTimers))
        StopTimer(timerId);
    m_view.WatchDevices(nullptr);
    m_monitor.reset();
}

void DialogLogic::OnInitDialog()
{
    if (m_bInitialised)
        return;
    m_bInitialised = true;

    // The start-up runs in the order the dialog always had; the About entry, the icon, the progress
    // bar's range and colours and the buttons' colours and pictures are the view's own.
    DoDataExchange(false);
    SetDefaultFiles();
    WatchDevices();
    m_detector->StartDetection();
    AddToolTips();
    FillModeList();
    AcceptFiles(true);
    StartTimer(kFileTimer, kFileTimerPeriodMs);
    m_session->m_bNeedReboot = false;
    SetExecuteTextForStart();
    SetText(ctl::kOffsetDisplay, "0");
    SetText(ctl::kNumberDisplay, "0");
    SwitchOffRedraw();
    SetText(ctl::kProductCaption, "Qmv7 Transmitter for");
    SetText(ctl::kInstalledVersion, "Unknown");
    if (m_plugIn)
        StartTimer(kArrivalTimer, kArrivalDelayMs);
}

void DialogLogic::PlugInOnceIdle(std::function<void()> plugIn)
{
    m_plugIn = std::move(plugIn);
    // Before the start-up steps a view may have no window to time with yet.
    if (m_bInitialised)
        StartTimer(kArrivalTimer, kArrivalDelayMs);
}

void DialogLogic::WatchDevices()
{
    m_monitor = m_platform.CreateMonitor([this](const DeviceEvent& event) {
        // Another transmitter, or the same one again: Enter starts its run at once.
        m_runEnded->store(false);
        m_detector->OnDeviceChange(event);
    });
    m_view.WatchDevices(m_monitor.get());
}

void DialogLogic::OnDeviceEvents()
{
    if (m_monitor)
        m_monitor->Dispatch();
}

void DialogLogic::PostToSelf(std::function<void()> work)
{
    m_view.Post([alive = std::weak_ptr<bool>(m_alive), work = std::move(work)] {
        if (const auto living = alive.lock(); living && *living)
            work();
    });
}

void DialogLogic::OnBnClickedExit()
{
    if (!MayClose())
        return;
    DoDataExchange(true);
    EndDialog(1);
}

void DialogLogic::OnCancel()
{
    if (MayClose())
        EndDialog(0);
}

// Inside the flash write window closing would leave the transmitter half-written: the user says so
// first, and Cancel is what a stray Enter chooses.
bool DialogLogic::MayClose()
{
    if (m_session->Guard().MayStopNow())
        return true;
    m_askingToStop = true;
    const bool stop =
        m_view.AskOkCancel(kQuestionCaption, kStopWhileWritingQuestion, DialogView::DefaultAnswer::Cancel);
    m_askingToStop = false;
    // An OK that comes after the write ended stops nothing: the question had lost its reason.
    return stop && !m_session->Guard().MayStopNow();
}

bool DialogLogic::MayStopNow() const
{
    return m_session->Guard().MayStopNow();
}

void DialogLogic::OnInterruptSignal(int)
{
    switch (m_interrupts.OnSignal(m_session->Guard().MayStopNow(), std::chrono::steady_clock::now())) {
    case InterruptPolicy::Verdict::StopNow:
        EndDialog(0);  // no question: whoever sent the signal has decided
        return;
    case InterruptPolicy::Verdict::Warn:
        // Modal, but the view still answers a second signal while it is open.
        m_view.Message(kQuestionCaption, kWriteWindowSignalWarning);
        return;
    case InterruptPolicy::Verdict::StopInsideWriteWindow:
        std::fprintf(stderr, "%s\n", kStoppedInsideWriteWindow);
        std::fflush(nullptr);
        std::_Exit(kExitInterrupted);
    }
}

void DialogLogic::OnReconnect()
{
    m_detector->OnReconnect();
}

void DialogLogic::StartTimer(int timerId, int periodMs)
{
    m_runningTimers.insert(timerId);
    m_view.StartTimer(timerId, periodMs);
}

void DialogLogic::StopTimer(int timerId)
{
    m_runningTimers.erase(timerId);
    m_view.StopTimer(timerId);
}

void DialogLogic::OnTimer(int timerId)
{
    if (timerId == kFileTimer) {
        ShowCodeFileInfo(CodePath());
        ShowDataFileInfo(DataPath());
    } else if (timerId == kVersionTimer) {
        StopTimer(kVersionTimer);
        // Skipped while an operation runs; the operation starts the timer again when it ends.
        OnVersionTimer(*m_session);
    } else if (timerId == kArrivalTimer) {
        OnArrivalTimer();
    }
}

void DialogLogic::OnArrivalTimer()
{
    if (m_session->m_bBusy) {
        StartTimer(kArrivalTimer, kArrivalRetryMs);
        return;
    }
    StopTimer(kArrivalTimer);
    if (const std::function<void()> plugIn = std::exchange(m_plugIn, nullptr))
        plugIn();
}

bool DialogLogic::IsTimerRunning(int timerId) const
{
    return m_runningTimers.contains(timerId);
}

void DialogLogic::DoDataExchange(bool save)
{
    if (save) {
        m_session->m_strNumber = m_view.Text(ctl::kNumber);
        m_session->m_strOffset = m_view.Text(ctl::kOffset);
        return;
    }
    m_view.SetText(ctl::kNumber, m_session->m_strNumber);
    m_view.SetText(ctl::kOffset, m_session->m_strOffset);
    if (!m_bEditLimitsSet) {
        m_view.SetTextLimit(ctl::kNumber, kHexFieldLimit);
        m_view.SetTextLimit(ctl::kOffset, kHexFieldLimit);
        m_bEditLimitsSet = true;
    }
}

// The control map on the user-interface thread.

std::string DialogLogic::Text(int control)
{
    return m_view.Text(control);
}

void DialogLogic::SetText(int control, std::string_view text)
{
    m_view.SetText(control, text);
    // Writing the path edit is how the dialog selects a code image: its update handler checks it.
    if (control == ctl::kCodePath)
        OnEnUpdatePath();
    // The step's whole text, wherever the view has room for it, and on hovering.
    if (control == ctl::kProgressText)
        m_view.SetToolTip(ctl::kProgressText, text);
}

bool DialogLogic::IsChecked(int control)
{
    return m_view.IsChecked(control);
}

void DialogLogic::SetChecked(int control, bool checked)
{
    m_view.SetChecked(control, checked);
}

bool DialogLogic::IsEnabled(int control)
{
    return m_view.IsEnabled(control);
}

void DialogLogic::Enable(int control, bool enable)
{
    // Focus never rests on a disabled control (the keyboard would be dead): it waits on Exit, which
    // is never disabled, and comes back when the control is enabled again, unless the user moved it.
    if (!enable && control != ctl::kExit && m_view.HasFocus(control)) {
        m_focusReturnsTo = control;
        m_view.SetFocus(ctl::kExit);
    }
    m_view.Enable(control, enable);
    if (enable && m_focusReturnsTo == control) {
        m_focusReturnsTo = 0;
        if (m_view.HasFocus(ctl::kExit))
            m_view.SetFocus(control);
    }
}

void DialogLogic::Show(int control, bool show)
{
    m_view.Show(control, show);
}

void DialogLogic::SetProgress(int percent)
{
    m_view.SetProgress(percent);
}

int DialogLogic::ModeSelection()
{
    return m_view.ModeSelection();
}

void DialogLogic::SelectMode(int index)
{
    m_view.SelectMode(index);
}

void DialogLogic::AcceptFiles(bool accept)
{
    m_bAcceptFiles = accept;
    m_view.AcceptFiles(accept);
}

void DialogLogic::MessageBox(std::string_view text)
{
    m_view.Message(kApplicationTitle, text);
}

bool DialogLogic::AskOkCancel(std::string_view text)
{
    return m_view.AskOkCancel(kQuestionCaption, text, DialogView::DefaultAnswer::Ok);
}

void DialogLogic::ShowWarning(std::string_view title, std::string_view text)
{
    m_view.Message(title, text);
}

void DialogLogic::UpdateData(bool save)
{
    DoDataExchange(save);
}

void DialogLogic::StartVersionTimer()
{
    StartTimer(kVersionTimer, kVersionTimerDelayMs);
}

void DialogLogic::OnGetVersion()
{
    PostIfIdle(*m_session, kVersionJob, &::OnGetVersion);
}

void DialogLogic::OnReadIdHex()
{
    PostIfIdle(*m_session, kReadIdJob, &::OnReadIdHex);
}

void DialogLogic::OnWriteId()
{
    if (m_session->m_bBusy)
        return;
    // The fields are read once, here: what the job writes is what they showed at the click.
    const WriteIdPlan plan = ReadWriteIdPlan(*this);
    if (const std::optional<PlanRefusal> refusal = CheckWriteIdRequest(plan.imageName, plan.checkId, plan.idText)) {
        MessageBox(DialogRefusalText(*refusal));
        return;
    }
    TargetSession& session = *m_session;
    session.PostJob([&session, plan] { WriteIdentity(session, plan); }, kWriteIdJob);
}
