/*
 * Keeps the dialog's controls in a map by number and reads or changes them through that number.
 * Every accessor goes through Find, so an unknown number gives an empty text or false, and a
 * change to it does nothing. The text and check setters block the control's signals while they
 * write, so handlers connected to it do not take the program's change for the user's.
 */
#include "app/ControlRegistry.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QWidget>

void ControlRegistry::Add(int id, QWidget* widget)
{
    // A number added twice keeps the later widget.
    m_controls[id] = widget;
}

QWidget* ControlRegistry::Find(int id) const
{
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

QString ControlRegistry::Text(int id) const
{
    QWidget* widget = Find(id);
    // qobject_cast gives null for a null widget too, so an unknown number falls through to the
    // empty string.
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    return {};
}

void ControlRegistry::SetText(int id, const QString& text) const
{
    QWidget* widget = Find(id);
    // The blocker accepts a null widget, and it lifts the block when the function returns.
    const QSignalBlocker blocker(widget);
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        combo->setEditText(text);
}

bool ControlRegistry::IsChecked(int id) const
{
    const auto* button = qobject_cast<QAbstractButton*>(Find(id));
    return button != nullptr && button->isChecked();
}

void ControlRegistry::SetChecked(int id, bool checked) const
{
    // A plain push button is a QAbstractButton as well; the checkable test leaves it alone.
    if (auto* button = qobject_cast<QAbstractButton*>(Find(id)); button != nullptr && button->isCheckable()) {
        const QSignalBlocker blocker(button);
        button->setChecked(checked);
    }
}

bool ControlRegistry::IsEnabled(int id) const
{
    const QWidget* widget = Find(id);
    return widget != nullptr && widget->isEnabled();
}

void ControlRegistry::Enable(int id, bool enable) const
{
    if (QWidget* widget = Find(id))
        widget->setEnabled(enable);
}

bool ControlRegistry::IsShown(int id) const
{
    const QWidget* widget = Find(id);
    return widget != nullptr && !widget->isHidden();
}

void ControlRegistry::Show(int id, bool show) const
{
    if (QWidget* widget = Find(id))
        widget->setVisible(show);
}
