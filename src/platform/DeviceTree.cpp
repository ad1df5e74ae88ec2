/*
 * Answers lookups over the flat list of nodes one scan produced: parent and child are linked by
 * key text alone, and each query walks the list. The pointers handed out lead into that list, so
 * they hold only while the tree lives unchanged. NaturalLess orders the children.
 */
#include "platform/DeviceTree.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

bool IsDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

unsigned ParseHex16(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole text must be consumed: 0416 gives 0x0416, while 0x0416 stops at the x and 10000
    // exceeds 16 bits, so both give 0.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > 0xFFFF)
        return 0;
    return value;
}

}  // namespace

DeviceTree::DeviceTree(std::vector<DeviceNode> nodes) : m_nodes(std::move(nodes)) {}

std::vector<const DeviceNode*> DeviceTree::UsbDevices() const
{
    std::vector<const DeviceNode*> devices;
    for (const DeviceNode& node : m_nodes)
        if (node.IsUsbDevice())
            devices.push_back(&node);
    return devices;
}

std::vector<const DeviceNode*> DeviceTree::ChildrenOf(const DeviceNode& node) const
{
    // A node with an empty key gets no children: it would otherwise match every node whose parent
    // was not scanned.
    std::vector<const DeviceNode*> children;
    for (const DeviceNode& candidate : m_nodes)
        if (candidate.parentKey == node.key && !node.key.empty())
            children.push_back(&candidate);
    std::stable_sort(children.begin(), children.end(),
                     [](const DeviceNode* a, const DeviceNode* b) { return NaturalLess(a->name, b->name); });
    return children;
}

const DeviceNode* DeviceTree::Find(std::string_view key) const
{
    const auto found =
        std::find_if(m_nodes.begin(), m_nodes.end(), [key](const DeviceNode& node) { return node.key == key; });
    return found == m_nodes.end() ? nullptr : &*found;
}

std::string UsbInstanceId(std::string_view idVendor, std::string_view idProduct, std::string_view serialOrName)
{
    // Both numbers fit four digits, so the prefix takes 22 characters and its zero; the serial is
    // appended outside the buffer, whatever its length.
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "USB\\VID_%04X&PID_%04X\\", ParseHex16(idVendor), ParseHex16(idProduct));
    return std::string(prefix) + std::string(serialOrName);
}

bool NaturalLess(std::string_view left, std::string_view right)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < left.size() && j < right.size()) {
        if (IsDigit(left[i]) && IsDigit(right[j])) {
            std::size_t endI = i;
            std::size_t endJ = j;
            while (endI < left.size() && IsDigit(left[endI]))
                ++endI;
            while (endJ < right.size() && IsDigit(right[endJ]))
                ++endJ;
            // Compare the digit runs by value: strip leading zeros, then length, then digits.
            std::string_view a = left.substr(i, endI - i);
            std::string_view b = right.substr(j, endJ - j);
            // For a run of zeros only, the search gives npos and min strips it whole, so 0 and 00
            // compare equal.
            a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
            b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
            // For sg2 against sg10, one digit is left against two, so sg2 comes first. No number
            // is built, so a long run cannot overflow.
            if (a.size() != b.size())
                return a.size() < b.size();
            if (a != b)
                return a < b;
            i = endI;
            j = endJ;
            continue;
        }
        if (left[i] != right[j])
            return left[i] < right[j];
        ++i;
        ++j;
    }
    // The side with less left comes first, 1-1 before 1-1.2. With nothing left on either, as for
    // sg01 and sg1, neither is less.
    return left.size() - i < right.size() - j;
}
