#include "VUROzuzDlg.h"

#include "ClrButton.h"
#include "ControlIds.h"
#include "DeviceMonitor.h"
#include "DevicePlatform.h"
#include "DialogColours.h"
#include "DialogTemplate.h"
#include "DialogUnits.h"
#include "ElidingLabel.h"
#include "FileInfoText.h"
#include "FirmwareIdentity.h"
#include "InterruptSignals.h"
#include "MacProgressCtrl.h"
#include "NewEdit.h"
#include "NotifyLabel.h"
#include "PictureButton.h"
#include "TargetDetector.h"
#include "TargetSession.h"
#include "UserPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QSocketNotifier>

#include <chrono>
#include <cstdio>
#include <cstdlib>

// The pictures are compiled into the dialog's library, whose start-up code a program linking it does
// not run by itself.
static void InitDialogResources()
{
    Q_INIT_RESOURCE(app_resources);
}

namespace {

constexpr auto kApplicationTitle = "Vedarer Ovov";
constexpr int kFileTimerPeriodMs = 2000;
constexpr int kVersionTimerDelayMs = 200;
constexpr int kHexFieldLimit = 8;

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* NewLabel(unsigned styles, QWidget* parent)
{
    if ((styles & style::kNotify) != 0)
        return new NotifyLabel(parent);
    if ((styles & style::kElideMiddle) != 0)
        return new ElidingLabel(parent);
    return new QLabel(parent);
}

QLabel* CreateLabel(unsigned styles, QWidget* parent)
{
    QLabel* label = NewLabel(styles, parent);
    label->setTextFormat(Qt::PlainText);
    // Labels wrap at word boundaries and start at their top edge, as the platform's labels do.
    label->setWordWrap((styles & (style::kPathEllipsis | style::kElideMiddle)) == 0);
    label->setAlignment(((styles & style::kRightAligned) != 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    if ((styles & style::kBorder) != 0)
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    return label;
}

QLineEdit* CreateEdit(ControlKind kind, unsigned styles, QWidget* parent)
{
    QLineEdit* edit = nullptr;
    if (kind == ControlKind::HexEdit) {
        auto* hexEdit = new CNewEdit(parent);
        hexEdit->SetUpperCase((styles & style::kUpperCase) != 0);
        edit = hexEdit;
    } else {
        edit = new QLineEdit(parent);
    }
    if ((styles & style::kDigitsOnly) != 0)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    if ((styles & style::kRightAligned) != 0)
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

}  // namespace

CVUROzuzDlg::CVUROzuzDlg(const DialogServices& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_clock(services.clock),
      m_trace(services.trace),
      m_prompts(services.prompts),
      m_platform(services.platform),
      m_uiControls(static_cast<ControlMap&>(*this)),
      m_session(std::make_unique<TargetSession>(m_uiControls, m_trace, m_clock)),
      m_detector(services.deviceRecordPath.empty()
                     ? std::make_unique<TargetDetector>(*m_session, m_platform)
                     : std::make_unique<TargetDetector>(*m_session, m_platform, services.deviceRecordPath)),
      m_iniFile([this](const std::string& text) { MessageBox(text); }),
      m_userDecimalSeparator(UserDecimalSeparator())
{
    m_session->Guard().SetInhibitor(services.inhibitor);
    InitDialogResources();
    m_hIcon = QIcon(QStringLiteral(":/vedarer-ovov/icon.png"));
    CreateControls();
    ConnectNotifications();
    m_fileTimer.setInterval(kFileTimerPeriodMs);
    connect(&m_fileTimer, &QTimer::timeout, this, [this] { OnTimer(kFileTimer); });
    m_versionTimer.setSingleShot(true);
    m_versionTimer.setInterval(kVersionTimerDelayMs);
    connect(&m_versionTimer, &QTimer::timeout, this, [this] { OnTimer(kVersionTimer); });
}

CVUROzuzDlg::~CVUROzuzDlg()
{
    StopServingWorkers();
    // The running job no longer waits for us; it ends before what it uses goes away.
    m_session->StopJobs();
    m_detector.reset();
    m_session.reset();
}

void CVUROzuzDlg::StopServingWorkers()
{
    m_uiControls.Close();
    m_fileTimer.stop();
    m_versionTimer.stop();
    m_monitorNotifier.reset();
    m_monitor.reset();
}

int CVUROzuzDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CVUROzuzDlg::showEvent(QShowEvent* event)
{
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CVUROzuzDlg::CreateControls()
{
    const DialogTemplate& dialogTemplate = MainDialogTemplate();
    setWindowTitle(QString::fromLatin1(dialogTemplate.caption));
    QFont font(QString::fromLatin1(dialogTemplate.fontFamily));
    // Points at 96 dpi, rounded as the platform sizes a dialog font.
    font.setPixelSize(dialog_units::MulDivRounded(dialogTemplate.fontPointSize, 96, 72));
    // The layout was made with a renderer that sets this font a hair narrower; without this the
    // two-line captions ("Firmware Version  Currently Installed:") would need a third line.
    font.setLetterSpacing(QFont::PercentageSpacing, 99);
    setFont(font);
    setFixedSize(dialog_units::ToPixels(0, 0, dialogTemplate.width, dialogTemplate.height).size());
    setSizeGripEnabled(false);

    for (const ControlTemplate& entry : dialogTemplate.controls) {
        QWidget* control = CreateControl(entry.kind, QString::fromUtf8(entry.text), entry.styles);
        QRect place = dialog_units::ToPixels(entry.x, entry.y, entry.width, entry.height);
        if (entry.kind == ControlKind::ComboBox)
            place.setHeight(control->sizeHint().height());  // the template's height is the open list's
        control->setGeometry(place);
        control->setHidden((entry.styles & style::kHidden) != 0);
        control->setEnabled((entry.styles & style::kDisabled) == 0);
        // Dropped files go to the dialog, never to a control.
        control->setAcceptDrops(false);
        control->installEventFilter(this);
        if (entry.id == kNoControlId) {
            control->setObjectName(QStringLiteral("caption%1").arg(m_controls.Unnumbered().size()));
            m_controls.AddUnnumbered(control);
        } else {
            control->setObjectName(QStringLiteral("c%1").arg(entry.id));
            m_controls.Add(entry.id, control);
        }
    }
    installEventFilter(this);
}

QWidget* CVUROzuzDlg::CreateControl(ControlKind kind, const QString& text, unsigned styles)
{
    switch (kind) {
    case ControlKind::Static: {
        QLabel* label = CreateLabel(styles, this);
        label->setText(text);
        return label;
    }
    case ControlKind::Edit:
    case ControlKind::HexEdit: {
        QLineEdit* edit = CreateEdit(kind, styles, this);
        edit->setText(text);
        return edit;
    }
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::ColourButton: {
        auto* button = new CClrButton(text, this);
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::PictureButton: {
        auto* button = new PictureButton(this);
        button->setText(text);
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(text, this);
    case ControlKind::ComboBox:
        return new QComboBox(this);
    case ControlKind::ProgressBar: {
        auto* progress = new CMacProgressCtrl(this);
        progress->setTextVisible(false);
        return progress;
    }
    }
    return new QWidget(this);
}

void CVUROzuzDlg::ConnectNotifications()
{
    const auto onClick = [this](int id, void (CVUROzuzDlg::*handler)()) {
        connect(m_controls.Get<QAbstractButton>(id), &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    onClick(ctl::kExecute, &CVUROzuzDlg::OnBnClickedExecute);
    onClick(ctl::kExit, &CVUROzuzDlg::OnBnClickedExit);
    onClick(ctl::kReconnect, &CVUROzuzDlg::OnReconnect);
    onClick(ctl::kCodeButton, &CVUROzuzDlg::OnBnClickedCode);
    onClick(ctl::kDataButton, &CVUROzuzDlg::OnBnClickedData);
    onClick(ctl::kGetVersion, &CVUROzuzDlg::OnGetVersion);
    onClick(ctl::kReadIdHex, &CVUROzuzDlg::OnReadIdHex);
    onClick(ctl::kWriteId, &CVUROzuzDlg::OnWriteId);
    onClick(ctl::kSerialOption, &CVUROzuzDlg::OnBnClickedSerialOption);

    // Only the user's choice in the list runs the handler; a selection made by the program does not.
    connect(m_controls.Get<QComboBox>(ctl::kMode), &QComboBox::activated, this, [this] { OnCbnSelchangeMode(); });

    connect(m_controls.Get<NotifyLabel>(ctl::kSerialOptionCaption), &NotifyLabel::clicked, this,
            [this] { OnStnClickedSerialOptionLabel(); });
    connect(m_controls.Get<NotifyLabel>(ctl::kOffsetDisplay), &NotifyLabel::doubleClicked, this,
            [this] { OnStnDblclickOffset(); });
    connect(m_controls.Get<NotifyLabel>(ctl::kNumberDisplay), &NotifyLabel::doubleClicked, this,
            [this] { OnStnDblclickNumber(); });

    auto* offset = m_controls.Get<CNewEdit>(ctl::kOffset);
    auto* number = m_controls.Get<CNewEdit>(ctl::kNumber);
    connect(offset, &CNewEdit::focusGained, this, [this] { OnEnSetfocusOffset(); });
    connect(offset, &CNewEdit::focusLost, this, [this] { OnEnKillfocusOffset(); });
    connect(number, &CNewEdit::focusGained, this, [this] { OnEnSetfocusNumber(); });
    connect(number, &CNewEdit::focusLost, this, [this] { OnEnKillfocusNumber(); });

    // Typing in the path edit; a text set by the program runs the handler from SetText.
    connect(m_controls.Get<QLineEdit>(ctl::kCodePath), &QLineEdit::textEdited, this, [this] { OnEnUpdatePath(); });
}

bool CVUROzuzDlg::OnInitDialog()
{
    if (m_bInitialised)
        return true;
    m_bInitialised = true;

    DoDataExchange(false);                                  // 1
    AddAboutCommand();                                      // 2
    setWindowIcon(m_hIcon);                                 // 3
    SetDefaultFiles();                                      // 4
    // 5: the original also made a "Calibri" font here that no control uses.
    WatchDevices();                                         // 6
    m_detector->StartDetection();
    auto* progress = m_controls.Get<CMacProgressCtrl>(ctl::kProgress);  // 7
    progress->setRange(0, 100);
    QPalette progressPalette = progress->palette();
    // The bar paints its empty part with the face colour: white here.
    progressPalette.setColor(QPalette::Button, kWhite);
    progressPalette.setColor(QPalette::Window, kWhite);
    progressPalette.setColor(QPalette::Base, kWhite);
    progress->setPalette(progressPalette);
    progress->SetColor(kProgressBarColour);
    AddToolTips();                                          // 8
    FillModeList();                                         // 9
    AcceptFiles(true);                                      // 10
    m_fileTimer.start();                                    // 11
    m_session->m_bNeedReboot = false;                       // 12
    SetExecuteTextForStart();                               // 13
    ApplyColours();                                         // 14
    SetButtonPictures();                                    // 15
    SetText(ctl::kOffsetDisplay, "0");                      // 16
    SetText(ctl::kNumberDisplay, "0");
    SwitchOffRedraw();                                      // 17
    LetValueLabelsUseFreeWidth();
    SetText(ctl::kProductCaption, "Qmv7 Transmitter for");  // 18
    SetText(ctl::kInstalledVersion, "Unknown");
    return true;                                            // 19
}

void CVUROzuzDlg::WatchDevices()
{
    m_monitor = m_platform.CreateMonitor([this](const DeviceEvent& event) { m_detector->OnDeviceChange(event); });
    if (!m_monitor || m_monitor->Fd() < 0)
        return;
    m_monitorNotifier = std::make_unique<QSocketNotifier>(m_monitor->Fd(), QSocketNotifier::Read);
    connect(m_monitorNotifier.get(), &QSocketNotifier::activated, this, [this] {
        if (m_monitor)
            m_monitor->Dispatch();
    });
}

void CVUROzuzDlg::OnBnClickedExit()
{
    if (!MayClose())
        return;
    DoDataExchange(true);
    accept();
}

// Escape and the close box.
void CVUROzuzDlg::reject()
{
    if (MayClose())
        QDialog::reject();
}

// Inside the flash write window closing would leave the transmitter half-written: the user says so
// first, and Cancel is what a stray Enter chooses.
bool CVUROzuzDlg::MayClose()
{
    if (m_session->Guard().MayStopNow())
        return true;
    return m_prompts.OkCancel(this, ToQString(kQuestionCaption), ToQString(kStopWhileWritingQuestion),
                              UserPrompts::Default::Cancel);
}

void CVUROzuzDlg::OnInterruptSignal(int)
{
    switch (m_interrupts.OnSignal(m_session->Guard().MayStopNow(), std::chrono::steady_clock::now())) {
    case InterruptPolicy::Verdict::StopNow:
        QDialog::reject();  // no question: whoever sent the signal has decided
        return;
    case InterruptPolicy::Verdict::Warn:
        // Modal, but the signal notifier still answers a second signal while it is open.
        m_prompts.Message(this, ToQString(kQuestionCaption), ToQString(kWriteWindowSignalWarning));
        return;
    case InterruptPolicy::Verdict::StopInsideWriteWindow:
        std::fprintf(stderr, "%s\n", kStoppedInsideWriteWindow);
        std::fflush(nullptr);
        std::_Exit(kExitInterrupted);
    }
}

void CVUROzuzDlg::OnReconnect()
{
    m_detector->OnReconnect();
}

void CVUROzuzDlg::OnTimer(int timerId)
{
    if (timerId == kFileTimer) {
        ShowCodeFileInfo(CodePath());
        ShowDataFileInfo(DataPath());
    } else if (timerId == kVersionTimer) {
        m_versionTimer.stop();
        // Skipped while an operation runs; the operation starts the timer again when it ends.
        OnVersionTimer(*m_session);
    }
}

bool CVUROzuzDlg::IsTimerRunning(int timerId) const
{
    if (timerId == kFileTimer)
        return m_fileTimer.isActive();
    if (timerId == kVersionTimer)
        return m_versionTimer.isActive();
    return false;
}

void CVUROzuzDlg::DoDataExchange(bool save)
{
    auto* number = m_controls.Get<QLineEdit>(ctl::kNumber);
    auto* offset = m_controls.Get<QLineEdit>(ctl::kOffset);
    if (save) {
        m_session->m_strNumber = number->text().toStdString();
        m_session->m_strOffset = offset->text().toStdString();
        return;
    }
    m_controls.SetText(ctl::kNumber, ToQString(m_session->m_strNumber));
    m_controls.SetText(ctl::kOffset, ToQString(m_session->m_strOffset));
    if (!m_bEditLimitsSet) {
        number->setMaxLength(kHexFieldLimit);
        offset->setMaxLength(kHexFieldLimit);
        m_bEditLimitsSet = true;
    }
}

// The control map on the user-interface thread.

std::string CVUROzuzDlg::Text(int control)
{
    return m_controls.Text(control).toStdString();
}

void CVUROzuzDlg::SetText(int control, std::string_view text)
{
    m_controls.SetText(control, ToQString(text));
    // Writing the path edit is how the dialog selects a code image: its update handler checks it.
    if (control == ctl::kCodePath)
        OnEnUpdatePath();
}

bool CVUROzuzDlg::IsChecked(int control)
{
    return m_controls.IsChecked(control);
}

void CVUROzuzDlg::SetChecked(int control, bool checked)
{
    m_controls.SetChecked(control, checked);
}

bool CVUROzuzDlg::IsEnabled(int control)
{
    return m_controls.IsEnabled(control);
}

void CVUROzuzDlg::Enable(int control, bool enable)
{
    m_controls.Enable(control, enable);
}

void CVUROzuzDlg::Show(int control, bool show)
{
    m_controls.Show(control, show);
}

void CVUROzuzDlg::SetProgress(int percent)
{
    m_controls.Get<CMacProgressCtrl>(ctl::kProgress)->setValue(percent);
}

int CVUROzuzDlg::ModeSelection()
{
    return m_controls.Get<QComboBox>(ctl::kMode)->currentIndex();
}

void CVUROzuzDlg::SelectMode(int index)
{
    m_controls.Get<QComboBox>(ctl::kMode)->setCurrentIndex(index);
}

void CVUROzuzDlg::AcceptFiles(bool accept)
{
    m_bAcceptFiles = accept;
    setAcceptDrops(accept);
}

void CVUROzuzDlg::MessageBox(std::string_view text)
{
    m_prompts.Message(this, QString::fromLatin1(kApplicationTitle), ToQString(text));
}

bool CVUROzuzDlg::AskOkCancel(std::string_view text)
{
    return m_prompts.OkCancel(this, ToQString(kQuestionCaption), ToQString(text), UserPrompts::Default::Ok);
}

void CVUROzuzDlg::ShowWarning(std::string_view title, std::string_view text)
{
    m_prompts.Message(this, ToQString(title), ToQString(text));
}

void CVUROzuzDlg::UpdateData(bool save)
{
    DoDataExchange(save);
}

void CVUROzuzDlg::StartVersionTimer()
{
    m_versionTimer.start();
}

void CVUROzuzDlg::OnGetVersion()
{
    PostIfIdle(*m_session, kVersionJob, &::OnGetVersion);
}

void CVUROzuzDlg::OnReadIdHex()
{
    PostIfIdle(*m_session, kReadIdJob, &::OnReadIdHex);
}

void CVUROzuzDlg::OnWriteId()
{
    PostIfIdle(*m_session, kWriteIdJob, &::OnWriteId);
}
