#pragma once

class QWidget;

// How wide a control may become by growing to its right: up to the nearest shown sibling that
// shares some of its rows, or else up to its parent's right edge, keeping `gap` pixels free. Never
// less than its width now.
[[nodiscard]] int FreeWidthBeside(const QWidget& control, int gap);
