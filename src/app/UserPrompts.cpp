/*
 * Runs the modal boxes and file choosers with Qt's widgets. Each call builds its box on the stack
 * and blocks in a nested event loop until the user answers. Timers and queued calls still run
 * meanwhile, which is how WithdrawQuestion can reach a question that OkCancel is waiting on.
 */
#include "app/UserPrompts.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

QMessageBox::Icon IconFor(const QString& title)
{
    return DialogView::IsWarning(title.toStdString()) ? QMessageBox::Warning : QMessageBox::NoIcon;
}

}  // namespace

void QtUserPrompts::Message(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(IconFor(title), title, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool QtUserPrompts::OkCancel(QWidget* parent, const QString& title, const QString& text, Default button)
{
    QMessageBox box(IconFor(title), title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(button == Default::Cancel ? QMessageBox::Cancel : QMessageBox::Ok);
    // Set just for the time of exec, so that a later WithdrawQuestion finds no box.
    m_question = &box;
    const bool ok = box.exec() == QMessageBox::Ok;
    m_question = nullptr;
    return ok;
}

void QtUserPrompts::WithdrawQuestion()
{
    // Clicking the button ends exec with Cancel, and the waiting OkCancel then returns false.
    if (m_question != nullptr)
        m_question->button(QMessageBox::Cancel)->click();
}

QString QtUserPrompts::ChooseFile(QWidget* parent, const FileChoice& request)
{
    QFileDialog chooser(parent, QString::fromStdString(request.title));
    chooser.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A name that does not exist yet is taken as well: the dialog reports it when it examines the file.
    chooser.setFileMode(QFileDialog::AnyFile);
    chooser.setNameFilters(QString::fromStdString(request.nameFilters).split(QStringLiteral(";;")));
    chooser.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    chooser.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (!request.startIn.empty()) {
        const QFileInfo start(QFile::decodeName(request.startIn.c_str()));
        // startIn may name a folder or a file; for a file the chooser opens in the folder holding
        // it.
        chooser.setDirectory(start.isDir() ? start.absoluteFilePath() : start.absolutePath());
    }
    if (!request.presetName.empty())
        chooser.selectFile(QString::fromStdString(request.presetName));
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return {};
    const QString chosen = chooser.selectedFiles().constFirst();
    // A name in a folder that does not exist is answered like a cancelled choice.
    if (request.pathMustExist && !QFileInfo(chosen).absoluteDir().exists())
        return {};
    return chosen;
}
