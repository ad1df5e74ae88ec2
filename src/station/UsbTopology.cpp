/*
 * Reads a unit's place on USB from sysfs and works out which units have to share one hub's
 * transaction translator. ReadUsbPath climbs from the unit's folder towards the root hub and
 * collects the hubs on the way. SharedTranslators groups such paths by hub, and
 * SharedTranslatorText words one group with the slowdown that SharedDataTimeFactor estimates.
 */
#include "station/UsbTopology.h"

#include "session/Format.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// None when the file is missing, empty or does not start with a number. A fraction is cut off: low
// speed's "1.5" becomes 1, which still counts as below 480.
std::optional<int> NumberIn(const fs::path& file)
{
    std::ifstream in(file);
    double value = 0;
    if (!(in >> value))
        return std::nullopt;
    return static_cast<int>(value);
}

// A hub: its device class is 09.
bool IsHub(const fs::path& folder)
{
    std::ifstream in(folder / "bDeviceClass");
    std::string text;
    return (in >> text) && text == "09";
}

}  // namespace

std::optional<UsbUnitPath> ReadUsbPath(const std::string& portFolder)
{
    const fs::path unit(portFolder);
    const std::optional<int> speed = NumberIn(unit / "speed");
    if (!speed)
        return std::nullopt;
    UsbUnitPath path{portFolder, *speed, {}};
    // The climb goes by the path's text alone, so portFolder must be the real device folder: from
    // ".../usb1/1-2/1-2.3" it visits 1-2 and stops at usb1. Through a link in a flat folder no hub
    // would be found.
    for (fs::path folder = unit.parent_path(); folder.has_relative_path() && IsHub(folder);
         folder = folder.parent_path()) {
        const std::string name = folder.filename().string();
        if (name.rfind("usb", 0) == 0)
            break;  // the root hub: no translator of its own to share
        UsbHub hub{name, NumberIn(folder / "speed").value_or(0), NumberIn(folder / "bDeviceProtocol").value_or(0) == 2};
        // The climb meets the nearest hub first; inserting at the front gives the order from the
        // host outwards.
        path.hubs.insert(path.hubs.begin(), hub);
    }
    return path;
}

std::vector<SharedTranslator> SharedTranslators(const std::vector<UsbUnitPath>& units)
{
    std::vector<SharedTranslator> translators;
    for (const UsbUnitPath& unit : units) {
        if (unit.speedMbps >= 480)
            continue;
        // Its translator is in the nearest high-speed hub above it.
        const auto hub =
            std::find_if(unit.hubs.rbegin(), unit.hubs.rend(), [](const UsbHub& h) { return h.speedMbps >= 480; });
        if (hub == unit.hubs.rend() || hub->multiTT)
            continue;  // on the root port (the host's own), or a translator of its own
        auto shared = std::find_if(translators.begin(), translators.end(),
                                   [&hub](const SharedTranslator& t) { return t.hub == hub->name; });
        // insert returns an iterator to the new group that holds even if the vector has moved its
        // elements; the older one would not.
        if (shared == translators.end())
            shared = translators.insert(translators.end(), SharedTranslator{hub->name, {}});
        shared->ports.push_back(unit.port);
    }
    // Groups of one go only now, since a hub's second unit may come anywhere in the list.
    std::erase_if(translators, [](const SharedTranslator& t) { return t.ports.size() < 2; });
    return translators;
}

// Two units want 1.2 MB/s of the 1 MB/s there is, so 1.2 times as long; three give 1.8. One alone
// would give 0.6 and is held at 1.0.
double SharedDataTimeFactor(std::size_t units)
{
    return std::max(1.0, static_cast<double>(units) * kUnitBytesPerSecond / kFullSpeedBulkBytesPerSecond);
}

std::string SharedTranslatorText(const SharedTranslator& shared)
{
    const std::size_t units = shared.ports.size();
    return Format("%zu full-speed units share the one transaction translator of the single-TT hub %s: while they "
                  "all move data, each gets 1/%zu of its 12 Mbit/s, and a unit's data takes up to %.1f x as long as "
                  "alone. A multi-TT hub (a translator per port) does not slow them.",
                  units, shared.hub.c_str(), units, SharedDataTimeFactor(units));
}
