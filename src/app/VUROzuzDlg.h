#pragma once

#include "app/ControlRegistry.h"
#include "dialog/DialogLogic.h"
#include "dialog/DialogTemplate.h"
#include "dialog/DialogView.h"

#include <QDialog>
#include <QIcon>
#include <QPoint>
#include <QStringList>

#include <map>
#include <memory>
#include <string>

class Clock;
class DeviceMonitor;
class DevicePlatform;
class QSocketNotifier;
class QTimer;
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

// The main dialog in Qt: the picture of PC, cable and transmitter with the connection status, the
// installed firmware, the chosen image and the progress of the running operation. It builds its
// controls from the dialog template, shows what the dialog logic sets and forwards the user's
// actions to it; the logic decides.
class CVUROzuzDlg final : public QDialog, private DialogView {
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

    [[nodiscard]] DialogLogic& Logic() { return *m_logic; }
    [[nodiscard]] TargetSession& Session() const { return m_logic->Session(); }
    [[nodiscard]] TargetDetector& Detector() const { return m_logic->Detector(); }
    [[nodiscard]] const ControlRegistry& Controls() const { return m_controls; }
    // The control map the operations see (carries calls of workers to this thread).
    [[nodiscard]] ControlMap& OperationControls() { return m_logic->OperationControls(); }
    // Stops serving workers; afterwards their calls return at once with neutral answers.
    void StopServingWorkers() { m_logic->StopServingWorkers(); }

    // Message entries, as the logic takes them.
    void OnTimer(int timerId) { m_logic->OnTimer(timerId); }
    void OnBnClickedExecute() { m_logic->OnBnClickedExecute(); }
    void OnBnClickedCode() { m_logic->OnBnClickedCode(); }
    void OnBnClickedData() { m_logic->OnBnClickedData(); }
    void OnFilesDropped(const QStringList& paths, QPoint cursorOnScreen);
    void OnSysCommand(int command) { m_logic->OnContextCommand(command); }
    void OnBnClickedSerialOption() { m_logic->OnBnClickedSerialOption(); }
    void OnStnClickedSerialOptionLabel() { m_logic->OnStnClickedSerialOptionLabel(); }
    void OnStnDblclickOffset() { m_logic->OnStnDblclickOffset(); }
    void OnStnDblclickNumber() { m_logic->OnStnDblclickNumber(); }
    void OnGetVersion() { m_logic->OnGetVersion(); }
    void OnReadIdHex() { m_logic->OnReadIdHex(); }
    void OnWriteId() { m_logic->OnWriteId(); }
    void OnInterruptSignal(int signal) { m_logic->OnInterruptSignal(signal); }

    [[nodiscard]] bool IsTimerRunning(int timerId) const { return m_logic->IsTimerRunning(timerId); }
    [[nodiscard]] bool AcceptsDroppedFiles() const { return m_logic->AcceptsDroppedFiles(); }
    // The step text and percentage the progress bar shows.
    [[nodiscard]] QString ProgressBarText() const;

    static constexpr int kAboutCommand = DialogLogic::kAboutCommand;
    static constexpr int kFileTimer = DialogLogic::kFileTimer;
    static constexpr int kVersionTimer = DialogLogic::kVersionTimer;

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
    // The view.
    std::string Text(int control) override;
    void SetText(int control, std::string_view text) override;
    bool IsChecked(int control) override;
    void SetChecked(int control, bool checked) override;
    bool IsEnabled(int control) override;
    void Enable(int control, bool enable) override;
    bool IsShown(int control) override;
    void Show(int control, bool show) override;
    void SetToolTip(int control, std::string_view text) override;
    void SetFocus(int control) override;
    bool HasFocus(int control) override;
    void SetTextLimit(int control, int characters) override;
    void SetProgress(int percent) override;
    void AddModeItem(std::string_view text) override;
    int ModeSelection() override;
    void SelectMode(int index) override;
    void AcceptFiles(bool accept) override;
    void Message(std::string_view title, std::string_view text) override;
    bool AskOkCancel(std::string_view title, std::string_view text, DefaultAnswer answer) override;
    void WithdrawQuestion() override;
    std::string ChooseFile(const FileChoice& choice) override;
    void ShowAbout() override;
    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;
    void WatchDevices(DeviceMonitor* monitor) override;
    void EndDialog(int result) override;
    void Post(std::function<void()> work) override;

    // Creation from the template.
    void CreateControls();
    QWidget* CreateControl(ControlKind kind, const QString& text, unsigned styles);
    void ConnectNotifications();
    void SetUpProgressBar();
    // The step shown inside the bar, with the bar's percentage.
    void UpdateProgressBarText();

    // Look.
    void SetButtonPictures();
    void LetValueLabelsUseFreeWidth();
    void ApplyColours();
    void OnCtlColor(QWidget& control, int id) const;

    UserPrompts& m_prompts;
    ControlRegistry m_controls;
    // Labels whose text the progress bar writes.
    std::map<int, bool> m_insideProgressBar;
    QString m_progressToolTip;
    int m_percent = 0;
    std::map<int, std::unique_ptr<QTimer>> m_timers;
    std::unique_ptr<QSocketNotifier> m_monitorNotifier;
    QIcon m_hIcon;
    std::unique_ptr<DialogLogic> m_logic;  // last: made once the controls exist, gone first
};
