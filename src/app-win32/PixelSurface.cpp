/*
 * Keeps a 32-bit bitmap that GDI and direct pixel writes share: the constructor selects a DIB
 * section into a memory DC and keeps the pointer to its bits. The methods that touch the bits
 * flush GDI first, so that text drawn earlier lands before pixels written later. The clip is held
 * twice, as m_clip for the pixel writes and as a region in the DC for GDI, and SetClip and
 * ClearClip change both together.
 */
#include "app-win32/PixelSurface.h"

#include <algorithm>

namespace {

std::uint32_t Packed(Rgb colour)
{
    // Blue is the lowest byte: red 255, green 128, blue 0 gives 0xFFFF8000. Channels must lie in 0
    // to 255, or they run into the next one.
    return static_cast<std::uint32_t>(colour.blue) | static_cast<std::uint32_t>(colour.green) << 8 |
           static_cast<std::uint32_t>(colour.red) << 16 | 0xFF000000U;
}

}  // namespace

PixelSurface::PixelSurface(int width, int height)
    : m_width(std::max(width, 1)), m_height(std::max(height, 1)), m_clip{0, 0, m_width, m_height}
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = m_width;
    info.bmiHeader.biHeight = -m_height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    m_dc = ::CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    m_bitmap = ::CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // m_bits then stays null, which is what IsValid and the pixel methods test.
    if (m_dc == nullptr || m_bitmap == nullptr)
        return;
    m_bits = static_cast<std::uint32_t*>(bits);
    m_previous = ::SelectObject(m_dc, m_bitmap);
}

PixelSurface::~PixelSurface()
{
    // A bitmap cannot be deleted while a DC holds it, so the DC's first one goes back in
    // beforehand.
    if (m_dc != nullptr && m_previous != nullptr)
        ::SelectObject(m_dc, m_previous);
    if (m_bitmap != nullptr)
        ::DeleteObject(m_bitmap);
    if (m_dc != nullptr)
        ::DeleteDC(m_dc);
}

void PixelSurface::Fill(const RECT& area, Rgb colour)
{
    Fill(area.left, area.top, area.right - area.left, area.bottom - area.top, colour);
}

void PixelSurface::Fill(int left, int top, int width, int height, Rgb colour)
{
    if (m_bits == nullptr)
        return;
    ::GdiFlush();  // whatever GDI drew first is in the bits before they change
    // Left -3 and width 10 in a clip from 0 leave columns 0 to 6; a zero or negative size leaves
    // none.
    const int x0 = std::max(left, static_cast<int>(m_clip.left));
    const int y0 = std::max(top, static_cast<int>(m_clip.top));
    const int x1 = std::min(left + width, static_cast<int>(m_clip.right));
    const int y1 = std::min(top + height, static_cast<int>(m_clip.bottom));
    const std::uint32_t packed = Packed(colour);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            At(x, y) = packed;
}

void PixelSurface::InvertPixel(int x, int y)
{
    if (m_bits == nullptr || x < m_clip.left || y < m_clip.top || x >= m_clip.right || y >= m_clip.bottom)
        return;
    ::GdiFlush();
    // Only the colour bits flip, so a second call restores the pixel.
    At(x, y) ^= 0x00FFFFFFU;
}

Rgb PixelSurface::Pixel(int x, int y) const
{
    if (m_bits == nullptr || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return {0, 0, 0};
    ::GdiFlush();
    const std::uint32_t value = At(x, y);
    return {static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
            static_cast<int>(value & 0xFF)};
}

void PixelSurface::SetClip(const RECT& area)
{
    m_clip = RECT{std::max(area.left, 0L), std::max(area.top, 0L), std::min<LONG>(area.right, m_width),
                  std::min<LONG>(area.bottom, m_height)};
    // SelectClipRgn takes a copy, so the region can be deleted at once.
    const HRGN region = ::CreateRectRgnIndirect(&m_clip);
    ::SelectClipRgn(m_dc, region);
    ::DeleteObject(region);
}

void PixelSurface::ClearClip()
{
    m_clip = RECT{0, 0, m_width, m_height};
    ::SelectClipRgn(m_dc, nullptr);
}

void PixelSurface::CopyTo(HDC target, int x, int y) const
{
    ::GdiFlush();
    ::BitBlt(target, x, y, m_width, m_height, m_dc, 0, 0, SRCCOPY);
}
