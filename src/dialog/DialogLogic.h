#pragma once

#include "config/IniFile.h"
#include "dialog/ControlMap.h"
#include "dialog/DialogObserver.h"
#include "dialog/DialogView.h"
#include "dialog/UiThreadControlMap.h"
#include "session/InterruptPolicy.h"

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Clock;
class DeviceMonitor;
class DevicePlatform;
class SleepInhibitor;
class TargetDetector;
class TargetSession;
class TraceSink;

// What the dialog works with besides its window.
struct DialogLogicServices {
    Clock& clock;
    TraceSink& trace;
    // Where the target is looked for and opened, and where its coming and going is reported.
    DevicePlatform& platform;
    // Where the device record is written; empty: the system's own place.
    std::string deviceRecordPath;
    // Holds off the system's sleep and shutdown while the flash is written; none: nothing held.
    SleepInhibitor* inhibitor = nullptr;
    // The program's own path (the dump chooser starts beside it).
    std::string modulePath;
};

// An entry of the dialog's context menu.
struct ContextMenuEntry {
    int command;
    std::string text;
    bool enabled;
};

// The main dialog's behaviour, for every toolkit: the start-up steps, the modes, Execute and the
// Enter key, the serial-number fields, the image files (chosen, dropped, refreshed), the timers,
// the context menu, and the question before the dialog closes inside the flash write window. It
// owns the session the operations work on; their observer is DialogObserver over this dialog's
// controls, shown through the view. It holds no operation logic: it reads the fields into the
// operations' requests (the dispatcher) and the operations decide.
//
// Everything here runs on the user-interface thread; the operations' calls from the device worker
// are carried there by OperationControls().
class DialogLogic final : private ControlMap {
public:
    DialogLogic(DialogView& view, const DialogLogicServices& services);
    ~DialogLogic() override;
    DialogLogic(const DialogLogic&) = delete;
    DialogLogic& operator=(const DialogLogic&) = delete;

    // The start-up steps, once; the view has made its controls from the template before.
    void OnInitDialog();
    [[nodiscard]] bool IsInitialised() const { return m_bInitialised; }

    [[nodiscard]] TargetSession& Session() const { return *m_session; }
    [[nodiscard]] TargetDetector& Detector() const { return *m_detector; }
    // The control map the operations see (carries calls of workers to this thread).
    [[nodiscard]] ControlMap& OperationControls() { return m_uiControls; }
    // Stops serving workers; afterwards their calls return at once with neutral answers.
    void StopServingWorkers();

    // What the view forwards.
    void OnTimer(int timerId);
    void OnDeviceEvents();
    void OnCbnSelchangeMode();
    void OnBnClickedExecute();
    void OnEnterKey();
    // Exit; Escape and the close box. Both end the dialog unless the user keeps it open.
    void OnBnClickedExit();
    void OnCancel();
    void OnBnClickedCode();
    void OnBnClickedData();
    // A drop of files; `cursorY` is where it landed, in screen pixels.
    void OnFilesDropped(const std::vector<std::string>& paths, int cursorY);
    void OnBnClickedSerialOption();
    void OnStnClickedSerialOptionLabel();
    void OnStnDblclickOffset();
    void OnStnDblclickNumber();
    void OnEnSetfocusOffset();
    void OnEnSetfocusNumber();
    void OnEnKillfocusOffset();
    void OnEnKillfocusNumber();
    // A click on the dialog's own surface or its getting the focus: both fields are committed.
    void CommitEntryFields();
    // The path edit was typed in.
    void OnEnUpdatePath();
    // A left click on the path edit.
    void OnCodePathClicked();
    void OnReconnect();
    void OnGetVersion();
    void OnReadIdHex();
    void OnWriteId();
    // SIGINT, SIGTERM or SIGHUP (a logout, kill): outside the flash write window the dialog
    // closes at once; inside it the first is shown and the write goes on, and a second within
    // 5 seconds ends the program (status 130) all the same.
    void OnInterruptSignal(int signal);
    // Whether the session may end now (the system asks before it shuts down or logs off).
    [[nodiscard]] bool MayStopNow() const;
    // With the simulated transmitter: `plugIn` runs once the dialog is up, a moment after its
    // first detection has ended, so the user sees the arrival noticed (an arrival while a detection
    // runs would go unnoticed: it finds the target itself only while it has attempts left).
    void PlugInOnceIdle(std::function<void()> plugIn);

