#include "app/PictureButton.h"

#include <QPen>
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
    const QRect inside = rect().adjusted(2, 2, -2, -2);
    if (!m_picture.isNull()) {
        // Centred on the button and cut at its edges when it is larger, the picture shifted by a
        // pixel while the button is held down, as the platform's picture buttons do.
        const QSize size = m_picture.deviceIndependentSize().toSize();
        QPoint topLeft((width() - size.width()) / 2, (height() - size.height()) / 2);
        if (isDown())
            topLeft += QPoint(1, 1);
        painter.setClipRect(inside);
        painter.drawPixmap(topLeft, m_picture);
        painter.setClipping(false);
    }
    // A button that cannot be pressed looks it: its picture washed out.
    if (!isEnabled())
        painter.fillRect(inside, QColor(255, 255, 255, 160));
    // The style's focus outline is faint on a picture: a ring in the highlight colour instead.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(3, 3, -4, -4));
    }
}
