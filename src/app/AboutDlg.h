#pragma once

#include <QDialog>

// The About box: the program's name and version line, its modification date and a notice.
class CAboutDlg final : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
