// The controls' reference pictures, which the Windows dialog's owner-drawn controls are compared
// with: the controls drawn here must still look like them. OVOV_WRITE_REFERENCES=1 writes them anew
// (after a deliberate change of look).
#include "controls/ClrButton.h"
#include "controls/MacProgressCtrl.h"
#include "tests/support/ControlReferences.h"
#include "tests/support/PortablePixmap.h"

#include <QImage>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace control_references;

QColor ToQColor(Colour colour)
{
    return QColor(colour.red, colour.green, colour.blue);
}

// The pixmap takes its size from the grabbed image and not from the widget, so a scaled screen
// gives a larger picture.
PortablePixmap ToPixmap(QWidget& widget)
{
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    PortablePixmap pixmap = PortablePixmap::Blank(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour(image.pixel(x, y));
            pixmap.Set(x, y, colour.red(), colour.green(), colour.blue());
        }
    return pixmap;
}

// Compares with the reference of that name, or writes it when asked to.
void ExpectReference(const std::string& name, const PortablePixmap& drawn)
{
    const std::string path = std::string(OVOV_REFERENCE_DIR) + "/" + name + ".ppm";
    const char* write = std::getenv("OVOV_WRITE_REFERENCES");
    // Just the exact value "1" writes. The function then returns without comparing, so such a run
    // says nothing about the look.
    if (write != nullptr && std::string(write) == "1") {
        // A failed ASSERT leaves this helper only; the calling test goes on with its next picture.
        ASSERT_TRUE(drawn.Write(path)) << path;
        return;
    }
    const PortablePixmap reference = PortablePixmap::Read(path);
    // An empty reference fails here with its path, before any pixels are compared.
    ASSERT_FALSE(reference.IsEmpty()) << path;
    EXPECT_EQ(DifferingPixels(drawn, reference, 0), 0) << name;
}

class ControlReferences : public ::testing::Test {
protected:
    // Buttons and bars need different colours for the same palette roles, such as Button and Dark,
    // so each kind gets a parent of its own. The controls inherit the palette, which therefore has
    // to be set before they are made.
    ControlReferences()
    {
        QPalette palette;
        palette.setColor(QPalette::ButtonText, ToQColor(kButtonText));
        palette.setColor(QPalette::Midlight, ToQColor(kButtonLight));
        palette.setColor(QPalette::Light, ToQColor(kButtonHighlight));
        palette.setColor(QPalette::Button, ToQColor(kButtonFace));
        palette.setColor(QPalette::Dark, ToQColor(kButtonShadow));
        palette.setColor(QPalette::Shadow, ToQColor(kButtonDarkShadow));
        m_buttons.setPalette(palette);
        QPalette bar;
        bar.setColor(QPalette::Button, ToQColor(kBarFace));
        bar.setColor(QPalette::Dark, ToQColor(kBarFrameShadow));
        bar.setColor(QPalette::Shadow, ToQColor(kBarFrameDark));
        m_bars.setPalette(bar);
    }

    QWidget m_buttons;
    QWidget m_bars;
};

TEST_F(ControlReferences, TheColourButtonInEachState)
{
    // The state name both selects the look and ends the reference's file name, so renaming a state
    // means renaming its picture. A name that matches none of the three comparisons gives an
    // enabled button that is neither default nor pressed.
    for (const std::string state : kButtonStates) {
        // The empty caption keeps the pictures independent of the fonts installed.
        CClrButton button(QString(), &m_buttons);
        button.resize(kButtonWidth, kButtonHeight);
        button.setDefault(state == "default");
        button.setDown(state == "pressed");
        button.setEnabled(state != "disabled");
        ExpectReference("clrbutton-" + state, ToPixmap(button));
    }
}

TEST_F(ControlReferences, TheShadedBarAloneAndFramedAsInTheDialog)
{
    // Builds a fresh bar for each picture, so no setting carries over from one to the next.
    const auto draw = [this](int percent, bool framed) {
        CMacProgressCtrl bar(&m_bars);
        bar.resize(kBarWidth, kBarHeight);
        bar.setRange(0, 100);
        bar.setValue(percent);
        bar.SetColor(ToQColor(kBarBase));
        bar.SetTextInside(framed);
        return ToPixmap(bar);
    };
    for (const int percent : kBarPercents)
        ExpectReference("progress-" + std::to_string(percent), draw(percent, false));
    // The framed picture has its own name prefix, so it cannot overwrite the plain one of the same
    // percentage.
    ExpectReference("progress-framed-" + std::to_string(kFramedBarPercent), draw(kFramedBarPercent, true));
}

}  // namespace
