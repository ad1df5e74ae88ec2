#pragma once

#include "dialog/DialogView.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>

class QWidget;

// The dialog's modal conversations with the user: message boxes, OK/Cancel questions and file
// choosers. Everything runs on the user-interface thread.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    virtual void Message(QWidget* parent, const QString& title, const QString& text) = 0;
    // true for OK. The default button is OK unless the question asks for Cancel (a question whose
    // careless OK would do harm).
    using Default = DialogView::DefaultAnswer;
    virtual bool OkCancel(QWidget* parent, const QString& title, const QString& text, Default button) = 0;
    // Closes the open question as if Cancel was chosen; nothing when none is open.
    virtual void WithdrawQuestion() = 0;
    // The chosen path; empty when the user cancelled.
    virtual QString ChooseFile(QWidget* parent, const FileChoice& request) = 0;
};

// Qt's own message boxes and file dialogs.
class QtUserPrompts final : public UserPrompts {
public:
    void Message(QWidget* parent, const QString& title, const QString& text) override;
    bool OkCancel(QWidget* parent, const QString& title, const QString& text, Default button) override;
    void WithdrawQuestion() override;
    QString ChooseFile(QWidget* parent, const FileChoice& request) override;

private:
    QPointer<QMessageBox> m_question;
};
