/*
 * Builds the main dialog from its template and serves as the view through which DialogLogic reads
 * and changes the controls. User actions travel from Qt signals to the logic's handlers, and the
 * logic answers with calls such as SetText, Show or SetProgress, which find the control by number
 * in m_controls. Labels written inside the progress bar are a special case: their widgets stay
 * hidden, m_insideProgressBar holds whether they count as shown, and the bar draws their text. The
 * controls must exist before the logic, and the logic before the signals are connected.
 */
#include "app/VUROzuzDlg.h"

#include "app/AboutDlg.h"
#include "app/ElidingLabel.h"
#include "app/NewEdit.h"
#include "app/NotifyLabel.h"
#include "app/PictureButton.h"
#include "app/ShownChildrenAccessible.h"
#include "app/UserPrompts.h"
#include "controls/ClrButton.h"
#include "controls/MacProgressCtrl.h"
#include "dialog/ControlIds.h"
#include "dialog/DialogUnits.h"
#include "dialog/ProgressBarText.h"
#include "dialog/ValueCaptions.h"
#include "platform/DeviceMonitor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QSocketNotifier>
#include <QTimer>

// The pictures are compiled into the dialog's library, whose start-up code a program linking it does
// not run by itself.
static void InitDialogResources()
{
    // The macro declares an external function and cannot be expanded inside a namespace, so this
    // helper stands outside the unnamed one.
    Q_INIT_RESOURCE(app_resources);
}

