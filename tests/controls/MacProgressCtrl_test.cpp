/*
 * Renders a progress control into images and compares their pixels with the colours its drawing
 * steps should leave behind. The fixture puts the tested colours into a parent widget's palette,
 * creates the controls as its children and grabs them without showing a window. Solid bars are
 * mostly checked at chosen spots, while the stripes of the indeterminate mode are checked pixel by
 * pixel against a formula. Hand-made timer events drive the animation, so the stripe tests do not
 * depend on elapsed time. The parameterised suites vary base colour, position, bar height and
 * control size.
 */
#include "controls/MacProgressCtrl.h"

#include <QCoreApplication>
#include <QImage>
#include <QPalette>
#include <QTimerEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Palette colours the control reads: face, frame dark and frame shadow. The frame colours are
// chosen so that the mid colour shows rounding down: (128 + 0) / 2, (129 + 0) / 2, (10 + 255) / 2.
const QColor kFace(200, 201, 202);
const QColor kFrameDark(0, 0, 255);
const QColor kFrameShadow(128, 129, 10);
const QColor kFrameMid(64, 64, 132);

// The base colour and what it turns into.
struct Shades {
    // The expected shades lie 51 apart on each channel, and a channel that would leave 0 to 255
    // keeps its last value. In kDistinct, blue goes 120, 171, 222 and stays at 222 because 273 is
    // too large; red goes 60, 9 and stays at 9 because the next step would be negative.
    QColor bar, light1, light2, light3, dark1, dark2;
};

// Every channel different, so that each drawing step shows in its own colour.
const Shades kDistinct{QColor(60, 90, 120),   QColor(111, 141, 171), QColor(162, 192, 222),
                       QColor(213, 243, 222), QColor(9, 39, 69),     QColor(9, 39, 18)};

// Naming shades instead of colours lets one table of spots serve different base colours. Face and
// the two frame shades come from the palette constants and do not change with the base colour.
enum class Shade { Face, Bar, Light1, Light2, Light3, Dark1, Dark2, FrameMid, FrameShadow };

QColor ColourOf(Shade shade, const Shades& shades)
{
    switch (shade) {
    case Shade::Face: return kFace;
    case Shade::Bar: return shades.bar;
    case Shade::Light1: return shades.light1;
    case Shade::Light2: return shades.light2;
    case Shade::Light3: return shades.light3;
    case Shade::Dark1: return shades.dark1;
    case Shade::Dark2: return shades.dark2;
    case Shade::FrameMid: return kFrameMid;
    case Shade::FrameShadow: return kFrameShadow;
    }
    // Reached only for a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new shade is not handled.
    return {};
}

// Comparing these strings instead of QColor objects makes a failed check print readable channel
// values. Alpha is left out of the comparison.
std::string Describe(QColor colour)
{
    return "(" + std::to_string(colour.red()) + ", " + std::to_string(colour.green()) + ", " +
           std::to_string(colour.blue()) + ")";
}

// The control under test, with its animation timer reachable.
class TestableProgress : public CMacProgressCtrl {
public:
    using CMacProgressCtrl::AnimationTimerId;
    using CMacProgressCtrl::CMacProgressCtrl;

    // Delivers one animation step synchronously, without an event loop or any waiting. The event
    // carries the control's current timer id, because an event with another id must not move the
    // stripes.
    void Tick()
    {
        QTimerEvent tick(AnimationTimerId());
        QCoreApplication::sendEvent(this, &tick);
    }
};

class MacProgressCtrlTest : public ::testing::Test {
protected:
    MacProgressCtrlTest()
    {
        // The palette has to be on the parent before a control is made, since the controls inherit
        // it and StartsWithThePaletteHighlight reads the colour without setting one.
        QPalette palette;
        palette.setColor(QPalette::Button, kFace);
        palette.setColor(QPalette::Shadow, kFrameDark);
        palette.setColor(QPalette::Dark, kFrameShadow);
        palette.setColor(QPalette::Highlight, kDistinct.bar);
        m_parent.setPalette(palette);
    }

