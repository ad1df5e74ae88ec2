#pragma once

#include <QString>

#include <map>
#include <vector>

class QWidget;

// The dialog's controls by number, and the few things every kind of control can be asked:
// its text, its check state, whether it is enabled and shown.
class ControlRegistry {
public:
    void Add(int id, QWidget* widget);
    [[nodiscard]] QWidget* Find(int id) const;
    template <typename Widget>
    [[nodiscard]] Widget* Get(int id) const
    {
        return qobject_cast<Widget*>(Find(id));
    }

    [[nodiscard]] QString Text(int id) const;
    // Sets the text without raising the control's change notifications.
    void SetText(int id, const QString& text) const;
    [[nodiscard]] bool IsChecked(int id) const;
    void SetChecked(int id, bool checked) const;
    [[nodiscard]] bool IsEnabled(int id) const;
    void Enable(int id, bool enable) const;
    // Visible in the dialog's own terms (set to be shown), whether or not the dialog is on screen.
    [[nodiscard]] bool IsShown(int id) const;
    void Show(int id, bool show) const;

    // Labels without a number of their own, in the template's order.
    void AddUnnumbered(QWidget* widget) { m_unnumbered.push_back(widget); }
    [[nodiscard]] const std::vector<QWidget*>& Unnumbered() const { return m_unnumbered; }

    [[nodiscard]] const std::map<int, QWidget*>& All() const { return m_controls; }

private:
    std::map<int, QWidget*> m_controls;
    std::vector<QWidget*> m_unnumbered;
};
