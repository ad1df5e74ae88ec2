// The user's actions that Qt delivers as events: keys and clicks the dialog handles before its
// controls do, the context menu, and dropped files. Each goes to the dialog logic.
#include "app/VUROzuzDlg.h"

#include "dialog/ControlIds.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

// Translates Qt events into calls on m_logic and keeps no state of its own. IsEnterKey accepts
// both the main Return key and the keypad's Enter, and checks the event type before the cast that
// depends on it; eventFilter uses it to take these keys away from the controls. A drop passes
// dragEnterEvent, then dropEvent, then OnFilesDropped, which hands over file-system paths and the
// cursor's height on the screen.
bool IsEnterKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

// Returning true ends the delivery of an event, so its control does not see it.
bool CVUROzuzDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && watched == m_controls.Find(ctl::kCodePath) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_logic->OnCodePathClicked();
        // The press is only reported, not consumed, so the edit can still place its caret.
        return QDialog::eventFilter(watched, event);
    }
    if (IsEnterKey(event)) {
        m_logic->OnEnterKey();
        // Consumed, so that Enter does not also press the dialog's default button.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CVUROzuzDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_logic->CommitEntryFields();
    QDialog::mousePressEvent(event);
}

void CVUROzuzDlg::focusInEvent(QFocusEvent* event)
{
    QDialog::focusInEvent(event);
    // Showing the dialog announces a focus it does not take; only the real one commits.
    if (hasFocus())
        m_logic->CommitEntryFields();
}

// The menu is built anew for each request, so its entries and their enabled states are those of
// the moment.
void CVUROzuzDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    for (const ContextMenuEntry& entry : m_logic->ContextMenu()) {
        // Copied because the action fires inside exec, when the loop's entry no longer exists.
        const int command = entry.command;
        QAction* action = menu.addAction(QString::fromStdString(entry.text), this,
                                         [this, command] { m_logic->OnContextCommand(command); });
        action->setEnabled(entry.enabled);
    }
    menu.exec(event->globalPos());
}

void CVUROzuzDlg::OnFilesDropped(const QStringList& paths, QPoint cursorOnScreen)
{
    std::vector<std::string> files;
    for (const QString& path : paths)
        files.push_back(QFile::encodeName(path).toStdString());
    m_logic->OnFilesDropped(files, cursorOnScreen.y());
}

// Qt sends no drop for a drag that was not accepted on entry.
void CVUROzuzDlg::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_logic->AcceptsDroppedFiles() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CVUROzuzDlg::dropEvent(QDropEvent* event)
{
    // Asked again, since the answer may have changed while the drag was under way.
    if (!m_logic->AcceptsDroppedFiles())
        return;
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    OnFilesDropped(paths, mapToGlobal(event->position().toPoint()));
}
