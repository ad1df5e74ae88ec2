// The background picture, the colours of the controls, the widths of the value labels, the
// pictures of the buttons, tooltips, the context menu with Open image and About.
#include "VUROzuzDlg.h"

#include "AboutDlg.h"
#include "ControlIds.h"
#include "DialogColours.h"
#include "DialogTemplate.h"
#include "DialogUnits.h"
#include "ElidingLabel.h"
#include "FreeWidth.h"
#include "PictureButton.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <array>
#include <utility>

namespace {

constexpr auto kBackground = ":/vedarer-ovov/background.png";
constexpr auto kExecutePicture = ":/vedarer-ovov/execute.png";
constexpr auto kExitPicture = ":/vedarer-ovov/exit.png";
constexpr auto kAboutItem = "About Viridu Revi(&A)...";
constexpr auto kOpenImageItem = "Open image…";
constexpr int kFreeSpaceGapUnits = 8;

// Controls that are never drawn: their redrawing is switched off at start and never on again.
constexpr std::array kNeverDrawn{ctl::kIdText,       ctl::kGetVersion, ctl::kReadIdHex,   ctl::kWriteId,
                                 ctl::kCheckId,      ctl::kCodeButton, ctl::kCodeSelected, ctl::kChipIdentity};

constexpr std::array<std::pair<int, const char*>, 8> kToolTips{{
    {ctl::kExit, "[Exit] Close Dialog and Leave"},
    {ctl::kExecute, "[Upgrade] Upgrade data to target"},
    {ctl::kCodeButton, "Open File Dialog and select your file"},
    {ctl::kDumpLength, "Fill in decimal number you want to Dump within SPI Flash"},
    {ctl::kSerialOptionCaption, "Write the series number into the specified address"},
    {ctl::kOffsetDisplay, "Doblue click to modify the offset address"},
    {ctl::kNumberDisplay, "Doblue click to modify the series number"},
    {ctl::kProgress, "Current Progress "},
}};

}  // namespace

void CVUROzuzDlg::paintEvent(QPaintEvent* /*event*/)
{
    // Loaded on every paint and stretched over the whole client area.
    const QPixmap background(QString::fromLatin1(kBackground));
    QPainter painter(this);
    painter.drawPixmap(rect(), background, background.rect());
}

void CVUROzuzDlg::ApplyColours()
{
    // The dialog is erased to white before its picture is painted.
    QPalette own = palette();
    own.setColor(QPalette::Window, kWhite);
    setPalette(own);
    setAutoFillBackground(true);
    for (const auto& [id, control] : m_controls.All())
        OnCtlColor(*control, id);
    for (QWidget* caption : m_controls.Unnumbered())
        OnCtlColor(*caption, kNoControlId);
}

void CVUROzuzDlg::OnCtlColor(QWidget& control, int id) const
{
    QPalette colours = control.palette();
    switch (ColourRoleOf(id)) {
    case ColourRole::ValueLabel:
        colours.setColor(QPalette::WindowText, kTextBlue);
        colours.setColor(QPalette::Window, kWhite);
        control.setAutoFillBackground(true);
        break;
    case ColourRole::EditField:
        colours.setColor(QPalette::Text, kTextBlue);
        colours.setColor(QPalette::Base, kWhite);
        break;
    case ColourRole::Caption:
        colours.setColor(QPalette::Window, kWhite);
        control.setAutoFillBackground(true);
        break;
    case ColourRole::Other:
        // Only check boxes paint their own background with the dialog's brush.
        colours.setColor(QPalette::Window, kWhite);
        if (qobject_cast<QAbstractButton*>(&control) != nullptr && static_cast<QAbstractButton&>(control).isCheckable())
            control.setAutoFillBackground(true);
        break;
    }
    control.setPalette(colours);
}

void CVUROzuzDlg::SetButtonPictures()
{
    m_controls.Get<PictureButton>(ctl::kExecute)->SetPicture(QPixmap(QString::fromLatin1(kExecutePicture)));
    m_controls.Get<PictureButton>(ctl::kExit)->SetPicture(QPixmap(QString::fromLatin1(kExitPicture)));
}

void CVUROzuzDlg::SwitchOffRedraw()
{
    for (const int id : kNeverDrawn)
        Show(id, false);
}

void CVUROzuzDlg::LetValueLabelsUseFreeWidth()
{
    // The picture keeps its column line this far before the right column's captions.
    const int gap = dialog_units::ToPixelsX(kFreeSpaceGapUnits);
    for (ElidingLabel* label : findChildren<ElidingLabel*>(Qt::FindDirectChildrenOnly))
        label->resize(FreeWidthBeside(*label, gap), label->height());
}

void CVUROzuzDlg::AddToolTips()
{
    for (const auto& [id, tip] : kToolTips)
        m_controls.Find(id)->setToolTip(QString::fromLatin1(tip));
}

void CVUROzuzDlg::AddAboutCommand()
{
    // The window's own menu cannot be extended here; the About item lives in the dialog's context
    // menu instead (contextMenuEvent).
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void CVUROzuzDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    // The Code button is never shown: besides a drop, this is how the user picks another image.
    // Not while an operation runs, and not in the dump mode, where the file is no image.
    if (ModeSelection() != mode::kFlashDump) {
        QAction* open = menu.addAction(QString::fromUtf8(kOpenImageItem), this, [this] { OnBnClickedCode(); });
        open->setEnabled(m_bAcceptFiles);
    }
    menu.addAction(QString::fromLatin1(kAboutItem), this, [this] { OnSysCommand(kAboutCommand); });
    menu.exec(event->globalPos());
}

void CVUROzuzDlg::OnSysCommand(int command)
{
    if ((command & 0xFFF0) == kAboutCommand) {
        CAboutDlg about(this);
        about.exec();
    }
}
