/*
 * Renders CClrButton into images and checks its pixels in the resting, default, pressed, focused
 * and disabled states. The fixture gives a parent window a palette with a separate colour for each
 * role, so a sampled pixel tells which part of the button was painted there. Frame tests sample
 * single points counted from the corners, while caption tests take a resting button's picture as
 * the model and derive from it what each inner pixel should be. Further tests cover the caption
 * length limit, the moment the colours are read, the switch away from owner drawing and scaling on
 * dense screens.
 */
#include "controls/ClrButton.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const QColor kText(10, 20, 30);
const QColor kFace(200, 190, 180);
const QColor kLight(220, 221, 222);  // inner top and left bevel
const QColor kHighlight(250, 251, 252);  // outer top and left bevel
const QColor kShadow(100, 101, 102);  // inner bottom and right bevel
const QColor kDarkShadow(40, 41, 42);  // outer bottom and right bevel
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kGrey(128, 128, 128);
// The face colour with each channel inverted, (55, 65, 75), which is expected for the dots of the
// focus rectangle.
const QColor kFaceInverted(255 - 200, 255 - 190, 255 - 180);

constexpr int kWidth = 120;
constexpr int kHeight = 40;

// Comparing text instead of QColor objects makes a failed check print readable channel values.
// Alpha is left out.
std::string Describe(QColor colour)
{
    return "(" + std::to_string(colour.red()) + ", " + std::to_string(colour.green()) + ", " +
           std::to_string(colour.blue()) + ")";
}

class ClrButtonTest : public ::testing::Test {
protected:
    // The palette and font go to the window before a button exists, because the buttons inherit
    // both from it and take their colours when they are made.
    ClrButtonTest()
    {
        QPalette palette;
        palette.setColor(QPalette::ButtonText, kText);
        palette.setColor(QPalette::Button, kFace);
        palette.setColor(QPalette::Midlight, kLight);
        palette.setColor(QPalette::Light, kHighlight);
        palette.setColor(QPalette::Dark, kShadow);
        palette.setColor(QPalette::Shadow, kDarkShadow);
        m_window.setPalette(palette);
        // Glyphs without smoothing: a caption pixel is exactly the caption colour or untouched.
        QFont font("DejaVu Sans", 14);
        font.setStyleStrategy(QFont::NoAntialias);
        m_window.setFont(font);
        m_window.resize(300, 100);
    }

    // Buttons get the same place and size, so their pictures can be compared pixel by pixel. Their
    // overlap does no harm, since each is grabbed on its own. The returned reference stays valid
    // when the vector grows, because the vector holds pointers.
    CClrButton& Make(const QString& text = QStringLiteral("Code"))
    {
        m_buttons.push_back(std::make_unique<CClrButton>(text, &m_window));
        CClrButton& button = *m_buttons.back();
        button.setGeometry(10, 10, kWidth, kHeight);
        return button;
    }