    // The returned reference stays valid when further controls are made: a growing vector moves
    // only the unique_ptrs, not the widgets they own.
    TestableProgress& Make(int width, int height, Qt::Orientation orientation = Qt::Horizontal)
    {
        m_controls.push_back(std::make_unique<TestableProgress>(&m_parent));
        TestableProgress& control = *m_controls.back();
        control.setOrientation(orientation);
        control.resize(width, height);
        return control;
    }

    // QWidget::grab paints the widget even though it was never shown. The conversion gives every
    // image the same format, so whole images can be compared with each other as well as single
    // pixels.
    static QImage Render(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    static QColor Pixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

    // Must stay declared before m_controls. Members are destroyed in reverse order, so the
    // controls are deleted first and detach themselves from the parent; the other way round the
    // parent would delete its children and the unique_ptrs would delete them again.
    QWidget m_parent;
    std::vector<std::unique_ptr<TestableProgress>> m_controls;
};

// A pixel of a bar drawing, counted from the bar's edges: x from the left (or, when fromRight,
// from the right edge R), y from the top (or from the bottom edge B).
struct Spot {
    // Relative to the right edge, -1 is the last column of the bar, while 0 and above lie outside
    // it. The same holds for y and the bottom edge.
    int x;
    bool fromRight;
    int y;
    bool fromBottom;
    Shade shade;
    const char* step;
};

// Checks each spot and reports the drawing step it belongs to, so a failure points at the step and
// not just at a coordinate. The checks do not stop at the first mismatch, which shows whether one
// step or several are off.
void ExpectSpots(const QImage& image, const QRect& bar, const std::vector<Spot>& spots, const Shades& shades)
{
    // One past the last column, unlike QRect::right(), which is the last column itself. For a bar
    // 50 wide starting at 0, R is 50, so an offset of -2 means column 48.
    const int R = bar.left() + bar.width();
    const int B = bar.top() + bar.height();
    for (const Spot& spot : spots) {
        const int x = spot.fromRight ? R + spot.x : bar.left() + spot.x;
        const int y = spot.fromBottom ? B + spot.y : bar.top() + spot.y;
        EXPECT_EQ(Describe(QColor(image.pixel(x, y))), Describe(ColourOf(spot.shade, shades)))
            << spot.step << " at (" << x << ", " << y << ")";
    }
}

TEST_F(MacProgressCtrlTest, HorizontalBarFollowsItsDrawingSteps)
{
    auto& control = Make(100, 20);
    control.SetColor(kDistinct.bar);
    control.setRange(0, 100);
    control.setValue(50);  // bar 0..50, frame lines at 50 and 51
    const QImage image = Render(control);

    // These short names fill the fromRight and fromBottom flags, so that a row of the table reads
    // as an offset followed by its edge.
    constexpr bool L = false, R = true, T = false, B = true;
    // Later steps paint over earlier ones, so each spot lies where the named step is the last to
    // touch it. Some rows pin down where a line ends: at (1, 3) the fill still shows because the
    // upper line of step 4 leaves out its end point.
    ExpectSpots(image, QRect(0, 0, 50, 20),
                {
                    {20, L, 10, T, Shade::Light3, "fill"},
                    {20, L, -4, B, Shade::Light1, "1 lower light line"},
                    {20, L, 2, T, Shade::Light1, "2 upper light line"},
                    {1, L, -3, B, Shade::Light1, "3 pixel"},
                    {1, L, 1, T, Shade::Light1, "3 pixel"},
                    {20, L, -5, B, Shade::Light2, "4 lower"},
                    {-3, R, 10, T, Shade::Light2, "4 right"},
                    {20, L, 3, T, Shade::Light2, "4 upper"},
                    {1, L, 3, T, Shade::Light3, "4 end point left out"},
                    {1, L, -4, B, Shade::Light2, "5 pixel"},
                    {1, L, 2, T, Shade::Light2, "5 pixel"},
                    {0, L, 10, T, Shade::Bar, "6 left edge"},
                    {1, L, 0, T, Shade::Bar, "6 top"},
                    {1, L, -2, B, Shade::Bar, "7 pixel"},
                    {20, L, -3, B, Shade::Bar, "8"},
                    {20, L, 1, T, Shade::Bar, "9"},
                    {-2, R, 1, T, Shade::Bar, "9 to R-1"},
                    {20, L, -2, B, Shade::Dark1, "10 bottom"},
                    {-2, R, 10, T, Shade::Dark1, "10 right"},
                    {20, L, 0, T, Shade::Dark1, "11 top"},
                    {-1, R, 0, T, Shade::Dark1, "11 top to R"},
                    {1, L, -1, B, Shade::Dark1, "12 pixel"},
                    {20, L, -1, B, Shade::Dark2, "13 bottom"},
                    {-1, R, 10, T, Shade::Dark2, "13 right"},
                    {0, R, 10, T, Shade::FrameMid, "14"},
                    {1, R, 10, T, Shade::FrameShadow, "15"},
                    {2, R, 10, T, Shade::Face, "face after the bar"},
                },
                kDistinct);
}

TEST_F(MacProgressCtrlTest, VerticalBarFollowsItsDrawingSteps)
{
    auto& control = Make(20, 100, Qt::Vertical);
    control.SetColor(kDistinct.bar);
    control.setRange(0, 100);
    control.setValue(50);  // bar from row 50 to the bottom
    const QImage image = Render(control);

    constexpr bool L = false, R = true, T = false, B = true;
    // The bar grows upwards from the bottom, so value 50 covers rows 50 to 99. Unlike the
    // horizontal bar it has no frame lines at its moving end: row 49 is already face.
    ExpectSpots(image, QRect(0, 50, 20, 50),
                {
                    {10, L, -1, T, Shade::Face, "face above the bar"},
                    {10, L, 20, T, Shade::Light3, "fill"},
                    {0, L, 0, T, Shade::Bar, "1 corner"},
                    {0, L, 1, T, Shade::Bar, "1 start"},
                    {10, L, 0, T, Shade::Bar, "1 top"},
                    {-1, R, 0, T, Shade::Bar, "1 top to R-1"},
                    {1, L, 20, T, Shade::Bar, "2"},
                    {1, L, -2, B, Shade::Bar, "2 lower end"},
                    {-3, R, 20, T, Shade::Bar, "3"},
                    {-2, R, 1, T, Shade::Bar, "4 pixel"},
                    {2, L, 20, T, Shade::Light1, "5 left"},
                    {-4, R, 20, T, Shade::Light1, "5 right"},
                    {1, L, 1, T, Shade::Light1, "6 pixel"},
                    {-3, R, 1, T, Shade::Light1, "6 pixel"},
                    {3, L, 20, T, Shade::Light2, "7 left"},
                    {-5, R, 20, T, Shade::Light2, "7 right"},
                    {2, L, 1, T, Shade::Light2, "8 pixel"},
                    {-4, R, 1, T, Shade::Light2, "8 pixel"},
                    {0, L, 20, T, Shade::Dark1, "9"},
                    {0, L, -1, B, Shade::Dark1, "9 lower end"},
                    {2, L, -2, B, Shade::Dark1, "10 start"},
                    {10, L, -2, B, Shade::Dark1, "10 bottom"},
                    {-2, R, 20, T, Shade::Dark1, "10 right"},
                    {-1, R, 1, T, Shade::Dark1, "11 pixel"},
                    {1, L, -1, B, Shade::Dark2, "12 start"},
                    {10, L, -1, B, Shade::Dark2, "12 bottom"},
                    {-1, R, 20, T, Shade::Dark2, "12 right"},
                },
                kDistinct);
}

struct ShadeCase {
    const char* name;
    // Used for red, green and blue alike, so the expected shades are greys.
    int channel;
    Shades expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of the raw bytes of the struct.
void PrintTo(const ShadeCase& c, std::ostream* os)
{
    *os << c.name;
}

class MacProgressCtrlShades : public MacProgressCtrlTest, public ::testing::WithParamInterface<ShadeCase> {};

TEST_P(MacProgressCtrlShades, DerivesLightAndDarkFromTheBaseColour)
{
    const QColor base(GetParam().channel, GetParam().channel, GetParam().channel);
    auto& control = Make(100, 20);
    control.SetColor(base);
    control.setRange(0, 100);
    // A full bar keeps its moving end, with the dark right-hand lines, far from the spots at
    // column 50.
    control.setValue(100);
    EXPECT_EQ(control.GetColor(), base);
    const QImage image = Render(control);

    constexpr bool L = false, T = false, B = true;
    // The spots sit in column 50, away from the corner pixels, in rows that each show a single
    // shade. Row 17 is the bar-coloured line three rows above the bottom edge.
    ExpectSpots(image, QRect(0, 0, 100, 20),
                {
                    {50, L, 17, T, Shade::Bar, "bar"},
                    {50, L, -4, B, Shade::Light1, "light 1"},
                    {50, L, -5, B, Shade::Light2, "light 2"},
                    {50, L, 10, T, Shade::Light3, "light 3"},
                    {50, L, -2, B, Shade::Dark1, "dark 1"},
                    {50, L, -1, B, Shade::Dark2, "dark 2"},
                },
                GetParam().expected);
}

// The two cases push the steps against opposite ends of the range. From 230 a lighter step would
// give 281, so the light shades all stay 230 while the dark ones go to 179 and 128. From 40 the
// light shades are 91, 142 and 193, while a darker step would be negative, so both dark shades
// stay 40.
INSTANTIATE_TEST_SUITE_P(BaseColours, MacProgressCtrlShades,
                         ::testing::Values(ShadeCase{"Light230",
                                                     230,
                                                     {QColor(230, 230, 230), QColor(230, 230, 230),
                                                      QColor(230, 230, 230), QColor(230, 230, 230),
                                                      QColor(179, 179, 179), QColor(128, 128, 128)}},
                                           ShadeCase{"Dark40",
                                                     40,
                                                     {QColor(40, 40, 40), QColor(91, 91, 91), QColor(142, 142, 142),
                                                      QColor(193, 193, 193), QColor(40, 40, 40), QColor(40, 40, 40)}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A result of 0 proves that the whole image is one colour, which is how the tests show that
// neither a bar nor its frame lines were drawn.
int CountOtherThan(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += QColor(image.pixel(x, y)) != colour ? 1 : 0;
    return count;
}

// The dark lines at the fill's end would cross the letters written inside the bar: where the text
// stands they give way, and come back without a text.
TEST_F(MacProgressCtrlTest, TheFillsEdgeDoesNotRunThroughTheText)
{
    // A width of 202 leaves 200 columns inside the frame, so value 50 gives a bar of exactly 100
    // columns.
    auto& control = Make(202, 24);
    control.SetColor(kDistinct.bar);
    control.SetTextInside(true, QColor(255, 255, 255), QColor(0, 0, 0));
    control.setRange(0, 100);
    control.setValue(50);
    // Counts the pixels around the fill's end that have one of the four edge colours. These differ
    // from one another, so a pixel counts at most once.
    const auto edgePixels = [&] {
        const QImage image = Render(control);
        int count = 0;
        // The bar runs inside the frame: columns 1 to 100, its edge 99 to 102; rows 5 to 17 lie
        // between its shaded rows.
        for (int x = 99; x <= 102; ++x)
            for (int y = 5; y <= 17; ++y)
                for (const QColor& edge : {kDistinct.dark1, kDistinct.dark2, kFrameMid, kFrameShadow})
                    count += Pixel(image, x, y) == edge ? 1 : 0;
        return count;
    };
    // The caption is made long so that its text stands across the fill's end.
    control.SetCaption(QString(60, QLatin1Char('M')));
    EXPECT_EQ(edgePixels(), 0);
    control.SetCaption(QString());
    // Without a text the columns 99 to 102 each show their own edge colour in all 13 rows, which
    // makes 52 pixels.
    EXPECT_EQ(edgePixels(), 4 * 13);
}

struct PositionCase {
    const char* name;
    Qt::Orientation orientation;
    int lower, upper;
    int value;  // below lower: never set
    // Where the bar must end (horizontal: first column after it; vertical: its top row); 0 for none.
    int barEnd;
};

void PrintTo(const PositionCase& c, std::ostream* os)
{
    *os << c.name;
}

class MacProgressCtrlPosition : public MacProgressCtrlTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(MacProgressCtrlPosition, BarEndsWhereThePositionSays)
{
    const PositionCase& c = GetParam();
    const bool vertical = c.orientation == Qt::Vertical;
    auto& control = vertical ? Make(20, 100, Qt::Vertical) : Make(100, 20);
    control.SetColor(kDistinct.bar);
    control.setRange(c.lower, c.upper);
    // A value below the range marks the cases that leave the position untouched, to test a control
    // whose position was never set.
    if (c.value >= c.lower)
        control.setValue(c.value);
    const QImage image = Render(control);

    // A vertical bar is measured by its top row, so 100 means no bar and 0 a full one, the reverse
    // of the horizontal case.
    const bool noBar = vertical ? c.barEnd == 100 : c.barEnd == 0;
    if (noBar) {
        EXPECT_EQ(CountOtherThan(image, kFace), 0) << "no bar over the face";
        return;
    }
    if (vertical) {
        EXPECT_EQ(Pixel(image, 10, c.barEnd), kDistinct.bar) << "top row of the bar";
        EXPECT_EQ(Pixel(image, 10, 99), kDistinct.dark2) << "bottom row of the bar";
        // A bar that fills the control has no row above it to look at.
        if (c.barEnd > 0) {
            EXPECT_EQ(Pixel(image, 10, c.barEnd - 1), kFace) << "face above the bar";
        }
    } else {
        EXPECT_EQ(Pixel(image, 0, 10), kDistinct.bar) << "left edge of the bar";
        EXPECT_EQ(Pixel(image, c.barEnd - 1, 10), kDistinct.dark2) << "right edge of the bar";
        // At full width the frame lines would fall outside the image, so there is no pixel to
        // check.
        if (c.barEnd < 100) {
            EXPECT_EQ(Pixel(image, c.barEnd, 10), kFrameMid) << "frame after the bar";
        }
    }
}

// One third of 100 pixels is cut to 33, which puts the top of the vertical bar at row 67. The
// whole int range spans 4294967295, more than an int can hold, and value 0 must still land at 50.
// In an empty range the span is zero, so no proportion exists and no bar is expected.
INSTANTIATE_TEST_SUITE_P(Positions, MacProgressCtrlPosition,
                         ::testing::Values(PositionCase{"HorizontalAtLower", Qt::Horizontal, 10, 13, 10, 0},
                                           PositionCase{"HorizontalAtUpper", Qt::Horizontal, 10, 13, 13, 100},
                                           PositionCase{"HorizontalTruncated", Qt::Horizontal, 10, 13, 11, 33},
                                           PositionCase{"HorizontalNeverSet", Qt::Horizontal, 0, 100, -1, 0},
                                           PositionCase{"HorizontalEmptyRange", Qt::Horizontal, 5, 5, 5, 0},
                                           PositionCase{"HorizontalWholeIntRange", Qt::Horizontal, INT_MIN, INT_MAX, 0,
                                                        50},
                                           PositionCase{"VerticalAtLower", Qt::Vertical, 10, 13, 10, 100},
                                           PositionCase{"VerticalAtUpper", Qt::Vertical, 10, 13, 13, 0},
                                           PositionCase{"VerticalTruncated", Qt::Vertical, 10, 13, 11, 67},
                                           PositionCase{"VerticalNeverSet", Qt::Vertical, 0, 100, -1, 100},
                                           PositionCase{"VerticalEmptyRange", Qt::Vertical, 5, 5, 5, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// With 100 rows for the range 0 to 100, the value equals the height of the bar in rows.
class MacProgressCtrlShortVertical : public MacProgressCtrlTest, public ::testing::WithParamInterface<int> {};

TEST_P(MacProgressCtrlShortVertical, IsAPlainOutlinedRectangle)
{
    const int height = GetParam();
    auto& control = Make(20, 100, Qt::Vertical);
    control.SetColor(kDistinct.bar);
    control.setRange(0, 100);
    control.setValue(height);
    const QImage image = Render(control);

    const int top = 100 - height;
    // Starts one row above the bar to make sure that nothing is drawn over the face there.
    for (int y = top - 1; y < 100; ++y) {
        for (int x = 0; x < 20; ++x) {
            // With one or two rows each pixel belongs to the outline. Only with three rows does an
            // inside appear: row 98, columns 1 to 18, in the bar colour.
            const bool outline = y == top || y == 99 || x == 0 || x == 19;
            const QColor expected = y < top ? kFace : outline ? kDistinct.dark1 : kDistinct.bar;
            // A fatal check, so that a wrong drawing reports its first bad pixel and not one
            // failure for each of them.
            ASSERT_EQ(Describe(Pixel(image, x, y)), Describe(expected)) << "at (" << x << ", " << y << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, MacProgressCtrlShortVertical, ::testing::Values(1, 2, 3));

// Four rows is the smallest height drawn with the full shading. The top row tells the two drawings
// apart: it has the bar colour here, where the plain outline would have the first dark shade.
TEST_F(MacProgressCtrlTest, VerticalBarOfFourRowsIsShaded)
{
    auto& control = Make(20, 100, Qt::Vertical);
    control.SetColor(kDistinct.bar);
    control.setRange(0, 100);
    control.setValue(4);
    const QImage image = Render(control);

    EXPECT_EQ(Pixel(image, 10, 96), kDistinct.bar);
    EXPECT_EQ(Pixel(image, 10, 98), kDistinct.dark1);
    EXPECT_EQ(Pixel(image, 10, 99), kDistinct.dark2);
}

// The colour a pixel of the stripe pattern must have: stripes of 20 pixels, the first 10 of
// them shaded dark to light to dark, the rest (and the middle one) in the fill colour.
QColor StripeColour(int offsetInStripe)
{
    const Shade pens[10] = {Shade::Dark2,  Shade::Dark1,  Shade::Bar,    Shade::Light1, Shade::Light2,
                            Shade::Light3, Shade::Light2, Shade::Light1, Shade::Bar,    Shade::Dark1};
    // The remainder in C++ takes the sign of the dividend, so -3 % 20 is -3. Adding 20 and
    // reducing again turns it into 17 and keeps pens from being indexed with a negative number.
    const int offset = ((offsetInStripe % 20) + 20) % 20;
    return ColourOf(offset < 10 ? pens[offset] : Shade::Light3, kDistinct);
}

// Horizontal stripes lean to the right and move right; vertical ones fall to the right and move up.
QColor ExpectedStripe(Qt::Orientation orientation, int height, int step, int x, int y)
{
    if (orientation == Qt::Horizontal) {
        // The height cancels out, leaving x - y - step + 19. At step 0 the darkest line crosses
        // the top row at column 1, and at step 1 at column 2.
        const int firstOrigin = step + height - 19;
        return StripeColour(x - y + height - firstOrigin);
    }
    // Here the offset comes to y - x - height + step, so the pattern depends on the height. In
    // column 0 a stripe begins at row height - step, one row higher with each step.
    const int firstOrigin = height - step + 1;
    return StripeColour(y - x + 1 - firstOrigin);
}

struct StripeCase {
    const char* name;
    Qt::Orientation orientation;
    int width, height;
};

void PrintTo(const StripeCase& c, std::ostream* os)
{
    *os << c.name;
}

class MacProgressCtrlStripes : public MacProgressCtrlTest, public ::testing::WithParamInterface<StripeCase> {};

TEST_P(MacProgressCtrlStripes, CoverTheWholeAreaAtEveryStepAndWrapAfterTwenty)
{
    const StripeCase& c = GetParam();
    auto& control = Make(c.width, c.height, c.orientation);
    control.SetColor(kDistinct.bar);
    control.setRange(0, 100);
    // An earlier position must have no influence on the stripes.
    control.setValue(30);  // not read while the stripes run
    control.SetIndeterminate(true);
    ASSERT_TRUE(control.GetIndeterminate());

    // Ticks 20 and 21 must look like ticks 0 and 1, which proves both the wrap and that the
    // animation goes on after it.
    for (int tick = 0; tick <= 21; ++tick) {
        const int step = tick % 20;
        const QImage image = Render(control);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // The face colour is not among the stripe colours, so a pixel that the stripes
                // fail to cover is noticed.
                const QColor expected = ExpectedStripe(c.orientation, c.height, step, x, y);
                ASSERT_EQ(Describe(Pixel(image, x, y)), Describe(expected))
                    << "tick " << tick << " at (" << x << ", " << y << ")";
            }
        }
        control.Tick();
    }
}

// The sizes include sides shorter than one stripe of 20 pixels and sides longer than two, for both
// orientations.
INSTANTIATE_TEST_SUITE_P(Sizes, MacProgressCtrlStripes,
                         ::testing::Values(StripeCase{"HorizontalLow", Qt::Horizontal, 97, 11},
                                           StripeCase{"HorizontalTall", Qt::Horizontal, 90, 45},
                                           StripeCase{"HorizontalNarrow", Qt::Horizontal, 7, 30},
                                           StripeCase{"VerticalNarrow", Qt::Vertical, 11, 97},
                                           StripeCase{"VerticalWide", Qt::Vertical, 45, 90},
                                           StripeCase{"VerticalLow", Qt::Vertical, 30, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MacProgressCtrlTest, AnimationRunsOnItsOwnTimerOnly)
{
    auto& control = Make(60, 12);
    control.SetColor(kDistinct.bar);
    // An id of 0 stands for no running timer.
    EXPECT_EQ(control.AnimationTimerId(), 0);

    control.SetIndeterminate(true);
    const int timerId = control.AnimationTimerId();
    ASSERT_NE(timerId, 0);
    // The test never enters an event loop, so the real timer cannot slip in a step between two
    // renders.
    const QImage atStart = Render(control);

    // Any id other than the control's own will do.
    QTimerEvent foreign(timerId + 1000);
    QCoreApplication::sendEvent(&control, &foreign);
    EXPECT_EQ(Render(control), atStart) << "another timer moves nothing";

    control.Tick();
    control.Tick();
    const QImage moved = Render(control);
    EXPECT_NE(moved, atStart);

    // Switching on a mode that is already on restarts the pattern but must leave a timer running.
    // The id may change, so only its presence is checked below.
    control.SetIndeterminate(true);  // again: back to the first step
    EXPECT_EQ(Render(control), atStart);
    EXPECT_NE(control.AnimationTimerId(), 0);

    control.SetIndeterminate(false);
    EXPECT_FALSE(control.GetIndeterminate());
    EXPECT_EQ(control.AnimationTimerId(), 0);
    EXPECT_EQ(CountOtherThan(Render(control), kFace), 0) << "position never set: no bar";
}

// SetColor is deliberately not called, so the colour can only come from the palette of the parent.
TEST_F(MacProgressCtrlTest, StartsWithThePaletteHighlight)
{
    auto& control = Make(10, 10);
    EXPECT_EQ(control.GetColor(), kDistinct.bar);
    EXPECT_FALSE(control.GetIndeterminate());
}

}  // namespace
