#pragma once

// How a control of the main dialog is coloured over the background picture.
enum class ColourRole {
    ValueLabel,  // blue text on white
    EditField,  // blue text on the edit background
    Caption,  // default text colour on white
    Other,  // the white brush only
};

[[nodiscard]] ColourRole ColourRoleOf(int controlId);

struct Rgb {
    int red, green, blue;
};

inline constexpr Rgb kTextBlue{0, 0, 255};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kProgressBarColour{0, 0, 160};
// The part of the progress bar not reached yet, and its frame: the bar's whole length shows.
inline constexpr Rgb kProgressEmptyColour{232, 232, 236};
inline constexpr Rgb kProgressFrameColour{128, 128, 136};
// The step text and percentage written over the bar: dark blue over the bar's light middle, blue beside it.
inline constexpr Rgb kProgressTextOverBar{0, 0, 64};
inline constexpr Rgb kProgressTextBeside{0, 0, 160};
