/*
 * Draws the label's text itself, shortened to the current width at each paint, while the stored
 * text stays untouched.
 */
#include "app/ElidingLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent)
{
    setWordWrap(false);
}

QString ElidingLabel::DisplayedText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void ElidingLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    drawFrame(&painter);
    // QLabel's own painting is bypassed, so alignment, the disabled look and the colour have to be
    // passed on here.
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), DisplayedText(), foregroundRole());
}

bool ElidingLabel::event(QEvent* event)
{
    // The tooltip follows the text, whoever set it and however.
    if (event->type() == QEvent::ToolTip && !text().isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        // Handled here, so a tip set with setToolTip does not appear while there is text.
        return true;
    }
    return QLabel::event(event);
}
