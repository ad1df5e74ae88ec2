/*
 * Paints a progress bar into a PixelSurface in shades worked out from one base colour.
 * PaintShadedBar lays the face and the frame, fills the reached part with the lightest shade,
 * draws the bevel lines over its edges and last writes the text. Later layers overwrite earlier
 * ones, so the order of the calls matters, and so does the clip, which keeps the bar's trailing
 * columns off the frame. The text goes down twice, so that its letters change colour exactly at
 * the bar's end.
 */
#include "app-win32/ShadedBarPainting.h"

#include "app-win32/PixelLines.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kShadeStep = 51;
constexpr int kTextMargin = 4;

int Lighten(int channel)
{
    // A channel without room for a whole step stays as it is instead of stopping at 255: 204
    // becomes 255, 205 stays 205.
    return channel <= 255 - kShadeStep ? channel + kShadeStep : channel;
}

int Darken(int channel)
{
    // Likewise 51 becomes 0 and 50 stays 50.
    return channel >= kShadeStep ? channel - kShadeStep : channel;
}

Rgb Lighten(Rgb colour)
{
    return {Lighten(colour.red), Lighten(colour.green), Lighten(colour.blue)};
}

Rgb Darken(Rgb colour)
{
    return {Darken(colour.red), Darken(colour.green), Darken(colour.blue)};
}

// The shadow channel plus half the signed difference to the dark one, rounded down.
int MidChannel(int shadow, int dark)
{
    // From 10 to 5 the difference is -5, halved to -3, which gives 7; plain division would round
    // towards zero and give 8.
    const int difference = dark - shadow;
    return shadow + (difference >= 0 ? difference / 2 : -((-difference + 1) / 2));
}

struct Shades {
    Rgb bar, light1, light2, light3, dark1, dark2, frameMid, frameShadow;
};

Shades ShadesOf(const BarColours& colours)
{
    Shades shades{};
    shades.bar = colours.base;
    // Each shade steps on from the one before: a channel of 100 gives 151, 202 and 253 upwards, 49
    // and again 49 downwards.
    shades.light1 = Lighten(colours.base);
    shades.light2 = Lighten(shades.light1);
    shades.light3 = Lighten(shades.light2);
    shades.dark1 = Darken(colours.base);
    shades.dark2 = Darken(shades.dark1);
    shades.frameShadow = colours.frameShadow;
    shades.frameMid = {MidChannel(colours.frameShadow.red, colours.frameDark.red),
                       MidChannel(colours.frameShadow.green, colours.frameDark.green),
                       MidChannel(colours.frameShadow.blue, colours.frameDark.blue)};
    return shades;
}

void DrawHorizontalBar(PixelSurface& s, const RECT& bar, const Shades& c)
{
    if (bar.right <= bar.left)
        return;
    // R and B are exclusive: the bar's last column is R - 1, and the frame columns at R and R + 1
    // lie outside it.
    const int L = bar.left;
    const int T = bar.top;
    const int R = bar.right;
    const int B = bar.bottom;

    DrawPixelLine(s, c.light1, {L + 2, B - 4}, {R - 2, B - 4});
    DrawPixelLine(s, c.light1, {L + 2, T + 2}, {R - 2, T + 2});
    s.SetPixel(L + 1, B - 3, c.light1);
    s.SetPixel(L + 1, T + 1, c.light1);

    // The chain leaves out its last point, so the upper row ends at L + 2.
    DrawPolyline(s, c.light2, {{L + 2, B - 5}, {R - 3, B - 5}, {R - 3, T + 3}, {L + 1, T + 3}});
    s.SetPixel(L + 1, B - 4, c.light2);
    s.SetPixel(L + 1, T + 2, c.light2);

    DrawPolyline(s, c.bar, {{L, B - 1}, {L, T}, {L + 2, T}});
    s.SetPixel(L + 1, B - 2, c.bar);
    DrawPixelLine(s, c.bar, {L + 2, B - 3}, {R - 2, B - 3});
    DrawPixelLine(s, c.bar, {L + 2, T + 1}, {R - 1, T + 1});

    DrawPolyline(s, c.dark1, {{L + 2, B - 2}, {R - 2, B - 2}, {R - 2, T + 1}});
    DrawPixelLine(s, c.dark1, {L + 2, T}, {R, T});
    s.SetPixel(L + 1, B - 1, c.dark1);

    DrawPolyline(s, c.dark2, {{L + 2, B - 1}, {R - 1, B - 1}, {R - 1, T}});

    DrawPixelLine(s, c.frameMid, {R, T}, {R, B});
    DrawPixelLine(s, c.frameShadow, {R + 1, T}, {R + 1, B});
}

