#pragma once

#include "ControlsExport.h"

#include <QBasicTimer>
#include <QColor>
#include <QPen>
#include <QProgressBar>
#include <QRect>

class QPainter;
class QPaintEvent;
class QTimerEvent;

// A progress bar that paints its filled part as a shaded bar in one base colour, horizontally or
// vertically, and that can instead run an animation of diagonal stripes moving along the bar when
// the progress is unknown. Range, value and orientation are those of QProgressBar; only the
// painting is replaced.
//
// Part of the library's public interface: other modules create and use it.
class OVOV_CONTROLS_EXPORT CMacProgressCtrl : public QProgressBar {
    Q_OBJECT

public:
    // The animation moves one pixel per tick and repeats after this many ticks.
    static constexpr int kAnimSteps = 20;
    static constexpr int kAnimIntervalMs = 25;

    explicit CMacProgressCtrl(QWidget* parent = nullptr);
    ~CMacProgressCtrl() override;

    CMacProgressCtrl(const CMacProgressCtrl&) = delete;
    CMacProgressCtrl& operator=(const CMacProgressCtrl&) = delete;

    // Sets the base colour, derives the shades from it and redraws at once.
    void SetColor(const QColor& colour);
    QColor GetColor() const;

    // Writes a caption inside the bar, over a one-pixel frame in the palette's dark colour around
    // the empty part: the text in `overBar` where the bar has reached, in `beside` where it has
    // not. Off by default: the bar alone.
    void SetTextInside(bool on, const QColor& overBar = Qt::white, const QColor& beside = Qt::black);
    void SetCaption(const QString& caption);
    [[nodiscard]] QString Caption() const { return m_caption; }
    // The caption as written: whole where it fits, else elided in the middle; empty when no text
    // is written.
    [[nodiscard]] QString DisplayedText() const;

    // Turning the mode on (again) restarts the animation from its first step.
    void SetIndeterminate(bool on);
    bool GetIndeterminate() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    void OnPaint();
    // Advances the animation for the control's own timer; any other timer is not the control's.
    void OnTimer(int timerId);
    // The id OnTimer answers to while the indeterminate mode runs, 0 when it does not run.
    int AnimationTimerId() const;

private:
    void CreatePens();
    void DeletePens();
    void GetColors();
    void DrawHorizontalBar(QPainter& painter, QRect bar);
    void DrawVerticalBar(QPainter& painter, QRect bar);
    void DrawHorizontalStripes(QPainter& painter, QRect bar);
    void DrawVerticalStripes(QPainter& painter, QRect bar);
    const QPen* StripePen(int offset) const;
    int FilledLength(int length) const;
    QRect TextArea() const;
    void DrawFrame(QPainter& painter, const QRect& client);
    void DrawText(QPainter& painter, const QRect& area, const QRect& bar);
    void RedrawNow();

    int m_nAnimStep = 0;
    bool m_bIndeterminate = false;
    QPen m_penBar;
    QPen m_penBarLight1;
    QPen m_penBarLight2;
    QPen m_penBarDark1;
    QPen m_penBarDark2;
    QPen m_penFrameDark;  // kept with the others; the bar never draws with it
    QPen m_penFrameMid;
    QPen m_penFrameShadow;
    QColor m_clrBar;
    QColor m_clrBarLight1;
    QColor m_clrBarLight2;
    QColor m_clrBarLight3;
    QColor m_clrBarDark1;
    QColor m_clrBarDark2;
    QColor m_clrFrameDark;
    QColor m_clrFrameMid;
    QColor m_clrFrameShadow;
    QBasicTimer m_animTimer;
    bool m_bTextInside = false;
    QString m_caption;
    QColor m_clrTextOverBar;
    QColor m_clrTextBeside;
};
