#include "platform/windows/WindowsDeviceTree.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string_view>

namespace {

// A tree deeper or wider than any real one means the answers go round in circles.
constexpr std::size_t kMaxNodes = 4096;
constexpr std::size_t kMaxDepth = 32;
constexpr std::string_view kUsbPrefix = "USB\\";

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

// The serial number a USB device's instance ID ends with; Windows makes up an ID with '&' in it for
// a device without one.
std::string SerialOf(std::string_view instanceId)
{
    const std::size_t slash = instanceId.rfind('\\');
    const std::string_view last = slash == std::string_view::npos ? std::string_view() : instanceId.substr(slash + 1);
    return last.find('&') == std::string_view::npos ? std::string(last) : std::string();
}

std::string SubsystemOf(std::string_view instanceId)
{
    if (StartsWithIgnoreCase(instanceId, kUsbPrefix))
        return "usb";
    if (StartsWithIgnoreCase(instanceId, "USBSTOR\\") || StartsWithIgnoreCase(instanceId, "SCSI\\"))
        return "scsi";
    if (StartsWithIgnoreCase(instanceId, "STORAGE\\"))
        return "storage";
    return "other";
}

// The mount point of a volume interface path: the system wants a trailing backslash.
std::string MountPointOf(const std::string& interfacePath)
{
    if (interfacePath.find('\\', 4) == std::string::npos)
        return interfacePath + "\\";
    return interfacePath.back() == '\\' ? interfacePath : interfacePath + "\\";
}

class TreeBuilder {
public:
    explicit TreeBuilder(ConfigManagerApi& api) : m_api(api) {}

    DeviceTree Build()
    {
        std::vector<std::string> removable;
        if (!m_api.RemovableDevices(removable))
            return {};
        ReadDriveVolumes();
        for (const std::string& id : removable)
            if (StartsWithIgnoreCase(id, kUsbPrefix))
                m_roots.insert(Upper(id));
        for (const std::string& id : removable) {
            ConfigManagerApi::DevInst node = 0;
            if (!StartsWithIgnoreCase(id, kUsbPrefix) || m_seen.count(Upper(id)) != 0)
                continue;
            if (m_api.LocateDevNode(&node, id) != ConfigManagerApi::kSuccess || node == 0)
                continue;
            Walk(node, id, {}, 0);
        }
        return DeviceTree(std::move(m_nodes));
    }

private:
    static std::string Upper(std::string text)
    {
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }

    void ReadDriveVolumes()
    {
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            m_driveVolumes[static_cast<std::size_t>(letter - 'A')] = m_api.VolumeName(std::string(1, letter) + ":\\");
    }

    bool Full() const { return m_nodes.size() >= kMaxNodes; }

    void Walk(ConfigManagerApi::DevInst node, const std::string& id, const std::string& parentKey, std::size_t depth)
    {
        if (Full() || depth > kMaxDepth || !m_seen.insert(Upper(id)).second)
            return;
        m_walked.insert(node);
        DeviceNode entry;
        entry.key = id;
        entry.parentKey = parentKey;
        entry.instanceId = id;
        entry.name = id;
        entry.subsystem = SubsystemOf(id);
        entry.devType = depth == 0 ? "usb_device" : "";
        if (depth == 0) {
            entry.serial = SerialOf(id);
            entry.port = m_api.Location(node);
        }
        entry.friendlyName = m_api.FriendlyName(node);
        entry.description = m_api.Description(node);
        m_nodes.push_back(std::move(entry));

        AddDrives(id);
        WalkChildren(node, id, depth);
        for (const std::string& related : m_api.RemovalRelations(id)) {
            ConfigManagerApi::DevInst relatedNode = 0;
            if (related.empty() || m_seen.count(Upper(related)) != 0)
                continue;
            if (m_api.LocateDevNode(&relatedNode, related) == ConfigManagerApi::kSuccess && relatedNode != 0)
                Walk(relatedNode, related, id, depth + 1);
        }
    }

    // Children one by one, each answer checked before it is followed.
    void WalkChildren(ConfigManagerApi::DevInst node, const std::string& id, std::size_t depth)
    {
        ConfigManagerApi::DevInst child = 0;
        if (m_api.GetChild(&child, node) != ConfigManagerApi::kSuccess)
            return;
        while (child != 0 && child != node && m_walked.count(child) == 0 && !Full()) {
            std::string childId;
            if (m_api.GetDeviceId(child, childId) != ConfigManagerApi::kSuccess || childId.empty())
                return;
            // A USB device below another (behind a hub) is walked in its own turn.
            if (m_roots.count(Upper(childId)) == 0)
                Walk(child, childId, id, depth + 1);
            m_walked.insert(child);
            ConfigManagerApi::DevInst sibling = 0;
            if (m_api.GetSibling(&sibling, child) != ConfigManagerApi::kSuccess)
                return;
            child = sibling;
        }
    }

    // The drive letters of the node's volumes, each path's letters from A to Z. A path that is no
    // mount point ends the node's volumes.
    void AddDrives(const std::string& id)
    {
        for (const std::string& path : m_api.VolumeInterfaces(id)) {
            if (path.empty())
                break;
            const std::string volume = m_api.VolumeName(MountPointOf(path));
            if (volume.empty())
                break;
            for (std::size_t i = 0; i < m_driveVolumes.size(); ++i) {
                if (m_driveVolumes[i] != volume)
                    continue;
                DeviceNode drive;
                drive.devNode = std::string(1, static_cast<char>('A' + i)) + ":";
                drive.key = id + "\\" + drive.devNode;
                drive.parentKey = id;
                drive.instanceId = drive.key;
                drive.name = drive.devNode;
                drive.subsystem = DeviceNode::kDriveSubsystem;
                if (m_seen.insert(Upper(drive.key)).second && !Full())
                    m_nodes.push_back(std::move(drive));
            }
        }
    }

    ConfigManagerApi& m_api;
    std::vector<DeviceNode> m_nodes;
    std::set<std::string> m_seen;  // upper-case instance IDs and drive keys
    std::set<std::string> m_roots;  // the removable USB devices
    std::set<ConfigManagerApi::DevInst> m_walked;  // nodes whose children were asked for
    std::array<std::string, 26> m_driveVolumes;  // volume name of A: to Z:, empty for none
};

}  // namespace

DeviceTree BuildWindowsDeviceTree(ConfigManagerApi& api)
{
    return TreeBuilder(api).Build();
}
