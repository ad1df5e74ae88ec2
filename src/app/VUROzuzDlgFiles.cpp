// Choosing the image files and showing their name, date and size.
#include "VUROzuzDlg.h"

#include "ControlIds.h"
#include "FileInfoText.h"
#include "Format.h"
#include "ReadableFile.h"
#include "TargetSession.h"
#include "TraceSink.h"
#include "UserPrompts.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

#include <cerrno>

namespace {

// Keeps the session's image paths, the path edits and the name, date and size labels in step. A
// chosen or dropped path is converted to file-system bytes, stored in the session and then shown
// by ShowCodeFileInfo or ShowDataFileInfo, which open the file and rewrite the labels only if
// something differs from what was last shown. Storing has to come before showing, because both of
// these read back from the session. An unreadable file resets its labels and its stored path,
// except in dump mode.
constexpr auto kDefaultImage = "./TX_Zarn_Can_V1010.bin";
constexpr auto kUnknown = "Unknown";
constexpr std::int64_t kLargestSramImage = 32768;

// The chooser's filters; "*.*" means every file here, as it does where the texts come from.
constexpr auto kImageFilters = "Binary files(*.bin);;All files(*.*) (*)";
constexpr auto kDefaultExtension = "bin";
constexpr auto kOpenTitle = "Choose Open file...";
constexpr auto kSaveTitle = "Choose Save file...";
constexpr auto kDumpPreset = "Dump";

// Gives the bytes that the system's file calls take; QFile::decodeName is the way back for
// tooltips and choosers.
std::string PathOf(const QString& chosen)
{
    return QFile::encodeName(chosen).toStdString();
}

// What a file's labels show, and whether they must be written again.
struct FileFacts {
    std::string sizeText;
    std::string dateText;
    std::int64_t length = 0;
};

// Asks the open descriptor and not the path, so the facts belong to the file that was opened even
// if the path has since been given to another. On failure the facts are left untouched.
bool ReadFacts(const FileDescriptor& file, FileFacts& facts, char decimalSeparator)
{
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0)
        return false;
    facts.length = status.st_size;
    facts.sizeText = FormatFileSize(static_cast<std::uint64_t>(status.st_size), decimalSeparator);
    facts.dateText = FormatFileDate(status.st_mtime);
    return true;
}

}  // namespace

std::string CVUROzuzDlg::CodePath() const
{
    return m_session->CopyPaths().codePath;
}

std::string CVUROzuzDlg::DataPath() const
{
    return m_session->CopyPaths().dataPath;
}

// Replaces the path alone; the name stays the old one until ShowCodeFileInfo has opened the file
// and stored the new name.
void CVUROzuzDlg::SetCodePath(std::string path)
{
    m_session->SetCodeFile(std::move(path), m_session->CopyPaths().codeName);
}

// Sets the starting state in an order that matters: the default path is stored before its facts
// are shown, and the option's box is cleared before OnBnClickedSerialOption reads it. If the
// default image cannot be opened, ShowCodeFileInfo empties the path again, unless the dump mode is
// selected.
void CVUROzuzDlg::SetDefaultFiles()
{
    // Later the starting point of the chooser for a dump.
    m_session->m_szModulePath = PathOf(QCoreApplication::applicationFilePath());
    SetChecked(ctl::kCodeSelected, true);
    SetChecked(ctl::kDataSelected, false);
    SetChecked(ctl::kCheckId, true);

    SetText(ctl::kCodePathText, kDefaultImage);
    ShowCodePath(kDefaultImage);
    SetCodePath(kDefaultImage);
    ShowCodeFileInfo(kDefaultImage);

    SetText(ctl::kOffset, "0");
    SetText(ctl::kOffsetDisplay, "0");
    SetText(ctl::kNumber, "1");
    SetChecked(ctl::kSerialOption, false);
    OnBnClickedSerialOption();

    ShowDumpLength(ModeSelection() == mode::kFlashDump);
}

void CVUROzuzDlg::ShowCodePath(std::string path)
{
    SetText(ctl::kCodePath, path);
}

void CVUROzuzDlg::ShowDataPath(std::string path)
{
    SetText(ctl::kDataPath, path);
}

