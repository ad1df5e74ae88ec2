/*
 * Draws a push button into a pixel surface from its colours and state, ring by ring from the edge
 * inwards. PaintColourButton lays down the face, then the frame, the caption and the focus mark,
 * and each step paints over the one before, so their order matters. Rectangles follow the Windows
 * rule throughout: right and bottom are one past the last pixel.
 */
#include "app-win32/ColourButtonPainting.h"

#include "app-win32/PixelLines.h"

#include <string>

namespace {

constexpr Rgb kEmbossLight{255, 255, 255};
constexpr Rgb kEmbossShadow{128, 128, 128};
constexpr Rgb kOutline{0, 0, 0};
constexpr std::size_t kMaxCaptionLength = 511;

Rgb FromColorRef(COLORREF colour)
{
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

// The bottom and right lines come last, so the top right and bottom left corner pixels, which both
// pairs share, end in the bottomRight colour.
void DrawEdges(PixelSurface& surface, const RECT& edges, Rgb topLeft, Rgb bottomRight)
{
    const int L = edges.left;
    const int T = edges.top;
    const int R = edges.right;
    const int B = edges.bottom;
    DrawPixelLine(surface, topLeft, {L, T}, {R, T});
    DrawPixelLine(surface, topLeft, {L, T}, {L, B});
    DrawPixelLine(surface, bottomRight, {L, B - 1}, {R, B - 1});
    DrawPixelLine(surface, bottomRight, {R - 1, T}, {R - 1, B});
}

void Shrink(RECT& edges)
{
    ::InflateRect(&edges, -1, -1);
}

void DrawFrame(PixelSurface& surface, const RECT& area, const ButtonColours& colours, const ButtonState& state)
{
    RECT edges = area;
    // A pressed button returns here with two flat rings, so it shows no black outline even when it
    // is focused or the default.
    if (state.selected) {
        DrawEdges(surface, edges, colours.darkShadow, colours.darkShadow);
        Shrink(edges);
        DrawEdges(surface, edges, colours.shadow, colours.shadow);
        return;
    }
    // The outline takes the outermost ring and pushes the bevel in by one pixel: outline at 0,
    // highlight at 1, light at 2. Without it the bevel starts at 0.
    if (state.focused || state.isDefault) {
        DrawEdges(surface, edges, kOutline, kOutline);
        Shrink(edges);
    }
    DrawEdges(surface, edges, colours.highlight, colours.darkShadow);
    Shrink(edges);
    DrawEdges(surface, edges, colours.light, colours.shadow);
}

void DrawCaption(PixelSurface& surface, RECT area, Rgb colour, const std::wstring& caption)
{
    ::SetBkMode(surface.Dc(), TRANSPARENT);
    ::SetTextColor(surface.Dc(), RGB(colour.red, colour.green, colour.blue));
    ::DrawTextW(surface.Dc(), caption.c_str(), static_cast<int>(caption.size()), &area,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Every other pixel of the rectangle's edges inverted, on a checkerboard fixed to the button.
void DrawFocusMark(PixelSurface& surface, const RECT& area, const RECT& mark)
{
    // Shrinking a button of 8 pixels or less by 4 on each side leaves nothing to mark.
    if (mark.right <= mark.left || mark.bottom <= mark.top)
        return;
    const int left = mark.left;
    const int top = mark.top;
    const int right = mark.right - 1;
    const int bottom = mark.bottom - 1;
    // Parity counts from the button's corner, not the surface's. With the area at (10, 20), the
    // dot at (14, 24) gives 4 + 4 = 8 and is inverted, while (15, 24) gives 9 and stays.
    const auto invertDot = [&](int x, int y) {
        if ((x - area.left + y - area.top) % 2 == 0)
            surface.InvertPixel(x, y);
    };
    for (int x = left; x <= right; ++x) {
        invertDot(x, top);
        // In a mark one pixel high both edges are the same row, and a second inversion would undo
        // the first.
        if (bottom != top)
            invertDot(x, bottom);
    }
    // The corners belong to the rows above, so the columns leave them out.
    for (int y = top + 1; y < bottom; ++y) {
        invertDot(left, y);
        if (right != left)
            invertDot(right, y);
    }
}

}  // namespace

ButtonColours SystemButtonColours()
{
    return {FromColorRef(::GetSysColor(COLOR_BTNTEXT)),      FromColorRef(::GetSysColor(COLOR_BTNFACE)),
            FromColorRef(::GetSysColor(COLOR_BTNFACE)),      FromColorRef(::GetSysColor(COLOR_3DLIGHT)),
            FromColorRef(::GetSysColor(COLOR_BTNHIGHLIGHT)), FromColorRef(::GetSysColor(COLOR_BTNSHADOW)),
            FromColorRef(::GetSysColor(COLOR_3DDKSHADOW))};
}

void PaintColourButton(PixelSurface& surface, const RECT& area, const ButtonColours& colours, const ButtonState& state,
                       std::wstring_view caption)
{
    const std::wstring text(caption.substr(0, kMaxCaptionLength));
    surface.Fill(area, state.disabled ? colours.faceDisabled : colours.face);
    DrawFrame(surface, area, colours, state);

    // The caption rests one pixel up and left of centre; drawing it in the full area while pressed
    // makes it appear to sink.
    RECT resting = area;
    ::OffsetRect(&resting, -1, -1);
    if (state.disabled) {
        // White below and grey over it, one pixel up and left: an embossed caption.
        DrawCaption(surface, area, kEmbossLight, text);
        DrawCaption(surface, resting, kEmbossShadow, text);
    } else {
        DrawCaption(surface, state.selected ? area : resting, colours.text, text);
    }
    // Last, because the mark inverts what is already painted. At 4 pixels in, it clears even the
    // three-pixel frame.
    if (state.focused) {
        RECT mark = area;
        ::InflateRect(&mark, -4, -4);
        DrawFocusMark(surface, area, mark);
    }
}
