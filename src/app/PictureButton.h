#pragma once

#include "controls/ClrButton.h"

#include <QPixmap>

// A colour button that shows a picture instead of its text: the text is still there for whoever
// reads it (the operations set the Execute button's text by mode), it is just not drawn.
class PictureButton final : public CClrButton {
    Q_OBJECT

public:
    explicit PictureButton(QWidget* parent = nullptr);
    void SetPicture(const QPixmap& picture);
    [[nodiscard]] const QPixmap& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};
