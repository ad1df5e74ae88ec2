/*
 * Gives the main dialog its own accessibility interface through a factory registered with Qt.
 * Count, child and index are all answered from Shown, which gathers and sorts the dialog's
 * controls anew on each call, so the three agree as long as nothing is shown, hidden or moved in
 * between.
 */
#include "app/ShownChildrenAccessible.h"

#include "app/VUROzuzDlg.h"

#include <QAccessibleWidget>

#include <algorithm>
#include <cstdlib>

namespace {

class ShownChildrenAccessible final : public QAccessibleWidget {
public:
    explicit ShownChildrenAccessible(QWidget* dialog) : QAccessibleWidget(dialog, QAccessible::Dialog) {}

    int childCount() const override { return static_cast<int>(Shown().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> shown = Shown();
        // Null for an index out of range, which can happen when a control was hidden after the
        // count was taken.
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child == nullptr)
            return -1;
        const QList<QWidget*> shown = Shown();
        const auto found = std::find(shown.begin(), shown.end(), child->object());
        return found == shown.end() ? -1 : static_cast<int>(found - shown.begin());
    }

private:
    QList<QWidget*> Shown() const
    {
        QList<QWidget*> shown;
        for (QWidget* child : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow() && !child->isHidden())
                shown.push_back(child);
        // With heights 14 and 20 and middles at 30 and 35, the distance 5 is below 14 / 2 + 1 = 8,
        // so x decides. Equal places keep the order of creation.
        std::stable_sort(shown.begin(), shown.end(), [](const QWidget* a, const QWidget* b) {
            const QRect first = a->geometry();
            const QRect second = b->geometry();
            // Controls on one line (their middles within each other's height) go left to right.
            const bool sameLine =
                std::abs(first.center().y() - second.center().y()) < std::min(first.height(), second.height()) / 2 + 1;
            return sameLine ? first.x() < second.x() : first.y() < second.y();
        });
        return shown;
    }
};

QAccessibleInterface* MakeInterface(const QString& className, QObject* object)
{
    // Qt keeps the interfaces it is given and deletes them with their object.
    if (className == QLatin1String(CVUROzuzDlg::staticMetaObject.className()) && object != nullptr &&
        object->isWidgetType())
        return new ShownChildrenAccessible(static_cast<QWidget*>(object));
    // Null lets Qt go on to its other factories for this object.
    return nullptr;
}

}  // namespace

void InstallShownChildrenAccessible()
{
    // The static's initialiser runs once, so further calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    (void)installed;
}