// Expects the session to hold the path already: the argument is used to open the file and to
// derive the name, while the stored path is written back unchanged.
void CVUROzuzDlg::ShowCodeFileInfo(std::string path)
{
    // An empty path is not tried at all; the descriptor that was never opened takes the same way
    // as a failed open.
    FileDescriptor file = path.empty() ? FileDescriptor() : OpenReadable(path);
    if (!file.IsOpen()) {
        ClearCodeFileInfo();
        return;
    }
    const std::string name = FileNamePart(path);
    m_session->SetCodeFile(CodePath(), name);
    const QString tip = QFile::decodeName(path.c_str());
    m_controls.Find(ctl::kCodePathText)->setToolTip(tip);
    m_controls.Find(ctl::kCodePath)->setToolTip(tip);

    FileFacts facts;
    if (!ReadFacts(file, facts, m_decimalSeparator)) {
        ClearCodeFileInfo();
        return;
    }
    TargetSession& session = *m_session;
    // Repeated calls for an unchanged file leave the labels alone. The size is compared with the
    // label itself, so after "Unknown" or an emptied label the texts are written again even if the
    // file is the same as before.
    if (Text(ctl::kCodeFileSize) != facts.sizeText || session.m_strShownCodeDate != facts.dateText ||
        session.m_strShownCodeName != name || static_cast<std::int64_t>(session.m_nShownCodeSize) != facts.length) {
        SetText(ctl::kCodeFileName, name);
        SetText(ctl::kIdText, name);
        SetText(ctl::kCodeFileDate, facts.dateText);
        SetText(ctl::kCodeFileSize, facts.sizeText);
    }
    session.m_strShownCodeName = name;
    // The low 32 bits, as the size fields hold them.
    session.m_nShownCodeSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(facts.length));
    session.m_nCodeFileSize = session.m_nShownCodeSize;
    session.m_strShownCodeDate = facts.dateText;
}

// Forgets the path and the size, but the session's name stays, as SetCodePath passes it on. The
// remembered facts stay too; the "Unknown" in the size label is what makes the next readable file
// write its labels.
void CVUROzuzDlg::ClearCodeFileInfo()
{
    // A dump target may not exist yet: the dump mode forgets nothing.
    if (ModeSelection() == mode::kFlashDump)
        return;
    SetCodePath("");
    m_session->m_nCodeFileSize = 0;
    SetText(ctl::kCodePathText, "");
    SetText(ctl::kCodePath, "");
    for (const int id : {ctl::kCodeFileName, ctl::kCodeFileDate, ctl::kCodeFileSize})
        SetText(id, kUnknown);
}

// Takes the name from the session and not from the argument, so SetDataFile must have run first.
// Failing to open the file and failing to read its facts both end in ClearDataFileInfo.
void CVUROzuzDlg::ShowDataFileInfo(std::string path)
{
    FileDescriptor file = path.empty() ? FileDescriptor() : OpenReadable(path);
    FileFacts facts;
    bool readable = file.IsOpen();
    if (readable) {
        m_controls.Find(ctl::kDataPath)->setToolTip(QFile::decodeName(path.c_str()));
        readable = ReadFacts(file, facts, m_decimalSeparator);
    }
    if (!readable) {
        ClearDataFileInfo();
        return;
    }
    TargetSession& session = *m_session;
    const std::string name = session.CopyPaths().dataName;
    if (Text(ctl::kDataFileSize) != facts.sizeText || session.m_strShownDataDate != facts.dateText ||
        session.m_strShownDataName != name || static_cast<std::int64_t>(session.m_nShownDataSize) != facts.length) {
        SetText(ctl::kDataFileName, name);
        SetText(ctl::kDataFileDate, facts.dateText);
        SetText(ctl::kDataFileSize, facts.sizeText);
    }
    session.m_strShownDataName = name;
    session.m_nShownDataSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(facts.length));
    session.m_strShownDataDate = facts.dateText;
}

// Drops the stored path and marks the labels unknown, but does nothing in dump mode, like its
// counterpart for the code image.
void CVUROzuzDlg::ClearDataFileInfo()
{
    if (ModeSelection() == mode::kFlashDump)
        return;
    // The name and the path edit keep their texts.
    m_session->SetDataFile("", m_session->CopyPaths().dataName);
    for (const int id : {ctl::kDataFileName, ctl::kDataFileDate, ctl::kDataFileSize})
        SetText(id, kUnknown);
}

// The callers take an empty result as nothing chosen and return without changing anything.
QString CVUROzuzDlg::ChooseImage(bool save, const QString& startIn)
{
    FileDialogRequest request;
    request.save = save;
    request.title = QString::fromLatin1(save ? kSaveTitle : kOpenTitle);
    request.nameFilters = QString::fromLatin1(kImageFilters);
    request.defaultSuffix = QString::fromLatin1(kDefaultExtension);
    request.startIn = startIn;
    // Only saving can replace an existing file, so only then is a confirmation requested, along
    // with a suggested name.
    if (save) {
        request.presetName = QString::fromLatin1(kDumpPreset);
        request.confirmOverwrite = true;
    }
    return m_prompts.ChooseFile(this, request);
}

