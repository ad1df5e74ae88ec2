#pragma once

#include "app-win32/PixelSurface.h"

#include <string_view>

// The colour button's look, owner-drawn: the same pixels as the Linux dialog's colour button for
// the same colours (a flat face, a two-pixel bevel, a black outline when focused or the default
// button, a sunken frame while pressed, an embossed caption when disabled, a dotted focus mark).
struct ButtonColours {
    Rgb text;
    Rgb face;
    Rgb faceDisabled;
    Rgb light;  // inner top and left bevel
    Rgb highlight;  // outer top and left bevel
    Rgb shadow;  // inner bottom and right bevel
    Rgb darkShadow;  // outer bottom and right bevel
};

struct ButtonState {
    bool selected = false;
    bool disabled = false;
    bool focused = false;
    bool isDefault = false;
};

// The system's button colours.
[[nodiscard]] ButtonColours SystemButtonColours();

// Paints the whole button over `area` of the surface, the caption in the font selected into its DC.
void PaintColourButton(PixelSurface& surface, const RECT& area, const ButtonColours& colours, const ButtonState& state,
                       std::wstring_view caption);
