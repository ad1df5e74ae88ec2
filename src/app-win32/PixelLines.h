#pragma once

#include "app-win32/PixelSurface.h"

#include <initializer_list>

struct PixelPoint {
    int x, y;
};

// A line one pixel wide from `from` to `to`, straight across or down, leaving out the end point, so
// that lines chained end to start draw every corner exactly once (as the controls' painting on
// Linux does).
inline void DrawPixelLine(PixelSurface& surface, Rgb colour, PixelPoint from, PixelPoint to)
{
    if (from.y == to.y && from.x != to.x) {
        const int first = from.x < to.x ? from.x : to.x + 1;
        surface.Fill(first, from.y, from.x < to.x ? to.x - from.x : from.x - to.x, 1, colour);
    } else if (from.x == to.x && from.y != to.y) {
        const int first = from.y < to.y ? from.y : to.y + 1;
        surface.Fill(from.x, first, 1, from.y < to.y ? to.y - from.y : from.y - to.y, colour);
    }
}

// Chained lines, each leaving out its end point, which the next one starts from.
inline void DrawPolyline(PixelSurface& surface, Rgb colour, std::initializer_list<PixelPoint> points)
{
    const PixelPoint* previous = nullptr;
    for (const PixelPoint& point : points) {
        if (previous != nullptr)
            DrawPixelLine(surface, colour, *previous, point);
        previous = &point;
    }
}