    // grab() paints a widget even if it was never shown. A common pixel format lets whole images
    // be compared with each other.
    static QImage Render(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QWidget m_window;
    // Must stay declared after the window: members are destroyed in reverse order, so the buttons
    // go first and detach from their parent. The other way round, the window would delete its
    // children and the pointers would delete them again.
    std::vector<std::unique_ptr<CClrButton>> m_buttons;
};

// Pixels of the frame, counted from the button's corners.
struct FramePixel {
    int x, y;  // negative: from the right or bottom edge (-1 is the last column or row)
    QColor colour;
    const char* what;
};

// Negative coordinates count from the far edge: -1 in a 120 pixel wide image becomes column 119.
void ExpectFrame(const QImage& image, const std::vector<FramePixel>& pixels)
{
    for (const FramePixel& p : pixels) {
        const int x = p.x < 0 ? image.width() + p.x : p.x;
        const int y = p.y < 0 ? image.height() + p.y : p.y;
        EXPECT_EQ(Describe(QColor(image.pixel(x, y))), Describe(p.colour))
            << p.what << " at (" << x << ", " << y << ")";
    }
}

// The corners fix the drawing order: the dark right and bottom lines cover the ends of the light
// top and left lines, so only the top left corner of the outer ring is light. The face starts two
// pixels in.
TEST_F(ClrButtonTest, RestingButtonHasRaisedBevel)
{
    auto& button = Make();
    ExpectFrame(Render(button), {
                                    {0, 0, kHighlight, "outer top left"},
                                    {-2, 0, kHighlight, "outer top"},
                                    {0, -2, kHighlight, "outer left"},
                                    {-1, 0, kDarkShadow, "outer right edge drawn over the top"},
                                    {0, -1, kDarkShadow, "outer bottom edge drawn over the left"},
                                    {-1, -1, kDarkShadow, "outer bottom right"},
                                    {1, 1, kLight, "inner top left"},
                                    {-3, 1, kLight, "inner top"},
                                    {-2, 1, kShadow, "inner right"},
                                    {1, -2, kShadow, "inner bottom"},
                                    {2, 2, kFace, "face"},
                                    {4, 4, kFace, "no focus mark"},
                                });
}

// The outline pushes the whole bevel one pixel inwards, so the face starts at 3 instead of 2.
TEST_F(ClrButtonTest, DefaultButtonHasBlackOutlineAroundTheBevel)
{
    auto& button = Make();
    button.setDefault(true);
    ExpectFrame(Render(button), {
                                    {0, 0, kBlack, "outline"},
                                    {-1, -1, kBlack, "outline"},
                                    {-1, 0, kBlack, "outline"},
                                    {1, 1, kHighlight, "outer bevel"},
                                    {-2, -2, kDarkShadow, "outer bevel"},
                                    {2, 2, kLight, "inner bevel"},
                                    {-3, -3, kShadow, "inner bevel"},
                                    {3, 3, kFace, "face"},
                                    {4, 4, kFace, "no focus mark"},
                                });
}

// The sunken frame has the same colour on all four sides of each ring. The face starts at 2, which
// shows that the default outline takes no room here.
TEST_F(ClrButtonTest, PressedButtonIsSunken)
{
    auto& button = Make();
    button.setDefault(true);  // pressed wins over default
    button.setDown(true);
    ExpectFrame(Render(button), {
                                    {0, 0, kDarkShadow, "outer"},
                                    {-1, 0, kDarkShadow, "outer"},
                                    {0, -1, kDarkShadow, "outer"},
                                    {-1, -1, kDarkShadow, "outer"},
                                    {1, 1, kShadow, "inner"},
                                    {-2, 1, kShadow, "inner"},
                                    {-2, -2, kShadow, "inner"},
                                    {2, 2, kFace, "face"},
                                });
}

TEST_F(ClrButtonTest, FocusedButtonHasOutlineAndDottedFocusRectangleFourPixelsIn)
{
    auto& other = Make(QStringLiteral("Other"));
    auto& button = Make();
    other.setGeometry(10, 60, kWidth, kHeight);
    // A widget has focus only within an active window, so the window is shown and activated and
    // the events are processed before setFocus is called.
    m_window.show();
    m_window.activateWindow();
    QApplication::processEvents();
    button.setFocus();
    ASSERT_TRUE(button.hasFocus());

    const QImage image = Render(button);
    ExpectFrame(image, {
                           {0, 0, kBlack, "outline"},
                           {1, 1, kHighlight, "outer bevel"},
                           {2, 2, kLight, "inner bevel"},
                           {3, 3, kFace, "face outside the focus mark"},
                           {5, 5, kFace, "face inside the focus mark"},
                       });
    // The top and left edges of the focus rectangle, away from the caption.
    const int last = kWidth - 5;
    for (int x = 4; x <= last; ++x) {
        // Dots sit where x + y is even: (4, 4) is inverted, (5, 4) keeps the face colour, (6, 4)
        // is inverted again.
        const QColor expected = (x + 4) % 2 == 0 ? kFaceInverted : kFace;
        EXPECT_EQ(Describe(QColor(image.pixel(x, 4))), Describe(expected)) << "top at x " << x;
    }
    for (int y = 4; y <= kHeight - 5; ++y) {
        const QColor expected = (4 + y) % 2 == 0 ? kFaceInverted : kFace;
        EXPECT_EQ(Describe(QColor(image.pixel(4, y))), Describe(expected)) << "left at y " << y;
        // The right edge is column 115 and follows the same parity, so its dots fall on odd rows:
        // 115 + 5 = 120 is even.
        EXPECT_EQ(Describe(QColor(image.pixel(last, y))), Describe((last + y) % 2 == 0 ? kFaceInverted : kFace))
            << "right at y " << y;
    }
    EXPECT_EQ(Describe(QColor(image.pixel(last + 1, 10))), Describe(kFace)) << "nothing beyond the right edge";
}

// The pixels of the button's inner area (inside a two-pixel frame) that have the given colour.
std::vector<QPoint> PixelsOf(const QImage& image, const QColor& colour)
{
    std::vector<QPoint> points;
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            if (QColor(image.pixel(x, y)) == colour)
                points.emplace_back(x, y);
    return points;
}

// Checks every inner pixel against the colour the function expects there.
void ExpectInner(const QImage& image, const std::function<QColor(QPoint)>& expected)
{
    // Short-circuiting counts each mismatch but prints just the first five, so a wholly wrong
    // picture does not flood the output.
    int wrong = 0;
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            if (QColor(image.pixel(x, y)) != expected(QPoint(x, y)) && ++wrong <= 5)
                ADD_FAILURE() << "at (" << x << ", " << y << "): " << Describe(QColor(image.pixel(x, y)))
                              << " instead of " << Describe(expected(QPoint(x, y)));
    EXPECT_EQ(wrong, 0);
}

// Positions outside the picture count as no caption, so callers may pass shifted points. The exact
// colour match works because the font is drawn without smoothing.
bool Contains(const QImage& caption, QPoint at)
{
    return caption.rect().contains(at) && QColor(caption.pixel(at)) == kText;
}

TEST_F(ClrButtonTest, PressedCaptionMovesOnePixelRightAndDown)
{
    auto& resting = Make();
    const QImage rest = Render(resting);
    // Without a visible caption, the comparison below would match face against face and prove
    // nothing.
    ASSERT_GT(PixelsOf(rest, kText).size(), 20u) << "the caption must be drawn";

    auto& pressed = Make();
    pressed.setDown(true);
    // A caption pixel at (50, 20) in the resting picture is expected at (51, 21) here, so each
    // point looks one pixel back up and left.
    ExpectInner(Render(pressed), [&](QPoint at) { return Contains(rest, at - QPoint(1, 1)) ? kText : kFace; });
}

TEST_F(ClrButtonTest, DisabledCaptionIsEmbossed)
{
    auto& enabled = Make();
    const QImage rest = Render(enabled);
    ASSERT_GT(PixelsOf(rest, kText).size(), 20u);

    auto& disabled = Make();
    disabled.setEnabled(false);
    const QImage image = Render(disabled);
    // Grey where the resting caption is, white one pixel right and down where the grey leaves it.
    ExpectInner(image, [&](QPoint at) {
        // Grey is tested first because it covers white: if the resting caption has both (50, 20)
        // and (51, 21), the second point is grey although it is also the shadow of the first.
        if (Contains(rest, at))
            return kGrey;
        return Contains(rest, at - QPoint(1, 1)) ? kWhite : kFace;
    });
    ExpectFrame(image, {{0, 0, kHighlight, "raised"}, {-1, -1, kDarkShadow, "raised"}});
}

TEST_F(ClrButtonTest, CaptionIsCutTo511Characters)
{
    const QString longCaption(600, QLatin1Char('W'));
    const QImage cut = Render(Make(longCaption));
    EXPECT_EQ(cut, Render(Make(longCaption.left(511))));
    // A caption one character over the limit already loses its last character.
    EXPECT_EQ(cut, Render(Make(longCaption.left(512))));
    EXPECT_NE(cut, Render(Make(longCaption.left(510)))) << "no more than needed is cut";
}

TEST_F(ClrButtonTest, ColoursAreTakenOnceWhenTheButtonIsMade)
{
    auto& button = Make();
    const QImage before = Render(button);
    QPalette changed = m_window.palette();
    changed.setColor(QPalette::Button, Qt::green);
    changed.setColor(QPalette::Light, Qt::red);
    // Child widgets inherit palette changes from their parent, so a button that read its palette
    // while painting would look different now.
    m_window.setPalette(changed);
    EXPECT_EQ(Render(button), before);
}

TEST_F(ClrButtonTest, ButtonThatIsNotOwnerDrawnIsPaintedByTheStyle)
{
    auto& button = Make();
    EXPECT_TRUE(button.IsOwnerDraw());
    const QImage ownerDrawn = Render(button);
    button.SetOwnerDraw(false);
    EXPECT_FALSE(button.IsOwnerDraw());
    EXPECT_NE(Render(button), ownerDrawn);
}

TEST_F(ClrButtonTest, BevelScalesOnHighDensityScreens)
{
    auto& button = Make();
    // With a pixel ratio of 2, these 240 by 80 device pixels hold the button's 120 by 40 logical
    // ones.
    QImage image(2 * kWidth, 2 * kHeight, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    // Magenta is none of the button's colours, so a gap in the painting shows up.
    image.fill(Qt::magenta);
    button.render(&image);
    image = image.convertToFormat(QImage::Format_RGB32);

    // Each one-pixel line of the frame is two device pixels wide, without gaps.
    for (int y = 0; y < 2 * (kHeight - 1); ++y) {
        // Rows 0 to 77 are covered; the last logical row, device rows 78 and 79, belongs to the
        // bottom edge.
        ASSERT_EQ(Describe(QColor(image.pixel(0, y))), Describe(kHighlight)) << "outer left at y " << y;
        ASSERT_EQ(Describe(QColor(image.pixel(1, y))), Describe(kHighlight)) << "outer left at y " << y;
    }
    // The inner left line runs from logical row 1 to 37, which is device rows 2 to 75; below it
    // the inner bottom line takes over.
    for (int y = 2; y < 2 * (kHeight - 2); ++y) {
        ASSERT_EQ(Describe(QColor(image.pixel(2, y))), Describe(kLight)) << "inner left at y " << y;
        ASSERT_EQ(Describe(QColor(image.pixel(3, y))), Describe(kLight)) << "inner left at y " << y;
    }
}

}  // namespace
