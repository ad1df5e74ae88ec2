// Choosing, dropping and refreshing the image files, and showing their name, date and size.
#include "dialog/DialogLogic.h"

#include "boot/TraceSink.h"
#include "dialog/ControlIds.h"
#include "dialog/DialogRefusalText.h"
#include "dialog/FileInfoText.h"
#include "ops/OperationInputs.h"
#include "platform/ImageFile.h"
#include "session/Format.h"
#include "session/TargetSession.h"

#include <cerrno>
#include <optional>

namespace {

constexpr auto kDefaultImage = "./TX_Zarn_Can_V1010.bin";
constexpr auto kUnknown = "Unknown";

// The chooser's filters; "*.*" means every file here, as it does where the texts come from.
constexpr auto kImageFilters = "Binary files(*.bin);;All files(*.*) (*)";
constexpr auto kDefaultExtension = "bin";
constexpr auto kOpenTitle = "Choose Open file...";
constexpr auto kSaveTitle = "Choose Save file...";
constexpr auto kDumpPreset = "Dump";

// What a file's labels show.
struct FileTexts {
    std::string sizeText;
    std::string dateText;
};

FileTexts TextsOf(const ImageFileFacts& facts, char decimalSeparator)
{
    return {FormatFileSize(static_cast<std::uint64_t>(facts.length), decimalSeparator), FormatFileDate(facts.modified)};
}

// The low 32 bits, as the size fields hold them.
std::int32_t SizeField(std::int64_t length)
{
    // Going through the unsigned type drops the upper half of the length: 4294967301 bytes (4 GiB
    // and 5) become 5, while lengths up to 2147483647 come through unchanged.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(length));
}

}  // namespace

std::string DialogLogic::CodePath() const
{
    return m_session->CopyPaths().codePath;
}

std::string DialogLogic::DataPath() const
{
    return m_session->CopyPaths().dataPath;
}

// Replaces the path alone and hands the session its present name again. The name catches up in
// ShowCodeFileInfo, which takes it from the path.
void DialogLogic::SetCodePath(std::string path)
{
    m_session->SetCodeFile(std::move(path), m_session->CopyPaths().codeName);
}

void DialogLogic::SetDefaultFiles()
{
    SetChecked(ctl::kCodeSelected, true);
    SetChecked(ctl::kDataSelected, false);
    SetChecked(ctl::kCheckId, true);

    SetText(ctl::kCodePathText, kDefaultImage);
    ShowCodePath(kDefaultImage);
    // Must come before ShowCodeFileInfo, which reads the path back from the session to store it
    // with the name. If the default image cannot be examined, that call empties the path again,
    // except in the dump mode.
    SetCodePath(kDefaultImage);
    ShowCodeFileInfo(kDefaultImage);

    SetText(ctl::kOffset, "0");
    SetText(ctl::kOffsetDisplay, "0");
    SetText(ctl::kNumber, "1");
    SetChecked(ctl::kSerialOption, false);
    // Called directly so that the option's controls are disabled to match the box just cleared.
    OnBnClickedSerialOption();

    ShowDumpLength(ModeSelection() == mode::kFlashDump);
}

void DialogLogic::ShowCodePath(const std::string& path)
{
    SetText(ctl::kCodePath, path);
}

void DialogLogic::ShowDataPath(const std::string& path)
{
    SetText(ctl::kDataPath, path);
}

// Expects `path` to be the session's code path already: the name is taken from the argument but
// stored beside CodePath(), so a different argument would pair one file's name with another's
// path.
void DialogLogic::ShowCodeFileInfo(const std::string& path)
{
    if (path.empty() || ExamineImageFile(path).error != 0) {
        ClearCodeFileInfo();
        return;
    }
    const std::string name = FileNamePart(path);
    m_session->SetCodeFile(CodePath(), name);
    m_view.SetToolTip(ctl::kCodePathText, path);
    m_view.SetToolTip(ctl::kCodePath, path);

    // Examined a second time for the facts shown below; the file may have gone since the first
    // look, so the error is tested again.
    const ImageFileFacts facts = ExamineImageFile(path);
    if (facts.error != 0) {
        ClearCodeFileInfo();
        return;
    }
    const FileTexts texts = TextsOf(facts, m_decimalSeparator);
    TargetSession& session = *m_session;
    // The labels are rewritten only when something differs from what was shown last. The size
    // label itself is compared too, because OnEnUpdatePath blanks it and ClearCodeFileInfo sets it
    // to "Unknown" without touching the remembered values: when the same unchanged file is shown
    // again, that label alone reveals that the texts must be restored. A changed decimal separator
    // is noticed the same way.
    if (Text(ctl::kCodeFileSize) != texts.sizeText || session.m_strShownCodeDate != texts.dateText ||
        session.m_strShownCodeName != name || static_cast<std::int64_t>(session.m_nShownCodeSize) != facts.length) {
        SetText(ctl::kCodeFileName, name);
        SetText(ctl::kIdText, name);
        SetText(ctl::kCodeFileDate, texts.dateText);
        SetText(ctl::kCodeFileSize, texts.sizeText);
    }
    session.m_strShownCodeName = name;
    session.m_nShownCodeSize = SizeField(facts.length);
    // Gives the session its size back after OnEnUpdatePath or ClearCodeFileInfo has set it to 0.
    session.m_nCodeFileSize = session.m_nShownCodeSize;
    session.m_strShownCodeDate = texts.dateText;
}

void DialogLogic::ClearCodeFileInfo()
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

