/*
 * Copies the dialog's fields into plain request values, so that the check and the run work on a
 * snapshot and not on the controls. Apart from the dump size, texts are passed on unparsed.
 * Upgrade and dump paths come from the session; for the image and the data file, the field only
 * decides whether the path counts.
 */
#include "dialog/FieldRequests.h"

#include "dialog/ControlIds.h"
#include "dialog/ControlMap.h"
#include "ops/FlashDump.h"
#include "session/TargetSession.h"

UpgradeRequest ReadUpgradeRequest(ControlMap& controls, const FilePaths& paths)
{
    UpgradeRequest request;
    // An emptied path field means no file, whatever the session still remembers.
    request.image = controls.Text(ctl::kCodePath).empty() ? std::string() : paths.codePath;
    request.programCode = controls.IsChecked(ctl::kCodeSelected);
    request.loader = paths.loaderPath;
    // Without the tick, the data file and address keep their defaults, even if the fields still
    // hold text.
    if (controls.IsChecked(ctl::kDataSelected)) {
        request.dataFile = controls.Text(ctl::kDataPath).empty() ? std::string() : paths.dataPath;
        request.dataAddress = controls.Text(ctl::kDataAddress);
    }
    if (controls.IsChecked(ctl::kSerialOption))
        request.serial = UpgradeRequest::Serial{controls.Text(ctl::kNumber), controls.Text(ctl::kOffset)};
    request.checkId = controls.IsChecked(ctl::kCheckId);
    request.idText = controls.Text(ctl::kIdText);
    return request;
}

DumpRequest ReadDumpRequest(ControlMap& controls, const FilePaths& paths)
{
    const std::string sizeText = controls.Text(ctl::kDumpLength);
    // The size starts out empty and is filled only if the text parses; the raw text goes along
    // either way.
    DumpRequest request{paths.codePath, std::nullopt, sizeText, true};
    if (const std::optional<std::int32_t> size = ParseDumpSize(sizeText))
        request.size = *size;
    return request;
}

WriteIdPlan ReadWriteIdPlan(ControlMap& controls)
{
    return WriteIdPlan{controls.IsChecked(ctl::kCheckId), controls.Text(ctl::kCodeFileName),
                       controls.Text(ctl::kIdText)};
}
