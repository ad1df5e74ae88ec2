#pragma once

#include <QLabel>

// A one-line value label that never cuts its text off: a text too wide for it is drawn elided in
// the middle, and hovering shows the whole text as a tooltip. text() stays the whole text, so
// whoever reads the control gets what was set.
class ElidingLabel final : public QLabel {
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    // The text as drawn: all of it when it fits, else elided in the middle.
    [[nodiscard]] QString DisplayedText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
