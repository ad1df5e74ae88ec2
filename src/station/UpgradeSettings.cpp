/*
 * Turns a station's settings into the state Execute works from, split between the session (paths,
 * names, code size) and the dialog's controls (texts, checks, mode). The code image is opened
 * before anything is set, so a failure returns with the session and controls as they were, apart
 * from the message shown. After that no step can fail, and the mode is selected last.
 */
#include "UpgradeSettings.h"

#include "ControlIds.h"
#include "RawFile.h"
#include "TargetSession.h"

#include <algorithm>
#include <climits>
#include <filesystem>

namespace {

std::string FileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// The image as the dialog's path field takes it: it must open, and its size is kept.
bool SelectImage(const std::string& path, TargetSession& session, ControlMap& controls)
{
    // Opening serves as the check and gives the length; OpenForReading returns zero on success and
    // otherwise the error that OpenErrorText words.
    RawFile file;
    if (const int error = file.OpenForReading(path)) {
        controls.MessageBox(path + ": " + OpenErrorText(error));
        return false;
    }
    session.SetCodeFile(path, FileNameOf(path));
    // The session keeps a 32-bit size, so a longer file is capped rather than wrapped to a
    // negative number: 3,000,000,000 bytes become 2,147,483,647.
    session.m_nCodeFileSize = static_cast<std::int32_t>(std::min<std::int64_t>(file.Length(), INT32_MAX));
    return true;
}

}  // namespace

bool ApplyUpgradeSettings(const UpgradeSettings& settings, const std::optional<SerialToBurn>& serial,
                          TargetSession& session, ControlMap& controls)
{
    const bool code = !settings.noCode;
    if (code && !SelectImage(settings.image, session, controls))
        return false;
    const std::string name = FileNameOf(settings.image);
    controls.SetText(ctl::kCodePath, settings.image);  // Execute wants a path even without the code image
    controls.SetChecked(ctl::kCodeSelected, code);
    // Without an identity text of its own, the unit is identified by the image's file name:
    // "./TX_Zarn_Can_V1010.bin" gives "TX_Zarn_Can_V1010.bin".
    controls.SetText(ctl::kIdText, settings.idText.value_or(name));
    controls.SetText(ctl::kCodeFileName, name);
    controls.SetChecked(ctl::kCheckId, !settings.noCheckId);
    if (settings.dataFile) {
        session.SetDataFile(*settings.dataFile, FileNameOf(*settings.dataFile));
        controls.SetText(ctl::kDataPath, *settings.dataFile);
        controls.SetText(ctl::kDataAddress, settings.dataAddress.value_or(""));
    }
    // Set either way, so a box left checked earlier is cleared when there is no data file; the
    // path and address then keep their old text.
    controls.SetChecked(ctl::kDataSelected, settings.dataFile.has_value());
    if (serial) {
        controls.SetText(ctl::kNumber, serial->number);
        controls.SetText(ctl::kNumberDisplay, serial->number);
        controls.SetText(ctl::kOffset, serial->offset);
    }
    controls.SetChecked(ctl::kSerialOption, serial.has_value());
    session.SetLoaderFile(settings.loader);
    controls.SelectMode(mode::kFlashUpgrade);
    return true;
}
