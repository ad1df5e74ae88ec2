#pragma once

// The owner-drawn controls' reference pictures (tests/controls/references): the Linux dialog's
// controls drawn in these colours and sizes. Both dialogs' controls are compared with them.
namespace control_references {

struct Colour {
    int red, green, blue;
};

// The colour button's palette.
inline constexpr Colour kButtonText{10, 20, 30};
inline constexpr Colour kButtonFace{200, 190, 180};
inline constexpr Colour kButtonLight{220, 221, 222};  // inner top and left bevel
inline constexpr Colour kButtonHighlight{250, 251, 252};  // outer top and left bevel
inline constexpr Colour kButtonShadow{100, 101, 102};  // inner bottom and right bevel
inline constexpr Colour kButtonDarkShadow{40, 41, 42};  // outer bottom and right bevel
inline constexpr int kButtonWidth = 96;
inline constexpr int kButtonHeight = 28;

// The progress bar as the dialog shows it.
inline constexpr Colour kBarBase{0, 0, 160};
inline constexpr Colour kBarFace{232, 232, 236};
inline constexpr Colour kBarFrameShadow{128, 128, 136};
inline constexpr Colour kBarFrameDark{0, 0, 0};
inline constexpr int kBarWidth = 437;
inline constexpr int kBarHeight = 32;

// Button states by name: normal, default (black outline), pressed, disabled.
inline constexpr const char* kButtonStates[] = {"normal", "default", "pressed", "disabled"};
// Bar pictures: the bar alone at these percentages, and framed (as in the dialog) at 42.
inline constexpr int kBarPercents[] = {0, 37, 100};
inline constexpr int kFramedBarPercent = 42;

}  // namespace control_references
