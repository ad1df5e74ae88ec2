#pragma once

#include "app-win32/PixelSurface.h"

#include <string_view>

// The shaded progress bar's look, owner-drawn: the same pixels as the Linux dialog's bar for the
// same colours (the filled part as a bar shaded from its base colour, two frame columns after its
// end), framed, with a text written inside it in two colours.
struct BarColours {
    Rgb base;  // the bar
    Rgb face;  // the part not reached yet
    Rgb frameShadow;  // the frame, and the second column after the bar's end
    Rgb frameDark;  // mixed with frameShadow for the first column after the bar's end
    Rgb textOverBar;
    Rgb textBeside;
};

struct BarLook {
    BarColours colours;
    bool framed = false;  // a frame and a text; without it, the bar alone over the whole area
};

// Paints the bar at `percent` (0 to 100) over the whole surface; `text` in the font selected into
// the surface's DC, centred, where `framed`.
void PaintShadedBar(PixelSurface& surface, int percent, const BarLook& look, std::wstring_view text);