// The fill's edge (its last two columns, dark, and the two frame columns after it) would run
// through the letters: where the text stands, between the bar's shaded rows, it gives way to the
// fill and to the part not reached yet. The text is then written over both.
void OpenEdgeBehindText(PixelSurface& s, const RECT& bar, const RECT& text, Rgb fill, Rgb empty)
{
    if (bar.right <= bar.left || text.right <= text.left)
        return;
    const int R = bar.right;
    // The shaded rows are the bar's first four and last five: with a bar from 1 to 21, rows 5 to
    // 15 are opened.
    const int top = std::max(static_cast<int>(bar.top) + 4, static_cast<int>(text.top));
    const int bottom = std::min(static_cast<int>(bar.bottom) - 6, static_cast<int>(text.bottom) - 1);
    for (int x = std::max(static_cast<int>(bar.left), R - 2); x <= R + 1 && top <= bottom; ++x)
        if (x >= text.left && x < text.right)
            s.Fill(x, top, 1, bottom - top + 1, x < R ? fill : empty);
}

void DrawText(PixelSurface& s, const RECT& inside, const RECT& bar, const BarColours& colours, Rgb fill,
              std::wstring_view text)
{
    if (text.empty())
        return;
    const std::wstring copy(text);
    RECT area{kTextMargin, 1, s.Width() - kTextMargin, s.Height() - 1};
    ::SetBkMode(s.Dc(), TRANSPARENT);
    RECT measured = area;
    ::DrawTextW(s.Dc(), copy.c_str(), static_cast<int>(copy.size()), &measured,
                DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    // Capped, as the measured text can be wider than the area. On a surface 200 wide, text of 60
    // starts at 4 + (192 - 60) / 2 = 70.
    const LONG width = std::min(measured.right - measured.left, area.right - area.left);
    const LONG height = measured.bottom - measured.top;
    const LONG left = area.left + (area.right - area.left - width) / 2;
    const LONG top = area.top + (area.bottom - area.top - height) / 2;
    s.SetClip(inside);
    OpenEdgeBehindText(s, bar, RECT{left, top, left + width, top + height}, fill, colours.face);
    const auto write = [&](const RECT& clip, Rgb colour) {
        s.SetClip(clip);
        ::SetTextColor(s.Dc(), RGB(colour.red, colour.green, colour.blue));
        RECT place = area;
        ::DrawTextW(s.Dc(), copy.c_str(), static_cast<int>(copy.size()), &place,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS);
    };
    write(inside, colours.textBeside);
    RECT reached{};
    // SetClip replaces the clip rather than narrowing it, so the overlap is worked out here; with
    // nothing reached it is empty and the second pass falls away.
    if (::IntersectRect(&reached, &inside, &bar))
        write(reached, colours.textOverBar);
    s.ClearClip();
}

}  // namespace

void PaintShadedBar(PixelSurface& surface, int percent, const BarLook& look, std::wstring_view text)
{
    const Shades shades = ShadesOf(look.colours);
    const RECT client{0, 0, surface.Width(), surface.Height()};
    surface.ClearClip();
    surface.Fill(client, look.colours.face);

    RECT inside = client;
    if (look.framed) {
        DrawPolyline(
            surface, look.colours.frameShadow,
            {{0, 0}, {client.right - 1, 0}, {client.right - 1, client.bottom - 1}, {0, client.bottom - 1}, {0, 0}});
        ::InflateRect(&inside, -1, -1);
        // At 100 percent the two columns after the bar would fall on the frame's right side and
        // beyond; the clip drops them.
        surface.SetClip(inside);
    }
    RECT bar = inside;
    const int length = inside.right - inside.left;
    // Rounded down: 33 percent of 50 pixels is 16.
    bar.right = bar.left + std::clamp(percent, 0, 100) * length / 100;
    surface.Fill(bar, shades.light3);
    DrawHorizontalBar(surface, bar, shades);
    surface.ClearClip();
    if (look.framed)
        DrawText(surface, inside, bar, look.colours, shades.light3, text);
}
