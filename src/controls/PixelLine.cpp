/*
 * Draws one-pixel lines and single pixels as filled rectangles, so every path ends in one fill
 * with the pen's colour. Level and upright lines become one rectangle; other slopes are stepped
 * pixel by pixel.
 */
#include "controls/PixelLine.h"

#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cstdlib>

namespace {

void FillPixels(QPainter& painter, const QRect& pixels)
{
    painter.fillRect(pixels, painter.pen().color());
}

}  // namespace

void DrawPixelLine(QPainter& painter, QPoint from, QPoint to)
{
    // With the end point left out, a line of zero length has no pixels.
    if (from == to)
        return;
    // Straight lines in one piece: a run from `from` towards `to`, without `to`.
    if (from.y() == to.y()) {
        // A run to the left starts one past the excluded end: from x 5 to x 2 it fills 3, 4 and 5.
        const int first = from.x() < to.x() ? from.x() : to.x() + 1;
        FillPixels(painter, QRect(first, from.y(), std::abs(to.x() - from.x()), 1));
        return;
    }
    if (from.x() == to.x()) {
        const int first = from.y() < to.y() ? from.y() : to.y() + 1;
        FillPixels(painter, QRect(from.x(), first, 1, std::abs(to.y() - from.y())));
        return;
    }

    // Bresenham for the rest: exact for the 45-degree lines the controls draw.
    const int dx = std::abs(to.x() - from.x());
    const int dy = -std::abs(to.y() - from.y());
    const int stepX = from.x() < to.x() ? 1 : -1;
    const int stepY = from.y() < to.y() ? 1 : -1;
    int error = dx + dy;
    for (QPoint at = from; at != to;) {
        DrawPixel(painter, at);
        const int doubled = 2 * error;
        // Both tests use the error from before this step, so x and y can advance together, as they
        // do each time at 45 degrees.
        if (doubled >= dy) {
            error += dy;
            at.rx() += stepX;
        }
        if (doubled <= dx) {
            error += dx;
            at.ry() += stepY;
        }
    }
}

void DrawPixel(QPainter& painter, QPoint at)
{
    FillPixels(painter, QRect(at, QSize(1, 1)));
}
