#pragma once

#include <QLineEdit>

// The edit of a hexadecimal value: typed characters other than the digits 0 to 9, the lower-case
// letters a to f and backspace are dropped (upper-case letters too); with the upper-case style an
// accepted letter is shown in upper case. Text set by the program or pasted is not filtered.
class CNewEdit final : public QLineEdit {
    Q_OBJECT

public:
    explicit CNewEdit(QWidget* parent = nullptr);

    void SetUpperCase(bool upperCase);
    // Whether a typed character reaches the edit.
    [[nodiscard]] static bool AcceptsCharacter(char16_t code);

signals:
    void focusGained();
    void focusLost();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_bUpperCase = false;
};
