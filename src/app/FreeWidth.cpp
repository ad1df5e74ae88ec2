/*
 * Finds the room to a control's right by lowering a limit from the parent's edge to the nearest
 * sibling in the way.
 */
#include "app/FreeWidth.h"

#include <QWidget>

#include <algorithm>

int FreeWidthBeside(const QWidget& control, int gap)
{
    const QRect place = control.geometry();
    const QWidget* parent = control.parentWidget();
    int limit = parent != nullptr ? parent->width() : place.right() + 1;
    if (parent != nullptr) {
        for (const QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QRect other = sibling->geometry();
            const bool sharesRows = other.top() <= place.bottom() && other.bottom() >= place.top();
            if (sibling != &control && !sibling->isHidden() && !sibling->isWindow() && sharesRows &&
                other.left() > place.left())
                limit = std::min(limit, other.left());
        }
    }
    // At x 10 and 50 wide, with a sibling at 100 and a gap of 4, the result is 100 - 4 - 10 = 86.
    return std::max(place.width(), limit - gap - place.left());
}