void DialogLogic::ShowDataFileInfo(const std::string& path)
{
    // An empty path counts as a file not found, without being examined.
    const ImageFileFacts facts = path.empty() ? ImageFileFacts{ENOENT} : ExamineImageFile(path);
    if (facts.error != 0) {
        ClearDataFileInfo();
        return;
    }
    m_view.SetToolTip(ctl::kDataPath, path);
    const FileTexts texts = TextsOf(facts, m_decimalSeparator);
    TargetSession& session = *m_session;
    // The name comes from the session, not from `path`, so SetDataFile has to run before this
    // method.
    const std::string name = session.CopyPaths().dataName;
    if (Text(ctl::kDataFileSize) != texts.sizeText || session.m_strShownDataDate != texts.dateText ||
        session.m_strShownDataName != name || static_cast<std::int64_t>(session.m_nShownDataSize) != facts.length) {
        SetText(ctl::kDataFileName, name);
        SetText(ctl::kDataFileDate, texts.dateText);
        SetText(ctl::kDataFileSize, texts.sizeText);
    }
    session.m_strShownDataName = name;
    session.m_nShownDataSize = SizeField(facts.length);
    session.m_strShownDataDate = texts.dateText;
}

void DialogLogic::ClearDataFileInfo()
{
    if (ModeSelection() == mode::kFlashDump)
        return;
    // The name and the path edit keep their texts.
    m_session->SetDataFile("", m_session->CopyPaths().dataName);
    for (const int id : {ctl::kDataFileName, ctl::kDataFileDate, ctl::kDataFileSize})
        SetText(id, kUnknown);
}

// The callers take an empty result as nothing chosen and then leave the present file as it is.
std::string DialogLogic::ChooseImage(bool save, const std::string& startIn)
{
    FileChoice choice;
    choice.save = save;
    choice.title = save ? kSaveTitle : kOpenTitle;
    choice.nameFilters = kImageFilters;
    choice.defaultSuffix = kDefaultExtension;
    choice.startIn = startIn;
    // Only a dump writes to the chosen file, so only here is a name suggested and an overwrite
    // confirmed.
    if (save) {
        choice.presetName = kDumpPreset;
        choice.confirmOverwrite = true;
    }
    return m_view.ChooseFile(choice);
}

void DialogLogic::StoreCodeFile(const std::string& chosen)
{
    m_session->SetCodeFile(chosen, FileNamePart(chosen));
    DoDataExchange(false);
}

void DialogLogic::OnBnClickedCode()
{
    // This local does not hide the namespace in mode::kSramDownload: a name before `::` is looked
    // up among namespaces and types, not variables.
    const int mode = ModeSelection();
    if (mode == mode::kSramDownload) {
        const std::string chosen = ChooseImage(false, {});
        if (chosen.empty())
            return;
        StoreCodeFile(chosen);
        CheckSramImageAndShow();
        return;
    }
    if (mode == mode::kFlashUpgrade) {
        const std::string chosen = ChooseImage(false, CodePath());
        if (chosen.empty())
            return;
        StoreCodeFile(chosen);
    } else {
        // The dump, and any selection other than the first two modes, asks for a file to save to,
        // starting from the program's own path instead of the present image.
        const std::string chosen = ChooseImage(true, m_session->m_szModulePath);
        if (chosen.empty())
            return;
        m_trace.Write("a\n");
        m_trace.Write("b\n");
        StoreCodeFile(chosen);
    }
    ShowCodePath(CodePath());
    // A dump target that does not exist yet passes through here unharmed, since ClearCodeFileInfo
    // returns at once in the dump mode and the path just stored stays.
    ShowCodeFileInfo(CodePath());
}

void DialogLogic::CheckSramImageAndShow()
{
    const std::string path = CodePath();
    const ImageFileFacts facts = ExamineImageFile(path);
    if (facts.error != 0) {
        MessageBox(OpenFailureText(facts.error));
        return;
    }
    // Told at once, by the rule the download itself is checked by before it sends anything.
    if (const std::optional<PlanRefusal> refusal = CheckSramImage(path);
        refusal && refusal->kind == RefusalKind::SramImageTooLarge) {
        MessageBox(DialogRefusalText(*refusal));
        return;
    }
    // Reached with any other refusal as well; only an image that is too large is told at this
    // point.
    ShowCodePath(path);
    ShowCodeFileInfo(path);
}

void DialogLogic::OnBnClickedData()
{
    if (ModeSelection() != mode::kFlashUpgrade)
        return;
    FileChoice choice;
    choice.title = kOpenTitle;
    choice.nameFilters = kImageFilters;
    choice.defaultSuffix = kDefaultExtension;
    // The chooser starts from the code image's path, not from that of the previous data image.
    choice.startIn = CodePath();
    choice.pathMustExist = true;
    const std::string chosen = m_view.ChooseFile(choice);
    if (chosen.empty())
        return;
    // Stored first, because the two Show calls below read the path and the name back from the
    // session.
    m_session->SetDataFile(chosen, FileNamePart(chosen));
    DoDataExchange(false);
    ShowDataPath(DataPath());
    ShowDataFileInfo(DataPath());
}

void DialogLogic::OnFilesDropped(const std::vector<std::string>& paths, int cursorY)
{
    // Done ahead of the test, so the exchange takes place even when the drop is then ignored.
    DoDataExchange(true);
    if (paths.empty() || !m_bAcceptFiles)
        return;
    // Of several files dropped together only the first is used.
    const std::string& path = paths.front();
    m_trace.Write(Format("POS_Y=%d\n", cursorY));
    // Taken wherever it lands, in every mode: the data image has a button of its own.
    SetCodePath(path);
    ShowCodePath(path);
    // Also brings the session's name in line with the dropped path. A file that cannot be examined
    // has its path emptied again here, except in the dump mode.
    ShowCodeFileInfo(path);
}
