/*
 * Turns left-button presses into signals and leaves the other buttons to QLabel; a double click
 * raises clicked first, for its first press.
 */
#include "app/NotifyLabel.h"

#include <QMouseEvent>

void NotifyLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit clicked();
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void NotifyLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
        event->accept();
        return;
    }
    QLabel::mouseDoubleClickEvent(event);
}
