#include "app/AboutDlg.h"

#include "dialog/AboutBox.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>

namespace {

// The About box's own font, "MS Shell Dlg" 9 pt, has base units of 7 x 15 pixels at 96 dpi.
QRect AboutUnits(int x, int y, int width, int height)
{
    const auto px = [](int v) { return (v * 7 + 2) / 4; };
    const auto py = [](int v) { return (v * 15 + 4) / 8; };
    return QRect(px(x), py(y), px(x + width) - px(x), py(y + height) - py(y));
}

void AddLabel(QWidget* parent, const QString& text, QRect where)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(where);
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8(kAboutBoxTitle));
    // The family every window of the program shows (the dialog sets it), at the box's own size.
    QFont font(QApplication::font().family());
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(AboutUnits(0, 0, 235, 74).size());
    // The template's icon control names an icon the program does not carry, so it stays empty.
    const std::array<std::string, 4> lines = AboutBoxLines("Linux, Qt 6 edition");
    const std::array<QRect, 4> places{AboutUnits(40, 10, 119, 8), AboutUnits(40, 24, 119, 8),
                                      AboutUnits(40, 38, 180, 8), AboutUnits(40, 52, 119, 8)};
    for (std::size_t i = 0; i < lines.size(); ++i)
        AddLabel(this, QString::fromStdString(lines[i]), places[i]);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(AboutUnits(178, 7, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
