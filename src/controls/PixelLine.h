#pragma once

#include <QPoint>

class QPainter;

// Draws a line one pixel wide in the colour of the painter's pen from `from` to `to`, leaving out
// the end point, so that lines chained end to start draw every corner exactly once. Pixels are
// filled as unit squares: on a high-density screen they scale like everything else instead of
// thinning to one device pixel.
void DrawPixelLine(QPainter& painter, QPoint from, QPoint to);

// Sets the one pixel at `at` to the colour of the painter's pen.
void DrawPixel(QPainter& painter, QPoint at);
