#include "PictureButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

PictureButton::PictureButton(QWidget* parent) : CClrButton(parent)
{
    SetOwnerDraw(false);
}

void PictureButton::SetPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

void PictureButton::paintEvent(QPaintEvent* /*event*/)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    if (m_picture.isNull())
        return;
    // Centred on the button and cut at its edges when it is larger, the picture shifted by a pixel
    // while the button is held down, as the platform's picture buttons do.
    const QSize size = m_picture.deviceIndependentSize().toSize();
    QPoint topLeft((width() - size.width()) / 2, (height() - size.height()) / 2);
    if (isDown())
        topLeft += QPoint(1, 1);
    painter.setClipRect(rect().adjusted(2, 2, -2, -2));
    painter.drawPixmap(topLeft, m_picture);
}
