#pragma once

#include "ControlsExport.h"

#include <QColor>
#include <QPushButton>
#include <QRect>
#include <QString>

class QPainter;

// A push button that paints itself: a flat face with a two-pixel bevel, a black outline when it is
// focused or the default button, a sunken frame while pressed, an embossed caption when disabled,
// and a dotted focus rectangle. Its colours are taken from the palette once, when it is made.
// A button that is not owner-drawn (SetOwnerDraw(false)) is painted by the style like any other,
// which is what buttons showing a picture need.
class OVOV_CONTROLS_EXPORT CClrButton : public QPushButton {
    Q_OBJECT

public:
    // Frame styles; they combine.
    enum FrameStyle : unsigned {
        FrameSunken = 1,
        FrameRaised = 2,
        FrameBlackBorder = 4,
    };

    // The state bits of one painting.
    struct DrawItemState {
        bool selected = false;
        bool disabled = false;
        bool focused = false;
        bool isDefault = false;
    };

    // Longer captions are cut to this many characters when painted.
    static constexpr int kMaxCaptionLength = 511;

    explicit CClrButton(QWidget* parent = nullptr);
    explicit CClrButton(const QString& text, QWidget* parent = nullptr);
    ~CClrButton() override;

    CClrButton(const CClrButton&) = delete;
    CClrButton& operator=(const CClrButton&) = delete;

    void SetOwnerDraw(bool ownerDraw);
    bool IsOwnerDraw() const;

protected:
    void paintEvent(QPaintEvent* event) override;

    // Paints the whole button into `rect` (right and bottom exclusive) for the given state.
    void DrawItem(QPainter& painter, const QRect& rect, const DrawItemState& state);

    void FillRectColour(QPainter& painter, const QRect& rect, const QColor& colour);
    // From the first point to the second, the end point left out.
    void DrawLine(QPainter& painter, const QColor& colour, int x1, int y1, int x2, int y2);
    void DrawFrame(QPainter& painter, const QRect& rect, unsigned style);
    void DrawButtonText(QPainter& painter, const QRect& rect, const QColor& colour, const QString& text);
    // Inverts every other pixel of the rectangle's edges, the classic dotted focus mark.
    void DrawFocusRect(QPainter& painter, const QRect& rect);

private:
    void ReadColours();
    void DrawEdges(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight);
    QString Caption() const;
    DrawItemState CurrentState() const;

    QColor m_clrText;
    QColor m_clrFace;
    QColor m_clrFaceDisabled;
    QColor m_clrLight;
    QColor m_clrHighlight;
    QColor m_clrShadow;
    QColor m_clrDarkShadow;
    bool m_bOwnerDraw = true;
};