    // The context menu as it is to be shown now, and the choice of one of its entries.
    [[nodiscard]] std::vector<ContextMenuEntry> ContextMenu() const;
    void OnContextCommand(int command);

    // The data exchange of the serial-number fields (true: controls to members).
    void DoDataExchange(bool save);

    [[nodiscard]] bool IsTimerRunning(int timerId) const;
    [[nodiscard]] bool AcceptsDroppedFiles() const { return m_bAcceptFiles; }

    static constexpr int kAboutCommand = 0x0010;
    static constexpr int kOpenImageCommand = 0x0020;
    static constexpr int kFileTimer = 1;
    static constexpr int kVersionTimer = 2;
    static constexpr int kFileTimerPeriodMs = 2000;
    static constexpr int kVersionTimerDelayMs = 200;
    static constexpr int kArrivalTimer = 3;
    static constexpr int kArrivalDelayMs = 1500;
    static constexpr int kArrivalRetryMs = 250;

private:
    // The control map, on this thread.
    std::string Text(int control) override;
    void SetText(int control, std::string_view text) override;
    bool IsChecked(int control) override;
    void SetChecked(int control, bool checked) override;
    bool IsEnabled(int control) override;
    void Enable(int control, bool enable) override;
    void Show(int control, bool show) override;
    void SetProgress(int percent) override;
    int ModeSelection() override;
    void SelectMode(int index) override;
    void AcceptFiles(bool accept) override;
    void MessageBox(std::string_view text) override;
    bool AskOkCancel(std::string_view text) override;
    void ShowWarning(std::string_view title, std::string_view text) override;
    void UpdateData(bool save) override;
    void StartVersionTimer() override;

    // Ends the dialog and stops what the workers would still start (see the definition).
    void EndDialog(int result);
    [[nodiscard]] bool MayClose();
    void StartTimer(int timerId, int periodMs);
    void StopTimer(int timerId);
    void OnArrivalTimer();
    // Runs `work` on this thread later, unless the logic has gone by then.
    void PostToSelf(std::function<void()> work);

    // Start-up.
    void AddToolTips();
    void FillModeList();
    void SwitchOffRedraw();
    void WatchDevices();

    // Modes.
    void SetExecuteTextForStart();
    void ApplyModeToControls(int mode);
    void ShowDumpLength(bool show);
    void FinishModeChange(bool needReboot);

    // Entry fields.
    void EnableSerialOptionControls(bool enable);
    void OpenEntryField(int edit, int label);

    // Files.
    void SetDefaultFiles();
    void ShowCodePath(const std::string& path);
    void ShowDataPath(const std::string& path);
    void ShowCodeFileInfo(const std::string& path);
    void ShowDataFileInfo(const std::string& path);
    void ClearCodeFileInfo();
    void ClearDataFileInfo();
    void StoreCodeFile(const std::string& chosen);
    void CheckSramImageAndShow();
    [[nodiscard]] std::string ChooseImage(bool save, const std::string& startIn);
    [[nodiscard]] std::string CodePath() const;
    [[nodiscard]] std::string DataPath() const;
    void SetCodePath(std::string path);

    DialogView& m_view;
    TraceSink& m_trace;
    DevicePlatform& m_platform;

    UiThreadControlMap m_uiControls;
    DialogObserver m_observer;  // what the operations tell, shown in the controls
    std::unique_ptr<TargetSession> m_session;
    std::unique_ptr<TargetDetector> m_detector;
    std::unique_ptr<DeviceMonitor> m_monitor;
    CIniFile m_iniFile;
    InterruptPolicy m_interrupts;
    std::set<int> m_runningTimers;
    std::function<void()> m_plugIn;
    // Work posted to this thread checks it before it runs: the logic may have gone meanwhile.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_bInitialised = false;
    bool m_bAcceptFiles = false;
    bool m_askingToStop = false;  // the "Stop anyway?" question is up
    int m_focusReturnsTo = 0;  // the control that had focus when it was disabled
    // Set by the device worker when a run that Execute started has ended; the next Enter, a click
    // on Execute or a change of transmitter clears it.
    std::shared_ptr<std::atomic<bool>> m_runEnded = std::make_shared<std::atomic<bool>>(false);
    bool m_bEditLimitsSet = false;
    // The size texts show '.' until the first change of mode, the user's separator from then on.
    const char m_userDecimalSeparator;
    char m_decimalSeparator = '.';
};

// The window's title when a message box has none of its own.
inline constexpr const char* kApplicationTitle = "Vedarer Ovov";
