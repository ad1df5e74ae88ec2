/*
 * Both default paths are one file name added to the XDG state folder, and an empty folder gives an
 * empty path.
 */
#include "station/StationPaths.h"

#include "platform/linux/UserFolders.h"

namespace {

std::string StationFile(const char* name)
{
    const std::string state = XdgFolder("XDG_STATE_HOME", ".local/state");
    return state.empty() ? std::string() : state + "/vedarer-ovov/" + name;
}

}  // namespace

std::string DefaultStationStatePath()
{
    return StationFile("station.ini");
}

std::string DefaultStationLogPath()
{
    return StationFile("station.log");
}