namespace {

QString ToQString(std::string_view text)
{
    // A string_view need not end in a zero byte, so its length is passed along.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRect ToQRect(const dialog_units::PixelRect& rect)
{
    return QRect(rect.left, rect.top, rect.width, rect.height);
}

QLabel* NewLabel(unsigned styles, QWidget* parent)
{
    // The notify style wins when both are set, so such a label is not elided.
    if ((styles & style::kNotify) != 0)
        return new NotifyLabel(parent);
    if ((styles & style::kElideMiddle) != 0)
        return new ElidingLabel(parent);
    return new QLabel(parent);
}

QLabel* CreateLabel(unsigned styles, QWidget* parent)
{
    QLabel* label = NewLabel(styles, parent);
    // Otherwise QLabel would guess the format, and a text that looks like markup would be shown as
    // rich text.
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
    // The upper-case style takes effect just for hexadecimal edits; a plain edit ignores it.
    if (kind == ControlKind::HexEdit) {
        auto* hexEdit = new CNewEdit(parent);
        hexEdit->SetUpperCase((styles & style::kUpperCase) != 0);
        edit = hexEdit;
    } else {
        edit = new QLineEdit(parent);
    }
    // The pattern also matches an empty text, so the field can be cleared. The edit owns the
    // validator and deletes it.
    if ((styles & style::kDigitsOnly) != 0)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    if ((styles & style::kRightAligned) != 0)
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

std::string ModulePath()
{
    // Encoded as the file system's bytes, the form in which system calls take a path.
    return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
}

}  // namespace

CVUROzuzDlg::CVUROzuzDlg(const DialogServices& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_prompts(services.prompts)
{
    InstallShownChildrenAccessible();
    InitDialogResources();
    m_hIcon = QIcon(QStringLiteral(":/vedarer-ovov/icon.png"));
    // The logic receives this object as its view and may use the controls from then on, so they
    // are made first.
    CreateControls();
    m_logic =
        std::make_unique<DialogLogic>(static_cast<DialogView&>(*this),
                                      DialogLogicServices{services.clock, services.trace, services.platform,
                                                          services.deviceRecordPath, services.inhibitor, ModulePath()});
    // Last, because the connections bind to the object m_logic holds; replacing that object later
    // would leave them with a dangling reference.
    ConnectNotifications();
}

CVUROzuzDlg::~CVUROzuzDlg()
{
    // The logic stops its timers and the device watch through this view: it goes while the view is whole.
    m_logic.reset();
}

int CVUROzuzDlg::DoModal()
{
    // Initialised before the window appears; showEvent then finds the work done.
    OnInitDialog();
    return exec();
}

void CVUROzuzDlg::showEvent(QShowEvent* event)
{
    // Covers a dialog opened with show() instead of DoModal. The set-up comes before the base
    // call, so it is complete when the window is shown.
    if (!m_logic->IsInitialised())
        OnInitDialog();
    QDialog::showEvent(event);
}

bool CVUROzuzDlg::OnInitDialog()
{
    // Reached from both DoModal and showEvent, and showEvent comes again whenever the dialog is
    // shown anew; the set-up must run once.
    if (m_logic->IsInitialised())
        return true;
    // The window's own menu cannot be extended here; the About item lives in the context menu.
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setWindowIcon(m_hIcon);
    SetUpProgressBar();
    m_logic->OnInitDialog();
    ApplyColours();
    SetButtonPictures();
    // Once the logic has hidden what is never drawn: the labels grow into the space that leaves.
    LetValueLabelsUseFreeWidth();
    return true;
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
    // One face for everything the program shows: its message boxes and menus take the dialog's.
    QApplication::setFont(font);
    // Set before the controls are made, so that they inherit it and the combo box's size hint
    // below is measured with it.
    setFont(font);
    setFixedSize(ToQRect(dialog_units::ToPixels(0, 0, dialogTemplate.width, dialogTemplate.height)).size());
    setSizeGripEnabled(false);

    // The template's order matters: Qt's tab order starts as the order of creation, and a later
    // control lies above an earlier one where they overlap.
    for (const ControlTemplate& entry : dialogTemplate.controls) {
        QWidget* control = CreateControl(entry.kind, QString::fromUtf8(entry.text), entry.styles);
        QRect place = ToQRect(dialog_units::ToPixels(entry.x, entry.y, entry.width, entry.height));
        if (entry.kind == ControlKind::ComboBox)
            place.setHeight(control->sizeHint().height());  // the template's height is the open list's
        control->setGeometry(place);
        // A label inside the bar is hidden whatever its own style says; its hidden style goes into
        // m_insideProgressBar below instead.
        control->setHidden((entry.styles & (style::kHidden | style::kInsideProgressBar)) != 0);
        control->setEnabled((entry.styles & style::kDisabled) == 0);
        // Dropped files go to the dialog, never to a control.
        control->setAcceptDrops(false);
        control->installEventFilter(this);
        if (entry.id == kNoControlId) {
            // The count is taken before the label is added, so the names run caption0, caption1
            // and so on.
            control->setObjectName(QStringLiteral("caption%1").arg(m_controls.Unnumbered().size()));
            m_controls.AddUnnumbered(control);
            continue;
        }
        control->setObjectName(QStringLiteral("c%1").arg(entry.id));
        m_controls.Add(entry.id, control);
        if ((entry.styles & style::kInsideProgressBar) != 0)
            m_insideProgressBar[entry.id] = (entry.styles & style::kHidden) == 0;
    }
    // A caption is its value's buddy, which Qt's accessibility reports as the value's label.
    for (const ValueCaption& pair : kValueCaptions)
        for (QWidget* widget : m_controls.Unnumbered())
            if (auto* caption = qobject_cast<QLabel*>(widget);
                caption != nullptr && caption->text() == QString::fromUtf8(pair.caption.data(), pair.caption.size()))
                caption->setBuddy(m_controls.Find(pair.valueId));
    installEventFilter(this);
}

// Creates the widget for one template entry as a child of the dialog, which thereby owns and
// deletes it. The text is not used for a combo box or a progress bar: modes are added through
// AddModeItem, and the bar's caption comes from UpdateProgressBarText.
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
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit
        // would then press one of them.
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
    case ControlKind::CheckBox: return new QCheckBox(text, this);
    case ControlKind::ComboBox: return new QComboBox(this);
    case ControlKind::ProgressBar: {
        auto* progress = new CMacProgressCtrl(this);
        // Turns off QProgressBar's own percentage text; the bar's words are set through
        // SetCaption.
        progress->setTextVisible(false);
        progress->setAccessibleName(QString::fromLatin1(kProgressBarName));
        return progress;
    }
    }
    // Reached for a kind outside the cases above, so the caller gets a widget rather than null.
    return new QWidget(this);
}

void CVUROzuzDlg::ConnectNotifications()
{
    DialogLogic& logic = *m_logic;
    // Takes any QAbstractButton, so push buttons and check boxes share it. The clicked signal
    // comes from the user's click and not from setChecked, so SetChecked does not run a handler.
    const auto onClick = [this, &logic](int id, void (DialogLogic::*handler)()) {
        connect(m_controls.Get<QAbstractButton>(id), &QAbstractButton::clicked, this,
                [&logic, handler] { (logic.*handler)(); });
    };
    onClick(ctl::kExecute, &DialogLogic::OnBnClickedExecute);
    onClick(ctl::kExit, &DialogLogic::OnBnClickedExit);
    onClick(ctl::kReconnect, &DialogLogic::OnReconnect);
    onClick(ctl::kCodeButton, &DialogLogic::OnBnClickedCode);
    onClick(ctl::kDataButton, &DialogLogic::OnBnClickedData);
    onClick(ctl::kGetVersion, &DialogLogic::OnGetVersion);
    onClick(ctl::kReadIdHex, &DialogLogic::OnReadIdHex);
    onClick(ctl::kWriteId, &DialogLogic::OnWriteId);
    onClick(ctl::kSerialOption, &DialogLogic::OnBnClickedSerialOption);

    // Only the user's choice in the list runs the handler; a selection made by the program does not.
    connect(m_controls.Get<QComboBox>(ctl::kMode), &QComboBox::activated, this,
            [&logic] { logic.OnCbnSelchangeMode(); });

    // These three labels need the notify style in the template: NewLabel makes a NotifyLabel just
    // for that style, and for another label Get returns null.
    connect(m_controls.Get<NotifyLabel>(ctl::kSerialOptionCaption), &NotifyLabel::clicked, this,
            [&logic] { logic.OnStnClickedSerialOptionLabel(); });
    connect(m_controls.Get<NotifyLabel>(ctl::kOffsetDisplay), &NotifyLabel::doubleClicked, this,
            [&logic] { logic.OnStnDblclickOffset(); });
    connect(m_controls.Get<NotifyLabel>(ctl::kNumberDisplay), &NotifyLabel::doubleClicked, this,
            [&logic] { logic.OnStnDblclickNumber(); });

    // Both must be of the HexEdit kind, since CreateEdit makes a CNewEdit for no other.
    auto* offset = m_controls.Get<CNewEdit>(ctl::kOffset);
    auto* number = m_controls.Get<CNewEdit>(ctl::kNumber);
    connect(offset, &CNewEdit::focusGained, this, [&logic] { logic.OnEnSetfocusOffset(); });
    connect(offset, &CNewEdit::focusLost, this, [&logic] { logic.OnEnKillfocusOffset(); });
    connect(number, &CNewEdit::focusGained, this, [&logic] { logic.OnEnSetfocusNumber(); });
    connect(number, &CNewEdit::focusLost, this, [&logic] { logic.OnEnKillfocusNumber(); });

    // Typing in the path edit; a text set by the program runs the handler from the logic.
    connect(m_controls.Get<QLineEdit>(ctl::kCodePath), &QLineEdit::textEdited, this,
            [&logic] { logic.OnEnUpdatePath(); });
}

// Escape and the close box.
void CVUROzuzDlg::reject()
{
    // QDialog::reject is not called, so the dialog stays open until the logic ends it through
    // EndDialog.
    m_logic->OnCancel();
}

void CVUROzuzDlg::EndDialog(int result)
{
    // Ends the event loop that DoModal waits in; 0 becomes Rejected and other values Accepted.
    QDialog::done(result == 0 ? QDialog::Rejected : QDialog::Accepted);
}

// Queues work for the dialog's own thread. It can be called from a worker thread, and even on the
// dialog's thread the work runs later, from the event loop, never inside this call.
void CVUROzuzDlg::Post(std::function<void()> work)
{
    // Queued to this object: when it is destroyed first, the call is dropped with it.
    QMetaObject::invokeMethod(
        this, [work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

void CVUROzuzDlg::StartTimer(int id, int periodMs)
{
    // Creates an empty entry for a new id. The timer is made and connected the first time and
    // reused afterwards; connecting it again on each start would call OnTimer several times per
    // tick.
    std::unique_ptr<QTimer>& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        connect(timer.get(), &QTimer::timeout, this, [this, id] { m_logic->OnTimer(id); });
    }
    // Starting a running timer restarts it with the new period.
    timer->start(periodMs);
}

void CVUROzuzDlg::StopTimer(int id)
{
    // The timer stays in the map for the next StartTimer; an id never started is ignored.
    if (const auto found = m_timers.find(id); found != m_timers.end())
        found->second->stop();
}

void CVUROzuzDlg::WatchDevices(DeviceMonitor* monitor)
{
    // The old notifier goes first, so the former descriptor is no longer watched, and a null
    // monitor simply ends the watch. The monitor is not owned here; its descriptor must stay open
    // for as long as the notifier exists.
    m_monitorNotifier.reset();
    if (monitor == nullptr || monitor->Fd() < 0)
        return;
    m_monitorNotifier = std::make_unique<QSocketNotifier>(monitor->Fd(), QSocketNotifier::Read);
    connect(m_monitorNotifier.get(), &QSocketNotifier::activated, this, [this] { m_logic->OnDeviceEvents(); });
}

// The view's controls.

std::string CVUROzuzDlg::Text(int control)
{
    return m_controls.Text(control).toStdString();
}

void CVUROzuzDlg::SetText(int control, std::string_view text)
{
    m_controls.SetText(control, ToQString(text));
    // The label's own widget is hidden, so the new text becomes visible through the bar's caption.
    if (m_insideProgressBar.contains(control))
        UpdateProgressBarText();
}

// Builds the bar's caption from the inside label that counts as shown and from m_percent. If
// several are shown, the one visited last supplies the step; if none is, the step is empty.
// Anything that changes a label's text, its shown flag or the percentage has to call this.
void CVUROzuzDlg::UpdateProgressBarText()
{
    std::string step;
    for (const auto& [id, shown] : m_insideProgressBar)
        if (shown)
            step = m_controls.Text(id).toStdString();
    auto* progress = m_controls.Get<CMacProgressCtrl>(ctl::kProgress);
    // The leading :: picks the free function; the member of the same name takes no arguments and
    // returns what the bar displays.
    progress->SetCaption(ToQString(::ProgressBarText(step, m_percent)));
    progress->setAccessibleDescription(ToQString(step));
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

bool CVUROzuzDlg::IsShown(int control)
{
    // The widget of such a label is hidden at all times, so the recorded flag is the answer.
    if (const auto inside = m_insideProgressBar.find(control); inside != m_insideProgressBar.end())
        return inside->second;
    return m_controls.IsShown(control);
}

void CVUROzuzDlg::Show(int control, bool show)
{
    // A label written inside the bar stays undrawn itself; the bar shows its text or not.
    if (const auto inside = m_insideProgressBar.find(control); inside != m_insideProgressBar.end()) {
        inside->second = show;
        UpdateProgressBarText();
        return;
    }
    m_controls.Show(control, show);
}

void CVUROzuzDlg::SetToolTip(int control, std::string_view text)
{
    // Sets the control's own tip, then works out the bar's again if the control is the bar or a
    // label inside it. The bar's tip is chosen at this moment, so a later SetText alone does not
    // change it.
    QWidget* widget = m_controls.Find(control);
    if (widget == nullptr)
        return;
    widget->setToolTip(ToQString(text));
    // The bar's own tip, or while a step runs, the step written inside it.
    auto* progress = m_controls.Get<CMacProgressCtrl>(ctl::kProgress);
    if (control == ctl::kProgress)
        m_progressToolTip = ToQString(text);
    else if (!m_insideProgressBar.contains(control))
        return;
    const QString step =
        m_insideProgressBar.contains(ctl::kProgressText) ? m_controls.Text(ctl::kProgressText) : QString();
    // A step's text takes the place of the bar's tip, which is kept in m_progressToolTip and
    // returns at the next call made while the step is empty.
    progress->setToolTip(step.isEmpty() ? m_progressToolTip : step);
}

void CVUROzuzDlg::SetFocus(int control)
{
    // With the mouse as the reason a line edit keeps its selection as it is; the Tab reason would
    // select the whole text.
    if (QWidget* widget = m_controls.Find(control))
        widget->setFocus(Qt::MouseFocusReason);
}

bool CVUROzuzDlg::HasFocus(int control)
{
    const QWidget* widget = m_controls.Find(control);
    return widget != nullptr && widget->hasFocus();
}

void CVUROzuzDlg::SetTextLimit(int control, int characters)
{
    // Text already longer than the limit is cut to it by Qt; controls other than line edits are
    // left alone.
    if (auto* edit = m_controls.Get<QLineEdit>(control))
        edit->setMaxLength(characters);
}

void CVUROzuzDlg::SetProgress(int percent)
{
    // The caption first: the bar paints at once when its value changes, and must paint the text
    // that goes with the new value.
    m_percent = percent;
    // Uses the new m_percent, so it has to follow the assignment above.
    UpdateProgressBarText();
    m_controls.Get<CMacProgressCtrl>(ctl::kProgress)->setValue(percent);
}

QString CVUROzuzDlg::ProgressBarText() const
{
    return m_controls.Get<CMacProgressCtrl>(ctl::kProgress)->DisplayedText();
}

void CVUROzuzDlg::AddModeItem(std::string_view text)
{
    // Items are appended, so a mode's index is its place in the order of these calls.
    m_controls.Get<QComboBox>(ctl::kMode)->addItem(ToQString(text));
}

int CVUROzuzDlg::ModeSelection()
{
    // Qt gives -1 when nothing is selected.
    return m_controls.Get<QComboBox>(ctl::kMode)->currentIndex();
}

void CVUROzuzDlg::SelectMode(int index)
{
    // Does not emit activated, so the logic's mode handler does not run for it.
    m_controls.Get<QComboBox>(ctl::kMode)->setCurrentIndex(index);
}

void CVUROzuzDlg::AcceptFiles(bool accept)
{
    setAcceptDrops(accept);
}

void CVUROzuzDlg::Message(std::string_view title, std::string_view text)
{
    m_prompts.Message(this, ToQString(title), ToQString(text));
}

bool CVUROzuzDlg::AskOkCancel(std::string_view title, std::string_view text, DefaultAnswer answer)
{
    // Blocks in the prompt, while timers and posted work still reach the logic; one of them may
    // call WithdrawQuestion, and the answer is then false.
    return m_prompts.OkCancel(this, ToQString(title), ToQString(text), answer);
}

void CVUROzuzDlg::WithdrawQuestion()
{
    m_prompts.WithdrawQuestion();
}

std::string CVUROzuzDlg::ChooseFile(const FileChoice& choice)
{
    // An empty result means that nothing was chosen; otherwise the path comes in the file system's
    // encoding, ready for opening.
    return QFile::encodeName(m_prompts.ChooseFile(this, choice)).toStdString();
}

void CVUROzuzDlg::ShowAbout()
{
    CAboutDlg about(this);
    about.exec();
}
