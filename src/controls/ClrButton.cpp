/*
 * Paints a push button by hand from colours read at construction. paintEvent either leaves the
 * work to QPushButton or takes a snapshot of the widget's state and passes it to DrawItem, which
 * layers face, frame, caption and focus mark in that order. The order matters, since each layer
 * goes over the one before and the focus mark inverts what it finds. Rectangles are turned into
 * exclusive right and bottom edges for the line drawing, which leaves out end points.
 */
#include "controls/ClrButton.h"

#include "controls/PixelLine.h"

#include <QPainter>
#include <QPalette>

namespace {

const QColor kEmbossLight(255, 255, 255);
const QColor kEmbossShadow(128, 128, 128);
const QColor kOutline(0, 0, 0);

QPen PixelPen(const QColor& colour)
{
    return QPen(colour, 1, Qt::SolidLine);
}

// The painter state a drawing step changes, put back when the step ends.
class PainterStateGuard {
public:
    explicit PainterStateGuard(QPainter& painter) : m_painter(painter) { m_painter.save(); }
    ~PainterStateGuard() { m_painter.restore(); }
    // A copy would call restore() a second time for a single save().
    PainterStateGuard(const PainterStateGuard&) = delete;
    PainterStateGuard& operator=(const PainterStateGuard&) = delete;

private:
    QPainter& m_painter;
};

}  // namespace

CClrButton::CClrButton(QWidget* parent) : QPushButton(parent)
{
    ReadColours();
}

CClrButton::CClrButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    ReadColours();
}

CClrButton::~CClrButton() = default;

void CClrButton::SetOwnerDraw(bool ownerDraw)
{
    if (m_bOwnerDraw == ownerDraw)
        return;
    m_bOwnerDraw = ownerDraw;
    update();
}

bool CClrButton::IsOwnerDraw() const
{
    return m_bOwnerDraw;
}

void CClrButton::ReadColours()
{
    // The Active group is read whatever state the widget is in, so the colours do not change when
    // its window loses the focus.
    const QPalette& colours = palette();
    m_clrText = colours.color(QPalette::Active, QPalette::ButtonText);
    m_clrFace = colours.color(QPalette::Active, QPalette::Button);
    // The same role as the normal face: a disabled button differs in its caption, not in its
    // background.
    m_clrFaceDisabled = colours.color(QPalette::Active, QPalette::Button);
    m_clrLight = colours.color(QPalette::Active, QPalette::Midlight);
    m_clrHighlight = colours.color(QPalette::Active, QPalette::Light);
    m_clrShadow = colours.color(QPalette::Active, QPalette::Dark);
    m_clrDarkShadow = colours.color(QPalette::Active, QPalette::Shadow);
}

void CClrButton::paintEvent(QPaintEvent* event)
{
    // Returns before a QPainter is made here, because the base class opens its own and a widget
    // takes only one at a time.
    if (!m_bOwnerDraw) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    DrawItem(painter, rect(), CurrentState());
}

CClrButton::DrawItemState CClrButton::CurrentState() const
{
    DrawItemState state;
    state.selected = isDown();
    state.disabled = !isEnabled();
    state.focused = hasFocus();
    state.isDefault = isDefault();
    return state;
}

QString CClrButton::Caption() const
{
    const QString caption = text();
    if (caption.size() <= kMaxCaptionLength)
        return caption;
    // Never split a character that takes two UTF-16 units.
    const bool splitsPair = caption.at(kMaxCaptionLength - 1).isHighSurrogate();
    // Lengths are in UTF-16 units. If unit 510 is the first half of a pair, 510 units are kept,
    // otherwise 511.
    return caption.left(splitsPair ? kMaxCaptionLength - 1 : kMaxCaptionLength);
}

void CClrButton::DrawItem(QPainter& painter, const QRect& rect, const DrawItemState& state)
{
    // The widest frame, outline plus bevel, takes pixels 0 to 2 on each side. An inset of 4 leaves
    // one pixel of face between it and the dots: an 80 by 24 button gets a 72 by 16 focus
    // rectangle.
    const QRect focusRect = rect.adjusted(4, 4, -4, -4);
    // The caption rests one pixel up and left of centre, so that using the full rectangle while
    // pressed makes it move down and right with the button.
    const QRect restingCaptionRect = rect.translated(-1, -1);
    const QRect& pressedCaptionRect = rect;
    const QString caption = Caption();

    FillRectColour(painter, rect, state.disabled ? m_clrFaceDisabled : m_clrFace);

    // Pressed comes first: a focused or default button loses its black outline while it is held
    // down.
    if (state.selected)
        DrawFrame(painter, rect, FrameSunken);
    else if (state.focused || state.isDefault)
        DrawFrame(painter, rect, FrameBlackBorder | FrameRaised);
    else
        DrawFrame(painter, rect, FrameRaised);

    if (state.disabled) {
        // White below and grey over it, one pixel up and left: an embossed caption.
        DrawButtonText(painter, pressedCaptionRect, kEmbossLight, caption);
        DrawButtonText(painter, restingCaptionRect, kEmbossShadow, caption);
    } else {
        DrawButtonText(painter, state.selected ? pressedCaptionRect : restingCaptionRect, m_clrText, caption);
    }

    // Must come last, as it inverts the pixels already painted.
    if (state.focused)
        DrawFocusRect(painter, focusRect);
}