// Replaces path and name together, so the two match even before the file has been opened.
void CVUROzuzDlg::StoreCodeFile(const QString& chosen)
{
    const std::string path = PathOf(chosen);
    m_session->SetCodeFile(path, FileNamePart(path));
    DoDataExchange(false);
}

// The mode decides what is asked for: an existing image for SRAM download, which must also pass
// the size check; an existing image for flash upgrade, starting from the current one; in any other
// mode, the target file of a dump.
void CVUROzuzDlg::OnBnClickedCode()
{
    const int mode = ModeSelection();
    // The local variable does not hide the namespace of the same name, because a name in front of
    // "::" is not looked up among variables.
    if (mode == mode::kSramDownload) {
        const QString chosen = ChooseImage(false, {});
        if (chosen.isEmpty())
            return;
        StoreCodeFile(chosen);
        CheckSramImageAndShow();
        return;
    }
    if (mode == mode::kFlashUpgrade) {
        const QString chosen = ChooseImage(false, QFile::decodeName(CodePath().c_str()));
        if (chosen.isEmpty())
            return;
        StoreCodeFile(chosen);
    } else {
        const QString chosen = ChooseImage(true, QFile::decodeName(m_session->m_szModulePath.c_str()));
        if (chosen.isEmpty())
            return;
        m_trace.Write("a\n");
        m_trace.Write("b\n");
        StoreCodeFile(chosen);
    }
    ShowCodePath(CodePath());
    // A dump target that does not exist yet cannot be opened here; ClearCodeFileInfo then returns
    // early and the chosen path survives.
    ShowCodeFileInfo(CodePath());
}

// Works on the path StoreCodeFile has just put into the session. Each failed check ends with a
// message, before this method writes to the path edit or the file labels.
void CVUROzuzDlg::CheckSramImageAndShow()
{
    const std::string path = CodePath();
    const FileDescriptor file = OpenReadable(path);
    if (!file.IsOpen()) {
        MessageBox(OpenFailureText(errno));
        return;
    }
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) {
        MessageBox(OpenFailureText(errno));
        return;
    }
    // Exactly 32768 bytes still pass; 32769 are refused.
    if (status.st_size > kLargestSramImage) {
        MessageBox("File Size is larger than 32K!!!");
        return;
    }
    ShowCodePath(path);
    ShowCodeFileInfo(path);
}

// The data image is chosen in flash upgrade mode only; in other modes the click does nothing.
void CVUROzuzDlg::OnBnClickedData()
{
    if (ModeSelection() != mode::kFlashUpgrade)
        return;
    FileDialogRequest request;
    request.title = QString::fromLatin1(kOpenTitle);
    request.nameFilters = QString::fromLatin1(kImageFilters);
    request.defaultSuffix = QString::fromLatin1(kDefaultExtension);
    // Starts from the code image's path, not from that of the previous data image.
    request.startIn = QFile::decodeName(CodePath().c_str());
    request.pathMustExist = true;
    const QString chosen = m_prompts.ChooseFile(this, request);
    if (chosen.isEmpty())
        return;
    const std::string path = PathOf(chosen);
    // Stored first, since the two calls that show the file fetch the path, and ShowDataFileInfo
    // the name, from the session.
    m_session->SetDataFile(path, FileNamePart(path));
    DoDataExchange(false);
    ShowDataPath(DataPath());
    ShowDataFileInfo(DataPath());
}

void CVUROzuzDlg::OnFilesDropped(const QStringList& paths, QPoint cursorOnScreen)
{
    DoDataExchange(true);
    if (paths.isEmpty())
        return;
    // Only the first of several dropped files is used; the others are ignored.
    const std::string path = PathOf(paths.constFirst());
    m_trace.Write(Format("POS_Y=%d\n", cursorOnScreen.y()));
    // Taken wherever it lands, in every mode: the data image has a button of its own.
    SetCodePath(path);
    ShowCodePath(path);
    ShowCodeFileInfo(path);
}

// Accepts on the mere presence of URLs; whether they name local files is sorted out in dropEvent.
void CVUROzuzDlg::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_bAcceptFiles && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CVUROzuzDlg::dropEvent(QDropEvent* event)
{
    if (!m_bAcceptFiles)
        return;
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // The event's position is relative to the dialog: with the dialog's origin at y = 200 on the
    // screen, a drop at y = 30 is passed on as 230.
    OnFilesDropped(paths, mapToGlobal(event->position().toPoint()));
}
