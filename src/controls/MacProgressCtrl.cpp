#include "controls/MacProgressCtrl.h"

#include "controls/PixelLine.h"

#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QTimerEvent>

#include <algorithm>
#include <initializer_list>

namespace {

constexpr int kShadeStep = 51;
constexpr int kStripePeriod = 20;
constexpr int kStripeWidth = 10;

int LightenChannel(int channel)
{
    return channel <= 255 - kShadeStep ? channel + kShadeStep : channel;
}

int DarkenChannel(int channel)
{
    return channel >= kShadeStep ? channel - kShadeStep : channel;
}

QColor Lighten(const QColor& colour)
{
    return QColor(LightenChannel(colour.red()), LightenChannel(colour.green()), LightenChannel(colour.blue()));
}

QColor Darken(const QColor& colour)
{
    return QColor(DarkenChannel(colour.red()), DarkenChannel(colour.green()), DarkenChannel(colour.blue()));
}

// The shadow channel plus half the signed difference to the dark one, rounded down.
int MidChannel(int shadow, int dark)
{
    const int difference = dark - shadow;
    return shadow + (difference >= 0 ? difference / 2 : -((-difference + 1) / 2));
}

QColor SystemColour(const QWidget& widget, QPalette::ColorRole role)
{
    const QColor colour = widget.palette().color(QPalette::Active, role);
    return QColor(colour.red(), colour.green(), colour.blue());
}

QPen PixelPen(const QColor& colour)
{
    return QPen(colour, 1, Qt::SolidLine);
}

// Chained lines, each leaving out its end point, which the next one starts from.
void DrawPolyline(QPainter& painter, std::initializer_list<QPoint> points)
{
    const QPoint* previous = nullptr;
    for (const QPoint& point : points) {
        if (previous)
            DrawPixelLine(painter, *previous, point);
        previous = &point;
    }
}

struct Edges {
    int L, T, R, B;  // right and bottom exclusive
};

Edges EdgesOf(const QRect& rect)
{
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

// The fill's edge (its last two columns, dark, and the two frame columns after it) would run
// through the letters: where the text stands, between the bar's shaded rows, it gives way to the
// fill and to the part not reached yet. The text is then written over both.
void OpenEdgeBehindText(QPainter& painter, const QRect& bar, const QRect& text, const QColor& fill, const QColor& empty)
{
    if (bar.width() <= 0 || text.isEmpty())
        return;
    const auto [L, T, R, B] = EdgesOf(bar);
    const int top = std::max(T + 4, text.top());
    const int bottom = std::min(B - 6, text.bottom());
    for (int x = std::max(L, R - 2); x <= R + 1 && top <= bottom; ++x)
        if (x >= text.left() && x <= text.right())
            painter.fillRect(QRect(x, top, 1, bottom - top + 1), x < R ? fill : empty);
}

}  // namespace

CMacProgressCtrl::CMacProgressCtrl(QWidget* parent)
    : QProgressBar(parent), m_clrBar(SystemColour(*this, QPalette::Highlight))
{
    // Painting covers every pixel, so the toolkit has nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    GetColors();
    CreatePens();
}

CMacProgressCtrl::~CMacProgressCtrl()
{
    DeletePens();
}

void CMacProgressCtrl::SetColor(const QColor& colour)
{
    m_clrBar = QColor(colour.red(), colour.green(), colour.blue());
    GetColors();
    CreatePens();
    RedrawNow();
}

QColor CMacProgressCtrl::GetColor() const
{
    return m_clrBar;
}

void CMacProgressCtrl::SetIndeterminate(bool on)
{
    m_bIndeterminate = on;
    if (on) {
        m_nAnimStep = 0;
        RedrawNow();
        m_animTimer.start(kAnimIntervalMs, this);
    } else {
        m_animTimer.stop();
        RedrawNow();
    }
}

void CMacProgressCtrl::SetTextInside(bool on, const QColor& overBar, const QColor& beside)
{
    m_bTextInside = on;
    m_clrTextOverBar = overBar;
    m_clrTextBeside = beside;
    update();
}

void CMacProgressCtrl::SetCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

QRect CMacProgressCtrl::TextArea() const
{
    constexpr int kTextMargin = 4;
    return rect().adjusted(kTextMargin, 1, -kTextMargin, -1);
}

QString CMacProgressCtrl::DisplayedText() const
{
    if (!m_bTextInside || m_bIndeterminate)
        return {};
    return fontMetrics().elidedText(m_caption, Qt::ElideMiddle, TextArea().width());
}

bool CMacProgressCtrl::GetIndeterminate() const
{
    return m_bIndeterminate;
}

int CMacProgressCtrl::AnimationTimerId() const
{
    return m_animTimer.timerId();
}

void CMacProgressCtrl::RedrawNow()
{
    repaint();
}

void CMacProgressCtrl::paintEvent(QPaintEvent* /*event*/)
{
    OnPaint();
}

void CMacProgressCtrl::timerEvent(QTimerEvent* event)
{
    if (m_animTimer.isActive() && event->timerId() == m_animTimer.timerId())
        OnTimer(event->timerId());
    else
        QProgressBar::timerEvent(event);
}

void CMacProgressCtrl::OnTimer(int timerId)
{
    if (timerId == 0 || timerId != m_animTimer.timerId())
        return;
    m_animTimer.stop();
    m_nAnimStep = (m_nAnimStep + 1) % kAnimSteps;
    RedrawNow();
    m_animTimer.start(kAnimIntervalMs, this);
}

int CMacProgressCtrl::FilledLength(int length) const
{
    const int lower = minimum();
    const int upper = maximum();
    // An empty range has no defined fill: no bar rather than a division by zero.
    if (upper <= lower)
        return 0;
    // A progress bar that was reset reports a value below its range.
    const int position = std::clamp(value(), lower, upper);
    // In floating point throughout: the differences overflow an int for the widest ranges.
    const double filled = (static_cast<double>(position) - lower) * length;
    return static_cast<int>(filled / (static_cast<double>(upper) - lower));
}

void CMacProgressCtrl::OnPaint()
{
    const QRect client = rect();
    if (client.isEmpty())
        return;

    // Everything goes to an off-screen picture first and reaches the window in one copy, so that
    // the animation does not flicker.
    const qreal density = devicePixelRatioF();
    QPixmap buffer(client.size() * density);
    buffer.setDevicePixelRatio(density);
    {
        QPainter memory(&buffer);
        memory.fillRect(client, SystemColour(*this, QPalette::Button));

        // Framed, the bar runs inside the frame and never paints over it.
        const QRect inside = m_bTextInside ? client.adjusted(1, 1, -1, -1) : client;
        if (m_bTextInside) {
            DrawFrame(memory, client);
            memory.setClipRect(inside);
        }
        QRect bar = inside;
        if (orientation() == Qt::Vertical) {
            if (!m_bIndeterminate)
                bar.setTop(inside.top() + inside.height() - FilledLength(inside.height()));
            memory.fillRect(bar, m_clrBarLight3);
            DrawVerticalBar(memory, bar);
        } else {
            if (!m_bIndeterminate)
                bar.setWidth(FilledLength(inside.width()));
            memory.fillRect(bar, m_clrBarLight3);
            DrawHorizontalBar(memory, bar);
        }
        if (m_bTextInside)
            DrawText(memory, inside, bar);
    }
    QPainter window(this);
    window.drawPixmap(client.topLeft(), buffer);
}

void CMacProgressCtrl::DrawFrame(QPainter& painter, const QRect& client)
{
    painter.setPen(PixelPen(SystemColour(*this, QPalette::Dark)));
    const auto [L, T, R, B] = EdgesOf(client);
    DrawPolyline(painter, {{L, T}, {R - 1, T}, {R - 1, B - 1}, {L, B - 1}, {L, T}});
}

void CMacProgressCtrl::DrawText(QPainter& painter, const QRect& area, const QRect& bar)
{
    const QString text = DisplayedText();
    if (text.isEmpty())
        return;
    painter.setFont(font());
    // One text in two colours: light over the bar, dark over the empty part.
    const QRect reached = area.intersected(bar);
    const QRect textArea = TextArea();
    painter.setClipRect(area);
    if (orientation() == Qt::Horizontal && !m_bIndeterminate)
        OpenEdgeBehindText(painter, bar,
                           painter.fontMetrics().boundingRect(textArea, Qt::AlignCenter | Qt::TextSingleLine, text),
                           m_clrBarLight3, SystemColour(*this, QPalette::Button));
    painter.setPen(m_clrTextBeside);
    painter.drawText(textArea, Qt::AlignCenter | Qt::TextSingleLine, text);
    if (!reached.isEmpty()) {
        painter.setClipRect(reached);
        painter.setPen(m_clrTextOverBar);
        painter.drawText(textArea, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    painter.setClipping(false);
}

void CMacProgressCtrl::DrawHorizontalBar(QPainter& painter, QRect bar)
{
    if (bar.width() <= 0)
        return;
    if (m_bIndeterminate) {
        DrawHorizontalStripes(painter, bar);
        return;
    }
    const auto [L, T, R, B] = EdgesOf(bar);

    painter.setPen(m_penBarLight1);
    DrawPixelLine(painter, {L + 2, B - 4}, {R - 2, B - 4});
    DrawPixelLine(painter, {L + 2, T + 2}, {R - 2, T + 2});
    DrawPixel(painter, {L + 1, B - 3});
    DrawPixel(painter, {L + 1, T + 1});

    painter.setPen(m_penBarLight2);
    DrawPolyline(painter, {{L + 2, B - 5}, {R - 3, B - 5}, {R - 3, T + 3}, {L + 1, T + 3}});
    DrawPixel(painter, {L + 1, B - 4});
    DrawPixel(painter, {L + 1, T + 2});

    painter.setPen(m_penBar);
    DrawPolyline(painter, {{L, B - 1}, {L, T}, {L + 2, T}});
    DrawPixel(painter, {L + 1, B - 2});
    DrawPixelLine(painter, {L + 2, B - 3}, {R - 2, B - 3});
    DrawPixelLine(painter, {L + 2, T + 1}, {R - 1, T + 1});

    painter.setPen(m_penBarDark1);
    DrawPolyline(painter, {{L + 2, B - 2}, {R - 2, B - 2}, {R - 2, T + 1}});
    DrawPixelLine(painter, {L + 2, T}, {R, T});
    DrawPixel(painter, {L + 1, B - 1});

    painter.setPen(m_penBarDark2);
    DrawPolyline(painter, {{L + 2, B - 1}, {R - 1, B - 1}, {R - 1, T}});

    painter.setPen(m_penFrameMid);
    DrawPixelLine(painter, {R, T}, {R, B});
    painter.setPen(m_penFrameShadow);
    DrawPixelLine(painter, {R + 1, T}, {R + 1, B});
}

void CMacProgressCtrl::DrawVerticalBar(QPainter& painter, QRect bar)
{
    if (bar.height() <= 0)
        return;
    if (m_bIndeterminate) {
        DrawVerticalStripes(painter, bar);
        return;
    }
    const auto [L, T, R, B] = EdgesOf(bar);

    if (bar.height() <= 3) {
        painter.fillRect(bar, m_clrBar);
        painter.setPen(m_penBarDark1);
        DrawPolyline(painter, {{L, T}, {R - 1, T}, {R - 1, B - 1}, {L, B - 1}, {L, T}});
        // The outline's lines leave out their end points; a bar one pixel wide and high has no
        // line at all, only this pixel.
        DrawPixel(painter, {R - 1, B - 1});
        return;
    }

    painter.setPen(m_penBar);
    DrawPolyline(painter, {{L, T + 1}, {L, T}, {R, T}});
    DrawPixelLine(painter, {L + 1, B - 2}, {L + 1, T + 1});
    DrawPixelLine(painter, {R - 3, B - 3}, {R - 3, T + 1});
    DrawPixel(painter, {R - 2, T + 1});

    painter.setPen(m_penBarLight1);
    DrawPixelLine(painter, {L + 2, B - 3}, {L + 2, T + 1});
    DrawPixelLine(painter, {R - 4, B - 3}, {R - 4, T + 1});
    DrawPixel(painter, {L + 1, T + 1});
    DrawPixel(painter, {R - 3, T + 1});

    painter.setPen(m_penBarLight2);
    DrawPixelLine(painter, {L + 3, B - 3}, {L + 3, T + 1});
    DrawPixelLine(painter, {R - 5, B - 3}, {R - 5, T + 1});
    DrawPixel(painter, {L + 2, T + 1});
    DrawPixel(painter, {R - 4, T + 1});

    painter.setPen(m_penBarDark1);
    DrawPixelLine(painter, {L, B - 1}, {L, T + 1});
    DrawPolyline(painter, {{L + 2, B - 2}, {R - 2, B - 2}, {R - 2, T + 1}});
    DrawPixel(painter, {R - 1, T + 1});

    painter.setPen(m_penBarDark2);
    DrawPolyline(painter, {{L + 1, B - 1}, {R - 1, B - 1}, {R - 1, T + 1}});
}

const QPen* CMacProgressCtrl::StripePen(int offset) const
{
    // Dark at the leading edge, lightest in the middle (offset 5 keeps the fill), dark again.
    const QPen* const pens[kStripeWidth] = {
        &m_penBarDark2, &m_penBarDark1,  &m_penBar,       &m_penBarLight1, &m_penBarLight2,
        nullptr,        &m_penBarLight2, &m_penBarLight1, &m_penBar,       &m_penBarDark1,
    };
    return pens[offset];
}

void CMacProgressCtrl::DrawHorizontalStripes(QPainter& painter, QRect bar)
{
    const auto [L, T, R, B] = EdgesOf(bar);
    const int width = R - L;
    const int height = B - T;
    const int firstOrigin = L + m_nAnimStep + height - (kStripePeriod - 1);
    const int lastOrigin = firstOrigin + (width / kStripePeriod + 1) * kStripePeriod;

    // A line at offset o of the stripe at x crosses the bottom row at x + o - 1; a bar taller than
    // the distance to its first stripe needs stripes further left to fill its lower left corner.
    int origin = firstOrigin;
    while (origin - kStripePeriod + (kStripeWidth - 1) >= L + 1)
        origin -= kStripePeriod;

    painter.setPen(m_penBar);
    for (; origin <= lastOrigin; origin += kStripePeriod) {
        for (int offset = 0; offset < kStripeWidth; ++offset) {
            const QPen* pen = StripePen(offset);
            if (!pen)
                continue;
            painter.setPen(*pen);
            const int x = origin + offset;
            DrawPixelLine(painter, {x - height, T}, {x, B});
        }
    }
}

void CMacProgressCtrl::DrawVerticalStripes(QPainter& painter, QRect bar)
{
    const auto [L, T, R, B] = EdgesOf(bar);
    const int width = R - L;
    const int height = B - T;
    const int lineLength = width + 1;
    const int stripes = height / kStripePeriod + 2;
    // The lines fall to the right: the one through the top right pixel starts (width - 1) rows
    // above the bar, so a wide bar needs stripes beyond the count to fill its upper right corner.
    const int highestNeeded = T - (width - 1);

    painter.setPen(m_penBar);
    int origin = B - m_nAnimStep + 1;
    // The band of a stripe covers the rows origin - 1 to origin + 8 at the left edge.
    const auto reaches = [highestNeeded](int stripeOrigin) { return stripeOrigin + kStripeWidth - 2 >= highestNeeded; };
    for (int n = 0; n < stripes || reaches(origin); ++n, origin -= kStripePeriod) {
        for (int offset = 0; offset < kStripeWidth; ++offset) {
            const QPen* pen = StripePen(offset);
            if (!pen)
                continue;
            painter.setPen(*pen);
            const int y = origin + offset - 1;
            DrawPixelLine(painter, {L, y}, {R + 1, y + lineLength});
        }
    }
}

void CMacProgressCtrl::CreatePens()
{
    DeletePens();
    m_penBar = PixelPen(m_clrBar);
    m_penBarLight1 = PixelPen(m_clrBarLight1);
    m_penBarLight2 = PixelPen(m_clrBarLight2);
    m_penBarDark1 = PixelPen(m_clrBarDark1);
    m_penBarDark2 = PixelPen(m_clrBarDark2);
    m_penFrameDark = PixelPen(m_clrFrameDark);
    m_penFrameMid = PixelPen(m_clrFrameMid);
    m_penFrameShadow = PixelPen(m_clrFrameShadow);
}

void CMacProgressCtrl::DeletePens()
{
    for (QPen* pen : {&m_penBar, &m_penBarLight1, &m_penBarLight2, &m_penBarDark1, &m_penBarDark2, &m_penFrameDark,
                      &m_penFrameMid, &m_penFrameShadow})
        *pen = QPen(Qt::NoPen);
}

void CMacProgressCtrl::GetColors()
{
    m_clrBarLight1 = Lighten(m_clrBar);
    m_clrBarLight2 = Lighten(m_clrBarLight1);
    m_clrBarLight3 = Lighten(m_clrBarLight2);
    m_clrBarDark1 = Darken(m_clrBar);
    m_clrBarDark2 = Darken(m_clrBarDark1);
    m_clrFrameDark = SystemColour(*this, QPalette::Shadow);
    m_clrFrameShadow = SystemColour(*this, QPalette::Dark);
    m_clrFrameMid = QColor(MidChannel(m_clrFrameShadow.red(), m_clrFrameDark.red()),
                           MidChannel(m_clrFrameShadow.green(), m_clrFrameDark.green()),
                           MidChannel(m_clrFrameShadow.blue(), m_clrFrameDark.blue()));
}
