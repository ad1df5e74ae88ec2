#pragma once

#include <QString>

class QWidget;

// What a file chooser is asked for.
struct FileDialogRequest {
    bool save = false;
    QString title;
    QString nameFilters;    // separated by ";;"
    QString defaultSuffix;
    QString startIn;        // a folder or a file; empty: the chooser's own default
    QString presetName;     // the name the chooser starts with
    bool pathMustExist = false;
    bool confirmOverwrite = false;
};

// The dialog's modal conversations with the user: message boxes, OK/Cancel questions and file
// choosers. Everything runs on the user-interface thread.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    virtual void Message(QWidget* parent, const QString& title, const QString& text) = 0;
    // true for OK. The default button is OK unless the question asks for Cancel (a question whose
    // careless OK would do harm).
    enum class Default { Ok, Cancel };
    virtual bool OkCancel(QWidget* parent, const QString& title, const QString& text, Default button) = 0;
    // The chosen path; empty when the user cancelled.
    virtual QString ChooseFile(QWidget* parent, const FileDialogRequest& request) = 0;
};

// Qt's own message boxes and file dialogs.
class QtUserPrompts final : public UserPrompts {
public:
    void Message(QWidget* parent, const QString& title, const QString& text) override;
    bool OkCancel(QWidget* parent, const QString& title, const QString& text, Default button) override;
    QString ChooseFile(QWidget* parent, const FileDialogRequest& request) override;
};
