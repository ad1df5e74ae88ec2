#pragma once

#include <QLabel>

// A label that reports clicks and double clicks, for the labels the user opens for editing or
// clicks to switch an option.
class NotifyLabel final : public QLabel {
    Q_OBJECT

public:
    explicit NotifyLabel(QWidget* parent = nullptr) : QLabel(parent) {}

signals:
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
