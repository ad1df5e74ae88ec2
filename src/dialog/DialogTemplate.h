#pragma once

#include <span>

// The main dialog's template: every control with its number, kind, text, place and state, in the
// template's order, which is also the tab order.
enum class ControlKind {
    Static,  // label
    Edit,  // one-line edit
    HexEdit,  // CNewEdit: hexadecimal digits only
    PushButton,
    ColourButton,  // CClrButton, owner-drawn
    PictureButton,  // CClrButton showing a picture instead of its text
    CheckBox,
    ComboBox,
    ProgressBar,  // CMacProgressCtrl
};

namespace style {
inline constexpr unsigned kHidden = 1U << 0;
inline constexpr unsigned kDisabled = 1U << 1;
inline constexpr unsigned kRightAligned = 1U << 2;
inline constexpr unsigned kNotify = 1U << 3;  // a label that reports clicks and double clicks
inline constexpr unsigned kBorder = 1U << 4;
inline constexpr unsigned kUpperCase = 1U << 5;
inline constexpr unsigned kDigitsOnly = 1U << 6;
inline constexpr unsigned kPathEllipsis = 1U << 7;
// A value label whose text is never cut: it takes the free width beside it, elides in the middle
// what still does not fit, and shows the whole text as a tooltip.
inline constexpr unsigned kElideMiddle = 1U << 8;
// A label that is not drawn itself: its text is written inside the progress bar, beside the bar's
// percentage, where it has the bar's whole width.
inline constexpr unsigned kInsideProgressBar = 1U << 9;
}  // namespace style

// Labels without a number of their own.
inline constexpr int kNoControlId = -1;

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;
    int x, y, width, height;  // dialog units
    unsigned styles;
};

struct DialogTemplate {
    const char* caption;
    int width, height;  // dialog units
    const char* fontFamily;
    int fontPointSize;
    std::span<const ControlTemplate> controls;
};

[[nodiscard]] const DialogTemplate& MainDialogTemplate();
