// The owner-drawn controls of the Windows dialog against the Linux dialog's controls: the same
// colours and sizes give the same pixels as the reference pictures the Qt controls are held to.
#include "app-win32/ColourButtonPainting.h"
#include "app-win32/ShadedBarPainting.h"
#include "tests/support/ControlReferences.h"
#include "tests/support/PortablePixmap.h"
#include "tests/windows/WinProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace control_references;

Rgb ToRgb(Colour colour)
{
    return {colour.red, colour.green, colour.blue};
}

PortablePixmap ToPixmap(const PixelSurface& surface)
{
    PortablePixmap pixmap = PortablePixmap::Blank(surface.Width(), surface.Height());
    for (int y = 0; y < surface.Height(); ++y)
        for (int x = 0; x < surface.Width(); ++x) {
            const Rgb colour = surface.Pixel(x, y);
            pixmap.Set(x, y, colour.red, colour.green, colour.blue);
        }
    return pixmap;
}

PortablePixmap Reference(const std::string& name)
{
    return PortablePixmap::Read(WindowsPath(std::string(OVOV_CONTROL_REFERENCES) + "/" + name + ".ppm"));
}

// Within a small tolerance: a channel may be off by a few steps, and a few pixels may differ more.
void ExpectLikeReference(const std::string& name, const PixelSurface& surface)
{
    const PortablePixmap reference = Reference(name);
    ASSERT_FALSE(reference.IsEmpty()) << name;
    const PortablePixmap drawn = ToPixmap(surface);
    const long differing = DifferingPixels(drawn, reference, 4);
    ASSERT_GE(differing, 0) << name << ": another size";
    EXPECT_LE(differing, drawn.width * drawn.height / 200) << name;
}

TEST(OwnerDrawnControls, TheColourButtonInEachStateLooksAsOnLinux)
{
    const ButtonColours colours{ToRgb(kButtonText),      ToRgb(kButtonFace),      ToRgb(kButtonFace),
                                ToRgb(kButtonLight),     ToRgb(kButtonHighlight), ToRgb(kButtonShadow),
                                ToRgb(kButtonDarkShadow)};
    for (const std::string state : kButtonStates) {
        PixelSurface surface(kButtonWidth, kButtonHeight);
        ButtonState drawn;
        drawn.isDefault = state == "default";
        drawn.selected = state == "pressed";
        drawn.disabled = state == "disabled";
        PaintColourButton(surface, RECT{0, 0, kButtonWidth, kButtonHeight}, colours, drawn, L"");
        ExpectLikeReference("clrbutton-" + state, surface);
    }
}

TEST(OwnerDrawnControls, TheShadedBarAloneAndFramedLooksAsOnLinux)
{
    const BarColours colours{ToRgb(kBarBase),      ToRgb(kBarFace), ToRgb(kBarFrameShadow),
                             ToRgb(kBarFrameDark), Rgb{0, 0, 0},    Rgb{0, 0, 0}};
    for (const int percent : kBarPercents) {
        PixelSurface surface(kBarWidth, kBarHeight);
        PaintShadedBar(surface, percent, BarLook{colours, false}, L"");
        ExpectLikeReference("progress-" + std::to_string(percent), surface);
    }
    PixelSurface framed(kBarWidth, kBarHeight);
    PaintShadedBar(framed, kFramedBarPercent, BarLook{colours, true}, L"");
    ExpectLikeReference("progress-framed-" + std::to_string(kFramedBarPercent), framed);
}

// The dark lines at the fill's end would cross the letters written inside the bar: where the text
// stands, between the bar's shaded rows, none of their pixels is left.
TEST(OwnerDrawnControls, TheFillsEdgeDoesNotRunThroughTheText)
{
    const BarColours colours{ToRgb(kBarBase),      ToRgb(kBarFace),  ToRgb(kBarFrameShadow),
                             ToRgb(kBarFrameDark), Rgb{255, 0, 255}, Rgb{0, 255, 255}};
    PixelSurface bare(202, 24);
    PaintShadedBar(bare, 50, BarLook{colours, true}, L"");
    PixelSurface written(202, 24);
    PaintShadedBar(written, 50, BarLook{colours, true}, std::wstring(60, L'M'));
    // Inside the frame the bar covers columns 1 to 100; its edge is 99 to 102.
    int edgeLeft = 0;
    for (int x = 99; x <= 102; ++x)
        for (int y = 5; y <= 17; ++y) {
            const Rgb edge = bare.Pixel(x, y);
            const Rgb shown = written.Pixel(x, y);
            edgeLeft += edge.red == shown.red && edge.green == shown.green && edge.blue == shown.blue ? 1 : 0;
        }
    EXPECT_EQ(edgeLeft, 0);
}

}  // namespace
