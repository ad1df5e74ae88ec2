/*
 * Builds a plain-text report on the system: kernel, distribution, modules, udev rule and USB
 * devices. Files are looked up below a given root folder, while uname and the group names come
 * from the running system. What cannot be read shows up as a blank or as a word such as "missing"
 * and does not stop the report.
 */
#include "platform/SystemFacts.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Compared as text with what sysfs holds, which is four lowercase hex digits; "B190" would not
// match.
constexpr const char* kTransmitterVendor = "0416";
constexpr const char* kTransmitterProduct = "b190";

// A file that is missing or cannot be read gives an empty string, which UsbDevices takes as "no
// such attribute".
std::string FirstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

bool Exists(const fs::path& path)
{
    // With an error code, exists() does not throw on a path it may not examine but answers false.
    std::error_code error;
    return fs::exists(path, error);
}

// The group and permission bits of a node, as `ls -l` shows them.
std::string Access(const fs::path& node)
{
    struct stat info {};
    if (::stat(node.c_str(), &info) != 0)
        return "missing";
    char bits[16];
    std::snprintf(bits, sizeof bits, "%03o", static_cast<unsigned>(info.st_mode & 0777));
    // Null when the group has no name; the number is shown instead.
    const group* owner = ::getgrgid(info.st_gid);
    return std::string("mode ") + bits + ", group " + (owner ? owner->gr_name : std::to_string(info.st_gid));
}

// The scsi_generic nodes below a USB device.
std::vector<std::string> GenericNodes(const fs::path& root, const fs::path& device)
{
    std::vector<std::string> nodes;
    std::error_code error;
    // Entries in sysfs are symbolic links. Resolving both ends to real paths turns "lies below
    // this device" into a prefix test.
    const fs::path mine = fs::canonical(device, error);
    for (const auto& entry : fs::directory_iterator(root / "sys/class/scsi_generic", error)) {
        const fs::path target = fs::canonical(entry.path(), error);
        // The slash matters: without it, device 1-1 would also claim the nodes of 1-10. rfind from
        // position 0 looks at the start only.
        if (!error && target.string().rfind(mine.string() + "/", 0) == 0)
            nodes.push_back(entry.path().filename().string());
    }
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

std::string UsbDevices(const fs::path& root)
{
    std::vector<std::string> lines;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root / "sys/bus/usb/devices", error)) {
        const fs::path& device = entry.path();
        const std::string vendor = FirstLine(device / "idVendor");
        const std::string product = FirstLine(device / "idProduct");
        if (vendor.empty() || product.empty())
            continue;  // an interface, not a device
        std::string line = "  " + device.filename().string();
        line += "  ";
        line += vendor;
        line += ":";
        line += product;
        line += "  ";
        line += FirstLine(device / "manufacturer");
        line += " / ";
        line += FirstLine(device / "product");
        line += ", ";
        line += FirstLine(device / "speed");
        line += " Mbit/s";
        if (vendor == kTransmitterVendor && product == kTransmitterProduct) {
            line += ", transmitter, serial " + FirstLine(device / "serial");
            for (const std::string& node : GenericNodes(root, device))
                line += "\n      /dev/" + node + ": " + Access(root / "dev" / node);
        }
        lines.push_back(line);
    }
    // Directory order is not fixed, so the lines are sorted, as text: 1-10 comes before 1-2. A
    // transmitter's node lines are part of its own string and move with it.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text.empty() ? "  none found\n" : text;
}

}  // namespace

std::string SystemFactsText(const std::string& rootText)
{
    const fs::path root(rootText);
    std::string text;
    utsname names{};
    if (::uname(&names) == 0)
        text += std::string("System: ") + names.sysname + " " + names.release + " " + names.version + " " +
                names.machine + "\n";
    text += "Distribution: " + FirstLine(root / "etc/debian_version") + "\n";
    text += "Kernel modules:";
    for (const char* module : {"usb_storage", "uas", "sg", "sd_mod"})
        text += std::string(" ") + module + (Exists(root / "sys/module" / module) ? " loaded" : " not loaded") + ",";
    // Each module leaves a comma behind it; the last comma becomes the line break.
    text.back() = '\n';
    std::string rule = "not installed";
    // The first folder with the rule wins. The path is reported from "/", without the root folder.
    for (const char* folder : {"etc/udev/rules.d", "lib/udev/rules.d", "usr/lib/udev/rules.d"}) {
        if (Exists(root / folder / "70-vedarer-ovov.rules")) {
            rule = std::string("/") + folder + "/70-vedarer-ovov.rules";
            break;
        }
    }
    text += "udev rule: " + rule + "\n";
    text += "USB devices (serial numbers of transmitters only):\n" + UsbDevices(root);
    return text;
}
