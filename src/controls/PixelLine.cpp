#include "PixelLine.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cstdlib>

void DrawPixelLine(QPainter& painter, QPoint from, QPoint to)
{
    // Bresenham: exact for the horizontal, vertical and 45-degree lines the controls draw, and
    // free of the painter's own rules on whether the last pixel belongs to a line.
    const int dx = std::abs(to.x() - from.x());
    const int dy = -std::abs(to.y() - from.y());
    const int stepX = from.x() < to.x() ? 1 : -1;
    const int stepY = from.y() < to.y() ? 1 : -1;
    int error = dx + dy;

    QPolygon points;
    points.reserve(std::max(dx, -dy));
    QPoint at = from;
    while (at != to) {
        points.append(at);
        const int doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            at.rx() += stepX;
        }
        if (doubled <= dx) {
            error += dx;
            at.ry() += stepY;
        }
    }
    if (!points.isEmpty())
        painter.drawPoints(points);
}

void DrawPixel(QPainter& painter, QPoint at)
{
    painter.drawPoint(at);
}
