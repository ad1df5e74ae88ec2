#pragma once

// Dialog units to pixels with the base units of the dialog font ("Arial" 10 pt at 96 dpi: 7 x 16
// pixels), rounded like the platform's own conversion does, edge by edge, so that neighbouring
// controls keep their common edges. Another resolution scales the base units (Windows asks the
// system with MapDialogRect).
namespace dialog_units {

inline constexpr int kBaseX = 7;
inline constexpr int kBaseY = 16;

struct PixelRect {
    int left, top, width, height;
    bool operator==(const PixelRect&) const = default;
};

[[nodiscard]] constexpr int MulDivRounded(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

[[nodiscard]] constexpr int ToPixelsX(int x)
{
    return MulDivRounded(x, kBaseX, 4);
}
[[nodiscard]] constexpr int ToPixelsY(int y)
{
    return MulDivRounded(y, kBaseY, 8);
}

[[nodiscard]] constexpr PixelRect ToPixels(int x, int y, int width, int height)
{
    const int left = ToPixelsX(x);
    const int top = ToPixelsY(y);
    return PixelRect{left, top, ToPixelsX(x + width) - left, ToPixelsY(y + height) - top};
}

}  // namespace dialog_units
