// The background picture, the colours of the controls, the widths of the value labels, the
// pictures of the buttons and the progress bar's look.
#include "app/VUROzuzDlg.h"

#include "app/ElidingLabel.h"
#include "app/FreeWidth.h"
#include "app/PictureButton.h"
#include "controls/MacProgressCtrl.h"
#include "dialog/ControlIds.h"
#include "dialog/DialogColours.h"
#include "dialog/DialogUnits.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr auto kBackground = ":/vedarer-ovov/background.png";
constexpr auto kExecutePicture = ":/vedarer-ovov/execute.png";
constexpr auto kExitPicture = ":/vedarer-ovov/exit.png";
constexpr int kFreeSpaceGapUnits = 8;

QColor ToQColor(Rgb colour)
{
    return QColor(colour.red, colour.green, colour.blue);
}

}  // namespace

void CVUROzuzDlg::paintEvent(QPaintEvent* /*event*/)
{
    // Loaded on every paint and stretched over the whole client area.
    const QPixmap background(QString::fromLatin1(kBackground));
    QPainter painter(this);
    painter.drawPixmap(rect(), background, background.rect());
}

void CVUROzuzDlg::SetUpProgressBar()
{
    auto* progress = m_controls.Get<CMacProgressCtrl>(ctl::kProgress);
    progress->setRange(0, 100);
    QPalette colours = progress->palette();
    // The empty part in a light grey of its own, framed, so that the bar's whole length shows.
    colours.setColor(QPalette::Button, ToQColor(kProgressEmptyColour));
    colours.setColor(QPalette::Window, ToQColor(kProgressEmptyColour));
    colours.setColor(QPalette::Base, ToQColor(kProgressEmptyColour));
    colours.setColor(QPalette::Dark, ToQColor(kProgressFrameColour));
    progress->setPalette(colours);
    progress->SetColor(ToQColor(kProgressBarColour));
    progress->SetTextInside(true, ToQColor(kProgressTextOverBar), ToQColor(kProgressTextBeside));
    UpdateProgressBarText();
}

void CVUROzuzDlg::ApplyColours()
{
    // The dialog is erased to white before its picture is painted.
    QPalette own = palette();
    own.setColor(QPalette::Window, ToQColor(kWhite));
    setPalette(own);
    setAutoFillBackground(true);
    for (const auto& [id, control] : m_controls.All())
        OnCtlColor(*control, id);
    for (QWidget* caption : m_controls.Unnumbered())
        OnCtlColor(*caption, kNoControlId);
}

void CVUROzuzDlg::OnCtlColor(QWidget& control, int id) const
{
    if (id == ctl::kProgress)
        return;  // its colours are its own
    QPalette colours = control.palette();
    switch (ColourRoleOf(id)) {
    case ColourRole::ValueLabel:
        colours.setColor(QPalette::WindowText, ToQColor(kTextBlue));
        colours.setColor(QPalette::Window, ToQColor(kWhite));
        control.setAutoFillBackground(true);
        break;
    case ColourRole::EditField:
        colours.setColor(QPalette::Text, ToQColor(kTextBlue));
        colours.setColor(QPalette::Base, ToQColor(kWhite));
        break;
    case ColourRole::Caption:
        colours.setColor(QPalette::Window, ToQColor(kWhite));
        control.setAutoFillBackground(true);
        break;
    case ColourRole::Other:
        // Only check boxes paint their own background with the dialog's brush.
        colours.setColor(QPalette::Window, ToQColor(kWhite));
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

void CVUROzuzDlg::LetValueLabelsUseFreeWidth()
{
    // The picture keeps its column line this far before the right column's captions.
    const int gap = dialog_units::ToPixelsX(kFreeSpaceGapUnits);
    for (ElidingLabel* label : findChildren<ElidingLabel*>(Qt::FindDirectChildrenOnly))
        if (!label->isHidden())
            label->resize(FreeWidthBeside(*label, gap), label->height());
}
