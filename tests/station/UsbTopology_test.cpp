// Which units share a transaction translator, from a sysfs tree written by the test.
#include "station/UsbTopology.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// A device folder as sysfs has it: speed, class, protocol.
fs::path Device(const fs::path& folder, int speed, const char* deviceClass, const char* protocol = "00")
{
    fs::create_directories(folder);
    std::ofstream(folder / "speed") << speed << "\n";
    std::ofstream(folder / "bDeviceClass") << deviceClass << "\n";
    std::ofstream(folder / "bDeviceProtocol") << protocol << "\n";
    return folder;
}

// A root hub with a single-TT hub (1-1, seven full-speed units), a multi-TT hub (1-2, four
// full-speed units), a high-speed unit on the single-TT hub and a full-speed unit on a root port.
TEST(UsbTopology, FullSpeedUnitsOnASingleTTHubShareItsTranslator)
{
    TempFolder folder;
    const fs::path root = Device(folder.Path() / "usb1", 480, "09", "01");
    const fs::path single = Device(root / "1-1", 480, "09", "01");
    const fs::path multi = Device(root / "1-2", 480, "09", "02");
    std::vector<UsbUnitPath> units;
    for (int port = 1; port <= 7; ++port)
        units.push_back(*ReadUsbPath(Device(single / ("1-1." + std::to_string(port)), 12, "00").string()));
    for (int port = 1; port <= 4; ++port)
        units.push_back(*ReadUsbPath(Device(multi / ("1-2." + std::to_string(port)), 12, "00").string()));
    units.push_back(*ReadUsbPath(Device(single / "1-1.8", 480, "00").string()));
    units.push_back(*ReadUsbPath(Device(root / "1-3", 12, "00").string()));
    EXPECT_FALSE(ReadUsbPath((folder.Path() / "nothing").string()));

    ASSERT_EQ(units[0].hubs.size(), 1u);
    EXPECT_EQ(units[0].hubs[0].name, "1-1");
    EXPECT_FALSE(units[0].hubs[0].multiTT);
    EXPECT_TRUE(units[7].hubs[0].multiTT);
    EXPECT_TRUE(units.back().hubs.empty()) << "the root hub is left out";

    const std::vector<SharedTranslator> shared = SharedTranslators(units);
    ASSERT_EQ(shared.size(), 1u) << "the multi-TT hub, the high-speed unit and the root port share nothing";
    EXPECT_EQ(shared[0].hub, "1-1");
    EXPECT_EQ(shared[0].ports.size(), 7u);
    EXPECT_EQ(SharedTranslatorText(shared[0]),
              "7 full-speed units share the one transaction translator of the single-TT hub 1-1: while they all move "
              "data, each gets 1/7 of its 12 Mbit/s, and a unit's data takes up to 4.2 x as long as alone. A "
              "multi-TT hub (a translator per port) does not slow them.");
}

}  // namespace
