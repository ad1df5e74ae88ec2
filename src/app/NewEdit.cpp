#include "app/NewEdit.h"

#include "dialog/HexFieldCharacter.h"

#include <QKeyEvent>

namespace {

constexpr char16_t kBackspace = 8;

// Keys the dialog handles before the edit sees a character: they keep their usual meaning.
bool IsDialogKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return true;
    default: return false;
    }
}

}  // namespace

CNewEdit::CNewEdit(QWidget* parent) : QLineEdit(parent) {}

void CNewEdit::SetUpperCase(bool upperCase)
{
    m_bUpperCase = upperCase;
}

bool CNewEdit::AcceptsCharacter(char16_t code)
{
    return IsHexFieldCharacter(code);
}

void CNewEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // Keys without a character (arrows, Home, Delete) move or delete as in any edit.
    if (text.isEmpty() || IsDialogKey(event->key()) || event->key() == Qt::Key_Delete) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const char16_t code = text.front().unicode();
    if (text.size() != 1 || !AcceptsCharacter(code)) {
        event->accept();  // dropped silently
        return;
    }
    if (code == kBackspace || !m_bUpperCase) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent upper(event->type(), event->key(), event->modifiers(), text.toUpper(), event->isAutoRepeat(),
                    static_cast<ushort>(event->count()));
    QLineEdit::keyPressEvent(&upper);
    event->setAccepted(upper.isAccepted());
}

void CNewEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    emit focusGained();
}

void CNewEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    emit focusLost();
}
