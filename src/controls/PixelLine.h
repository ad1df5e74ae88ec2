#pragma once

#include <QPoint>

class QPainter;

// Draws a one-pixel line with the painter's pen from `from` to `to`, leaving out the end point,
// so that lines chained end to start draw every corner exactly once.
void DrawPixelLine(QPainter& painter, QPoint from, QPoint to);

// Sets the one pixel at `at` with the painter's pen.
void DrawPixel(QPainter& painter, QPoint at);
