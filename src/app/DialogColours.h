#pragma once

#include <QColor>

// How a control of the main dialog is coloured over the background picture.
enum class ColourRole {
    ValueLabel,  // blue text on white
    EditField,   // blue text on the edit background
    Caption,     // default text colour on white
    Other,       // the white brush only
};

[[nodiscard]] ColourRole ColourRoleOf(int controlId);

inline const QColor kTextBlue{0, 0, 255};
inline const QColor kWhite{255, 255, 255};
inline const QColor kProgressBarColour{0, 0, 160};
