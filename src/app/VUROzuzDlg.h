#pragma once

#include "ControlMap.h"
#include "ControlRegistry.h"
#include "DialogTemplate.h"
#include "IniFile.h"
#include "InterruptPolicy.h"
#include "UiThreadControlMap.h"

#include <QDialog>
#include <QIcon>
#include <QPoint>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class Clock;
class DeviceMonitor;
class DevicePlatform;
class QSocketNotifier;
class SleepInhibitor;
class TargetDetector;
class TargetSession;
class TraceSink;
class UserPrompts;

// What the dialog works with besides its own controls.
struct DialogServices {
    Clock& clock;
    TraceSink& trace;
    UserPrompts& prompts;
    // Where the target is looked for and opened, and where its coming and going is reported.
    DevicePlatform& platform;
    // Where the device record is written.
    std::string deviceRecordPath;
    // Holds off the system's sleep and shutdown while the flash is written; none: nothing held.
    SleepInhibitor* inhibitor = nullptr;
};

// The main dialog: the picture of PC, cable and transmitter with the connection status, the
// installed firmware, the chosen image and the progress of the running operation. It owns the
// session the operations work on and fills the control map they see; it holds no operation logic.
class CVUROzuzDlg final : public QDialog, private ControlMap {
    Q_OBJECT

public:
    explicit CVUROzuzDlg(const DialogServices& services, QWidget* parent = nullptr);
    ~CVUROzuzDlg() override;

    CVUROzuzDlg(const CVUROzuzDlg&) = delete;
    CVUROzuzDlg& operator=(const CVUROzuzDlg&) = delete;

    // Brings the dialog up (once) and runs it modally; the result is not examined.
    int DoModal();
    // Runs the start-up steps once; showing the dialog runs them too.
    bool OnInitDialog();

    [[nodiscard]] TargetSession& Session() const { return *m_session; }
    [[nodiscard]] TargetDetector& Detector() const { return *m_detector; }
    [[nodiscard]] const ControlRegistry& Controls() const { return m_controls; }
    // The control map the operations see (carries calls of workers to this thread).
    [[nodiscard]] ControlMap& OperationControls() { return m_uiControls; }
    // Stops serving workers; afterwards their calls return at once with neutral answers.
    void StopServingWorkers();

    // Message entries.
    void OnTimer(int timerId);
    void OnCbnSelchangeMode();
    void FinishModeChange(bool needReboot);
    void OnBnClickedExecute();
    void OnBnClickedExit();
    void OnBnClickedCode();
    void OnBnClickedData();
    void OnFilesDropped(const QStringList& paths, QPoint cursorOnScreen);
    void OnSysCommand(int command);
    void OnBnClickedSerialOption();
    void OnStnClickedSerialOptionLabel();
    void OnStnDblclickOffset();
    void OnStnDblclickNumber();
    void OnEnSetfocusOffset();
    void OnEnSetfocusNumber();
    void OnEnKillfocusOffset();
    void OnEnKillfocusNumber();
    void OnEnUpdatePath();
    void OnReconnect();
    void OnGetVersion();
    void OnReadIdHex();
    void OnWriteId();
    // SIGINT, SIGTERM or SIGHUP (a logout, kill): outside the flash write window the dialog
    // closes at once; inside it the first is shown and the write goes on, and a second within
    // 5 seconds ends the program (status 130) all the same.
    void OnInterruptSignal(int signal);

    // The data exchange of the serial-number fields (true: controls to members).
    void DoDataExchange(bool save);

    [[nodiscard]] bool IsTimerRunning(int timerId) const;
    [[nodiscard]] bool AcceptsDroppedFiles() const { return m_bAcceptFiles; }

    static constexpr int kAboutCommand = 0x0010;
    static constexpr int kFileTimer = 1;
    static constexpr int kVersionTimer = 2;

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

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

    [[nodiscard]] bool MayClose();

    // Creation from the template.
    void CreateControls();
    QWidget* CreateControl(ControlKind kind, const QString& text, unsigned styles);
    void ConnectNotifications();

    // Start-up.
    void AddAboutCommand();
    void AddToolTips();
    void FillModeList();
    void SetButtonPictures();
    void SwitchOffRedraw();
    void LetValueLabelsUseFreeWidth();
    void ApplyColours();
    void OnCtlColor(QWidget& control, int id) const;

    // Modes.
    void SetExecuteTextForStart();
    void ApplyModeToControls(int mode);
    void ShowDumpLength(bool show);
    bool PreTranslateMessage(QObject* watched, QEvent* event);

    // Entry fields.
    void EnableSerialOptionControls(bool enable);
    void CommitEntryFields();

    // Files.
    void SetDefaultFiles();
    void ShowCodePath(std::string path);
    void ShowDataPath(std::string path);
    void ShowCodeFileInfo(std::string path);
    void ShowDataFileInfo(std::string path);
    void ClearCodeFileInfo();
    void ClearDataFileInfo();
    void StoreCodeFile(const QString& chosen);
    void CheckSramImageAndShow();
    [[nodiscard]] QString ChooseImage(bool save, const QString& startIn);
    [[nodiscard]] std::string CodePath() const;
    [[nodiscard]] std::string DataPath() const;
    void SetCodePath(std::string path);

    void WatchDevices();

    Clock& m_clock;
    TraceSink& m_trace;
    UserPrompts& m_prompts;
    DevicePlatform& m_platform;

    ControlRegistry m_controls;
    UiThreadControlMap m_uiControls;
    std::unique_ptr<TargetSession> m_session;
    std::unique_ptr<TargetDetector> m_detector;
    std::unique_ptr<DeviceMonitor> m_monitor;
    std::unique_ptr<QSocketNotifier> m_monitorNotifier;
    CIniFile m_iniFile;
    InterruptPolicy m_interrupts;
    QIcon m_hIcon;
    QTimer m_fileTimer;
    QTimer m_versionTimer;
    bool m_bInitialised = false;
    bool m_bAcceptFiles = false;
    bool m_bEditLimitsSet = false;
    // The size texts show '.' until the first change of mode, the user's separator from then on.
    const char m_userDecimalSeparator;
    char m_decimalSeparator = '.';
};