void CClrButton::FillRectColour(QPainter& painter, const QRect& rect, const QColor& colour)
{
    painter.fillRect(rect, colour);
}

void CClrButton::DrawLine(QPainter& painter, const QColor& colour, int x1, int y1, int x2, int y2)
{
    const PainterStateGuard guard(painter);
    painter.setPen(PixelPen(colour));
    DrawPixelLine(painter, QPoint(x1, y1), QPoint(x2, y2));
}

// The second colour is drawn last and so owns the top right and bottom left corners. For a 10 by
// 10 rectangle at 0,0 the top line covers x 0 to 9, then the right line repaints 9,0.
void CClrButton::DrawEdges(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight)
{
    const int left = rect.left();
    const int top = rect.top();
    // QRect::right() would give the last column inside, one less than this.
    const int right = rect.left() + rect.width();  // exclusive
    const int bottom = rect.top() + rect.height();  // exclusive
    DrawLine(painter, topLeft, left, top, right, top);
    DrawLine(painter, topLeft, left, top, left, bottom);
    DrawLine(painter, bottomRight, left, bottom - 1, right, bottom - 1);
    DrawLine(painter, bottomRight, right - 1, top, right - 1, bottom);
}

// Works from the outside in, one ring per DrawEdges call. Outline with raised gives black at pixel
// 0, highlight and dark shadow at 1, light and shadow at 2; without the outline the bevel starts
// at pixel 0.
void CClrButton::DrawFrame(QPainter& painter, const QRect& rect, unsigned style)
{
    QRect edges = rect;
    const auto shrink = [&edges] { edges.adjust(1, 1, -1, -1); };

    if (style & FrameBlackBorder) {
        DrawEdges(painter, edges, kOutline, kOutline);
        shrink();
    }
    if (style & FrameRaised) {
        DrawEdges(painter, edges, m_clrHighlight, m_clrDarkShadow);
        shrink();
        DrawEdges(painter, edges, m_clrLight, m_clrShadow);
    }
    if (style & FrameSunken) {
        DrawEdges(painter, edges, m_clrDarkShadow, m_clrDarkShadow);
        shrink();
        DrawEdges(painter, edges, m_clrShadow, m_clrShadow);
    }
}

void CClrButton::DrawButtonText(QPainter& painter, const QRect& rect, const QColor& colour, const QString& text)
{
    const QPen previousPen = painter.pen();
    painter.setPen(colour);
    painter.setBackgroundMode(Qt::TransparentMode);
    // TextShowMnemonic draws &Open as Open with the O underlined, and && as one ampersand.
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text);
    painter.setPen(previousPen);
}

void CClrButton::DrawFocusRect(QPainter& painter, const QRect& rect)
{
    // A button 8 pixels or less in either direction has no room left after the inset of 4 on each
    // side.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const int left = rect.left();
    const int top = rect.top();
    const int right = rect.left() + rect.width() - 1;  // inclusive
    const int bottom = rect.top() + rect.height() - 1;

    const PainterStateGuard guard(painter);
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    // The colour has no effect: this raster operation computes the result from the destination
    // alone.
    painter.setPen(PixelPen(Qt::black));
    // Every other pixel of a checkerboard fixed to the widget, each edge pixel once.
    const auto invertDot = [&painter](int x, int y) {
        if ((x + y) % 2 == 0)
            DrawPixel(painter, QPoint(x, y));
    };
    for (int x = left; x <= right; ++x) {
        invertDot(x, top);
        // A rectangle one row high has the same top and bottom; inverting a pixel twice would
        // bring back its old colour and erase the dot.
        if (bottom != top)
            invertDot(x, bottom);
    }
    // The corners belong to the loop above, so the sides run only over the rows between them.
    for (int y = top + 1; y < bottom; ++y) {
        invertDot(left, y);
        if (right != left)
            invertDot(right, y);
    }
}
