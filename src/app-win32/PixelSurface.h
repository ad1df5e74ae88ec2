#pragma once

#include "dialog/DialogColours.h"

#include <windows.h>

#include <cstdint>

// A picture in memory, 32 bits a pixel, top row first, that GDI draws into (text) and the
// owner-drawn controls set pixel by pixel (bevels, shades), so that both controls come out the
// same pixel for pixel whatever the system's line drawing does. Fills stay inside the clip.
class PixelSurface {
public:
    PixelSurface(int width, int height);
    ~PixelSurface();
    PixelSurface(const PixelSurface&) = delete;
    PixelSurface& operator=(const PixelSurface&) = delete;

    [[nodiscard]] HDC Dc() const { return m_dc; }
    [[nodiscard]] int Width() const { return m_width; }
    [[nodiscard]] int Height() const { return m_height; }
    [[nodiscard]] bool IsValid() const { return m_bits != nullptr; }

    void Fill(const RECT& area, Rgb colour);
    void Fill(int left, int top, int width, int height, Rgb colour);
    void SetPixel(int x, int y, Rgb colour) { Fill(x, y, 1, 1, colour); }
    void InvertPixel(int x, int y);
    [[nodiscard]] Rgb Pixel(int x, int y) const;
    // Limits Fill (and GDI's text) to `area`; ClearClip lifts it.
    void SetClip(const RECT& area);
    void ClearClip();
    // Copies the picture to `target` at (x, y).
    void CopyTo(HDC target, int x, int y) const;

private:
    [[nodiscard]] std::uint32_t& At(int x, int y) const { return m_bits[y * m_width + x]; }

    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    std::uint32_t* m_bits = nullptr;
    RECT m_clip;
};
