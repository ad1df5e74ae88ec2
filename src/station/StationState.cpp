/*
 * Turns the serial counter and the units in flight into INI text and back. Writing builds the
 * whole text in memory and only then puts it in place through a replacing file; reading walks the
 * sections CIniFile parsed and picks out the units by their name's prefix. Both directions share
 * the section names and the number format of SerialText and ParseSerialText, so a change to one
 * must be matched in the other. Nothing is kept between calls and nothing locks, so the callers
 * put their reads and writes in order.
 */
#include "station/StationState.h"

#include "config/IniFile.h"
#include "platform/ReplacingFile.h"
#include "platform/linux/UserFolders.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kSerialSection = "serial";
constexpr const char* kUnitPrefix = "unit ";
// Far below the INI reader's line limit, so that no value can end its reading early.
constexpr std::size_t kMaxValueLength = 1000;
constexpr std::size_t kMaxSerialDigits = 9;  // up to 100000000: "none left"

// A value as one line of the file: no line breaks, not too long.
std::string OneLine(const std::string& value)
{
    std::string line = value.substr(0, kMaxValueLength);
    // A line break would let the rest of a value pass for a line of its own: "a", a break and
    // "next=5" would set the counter, where "a?next=5" stays one value.
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = '?';
    return line;
}

bool FileExists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

std::string ValueOf(CIniFile& ini, int section, const std::string& name)
{
    // A missing value and an empty one look the same to the caller; where that matters, as for
    // "next", the caller asks IndexOfValue itself.
    const int index = ini.IndexOfValue(section, name);
    return index < 0 ? std::string()
                     : ini.Keys()[static_cast<std::size_t>(section)].m_values[static_cast<std::size_t>(index)];
}

UnitInFlight UnitOf(CIniFile& ini, int section, const std::string& serial)
{
    // Filled by position, so this order must follow UnitInFlight's members: all are strings, and a
    // swap would compile unnoticed.
    return UnitInFlight{serial,
                        ValueOf(ini, section, "offset"),
                        ValueOf(ini, section, "port"),
                        ValueOf(ini, section, "usb_serial"),
                        ValueOf(ini, section, "start"),
                        ValueOf(ini, section, "image"),
                        ValueOf(ini, section, "sha256")};
}

std::string StateText(const StationState& state)
{
    std::string text = std::string("[") + kSerialSection + "]\n";
    if (state.next)
        text += "next=" + SerialText(*state.next) + "\n";
    text += "offset=" + OneLine(state.offset) + "\n";
    for (const UnitInFlight& unit : state.inFlight) {
        text += "[" + std::string(kUnitPrefix) + OneLine(unit.serial) + "]\n";
        text += "offset=" + OneLine(unit.offset) + "\n";
        text += "port=" + OneLine(unit.port) + "\n";
        text += "usb_serial=" + OneLine(unit.usbSerial) + "\n";
        text += "start=" + OneLine(unit.start) + "\n";
        text += "image=" + OneLine(unit.image) + "\n";
        text += "sha256=" + OneLine(unit.sha256) + "\n";
    }
    return text;
}

}  // namespace

std::string SerialText(std::uint64_t number)
{
    char text[24];
    // 6700 gives "1A2C". Sixteen digits and the ending zero are the most a 64-bit number needs, so
    // the buffer cannot cut it.
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(number));
    return text;
}

std::optional<std::uint64_t> ParseSerialText(const std::string& text)
{
    std::string_view digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.remove_prefix(2);
    // Leading zeros count towards the limit. Nine hexadecimal digits are 36 bits, so the value
    // below cannot overflow.
    if (digits.empty() || digits.size() > kMaxSerialDigits)
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // from_chars stops at the first character that is no digit: "12G4" would pass as 12 without
    // the check that it reached the end. A bare "0x" fails here too, at its x.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

StationStateRead ReadStationState(const std::string& path)
{
    StationStateRead read;
    CIniFile ini([&read](const std::string& text) { read.error = text; });
    ini.SetIniPath(path);
    if (!ini.ParseFile()) {
        // The INI reader treats a path it cannot take (a long one) like a missing file: a file
        // that is there must never pass for none, or numbers would be handed out again.
        if (read.error.empty() && FileExists(path))
            read.error = "cannot be read";
        return read;
    }
    for (std::size_t i = 0; i < ini.KeyNames().size(); ++i) {
        const std::string& name = ini.KeyNames()[i];
        // Searching from position 0 tests only the start of the name. What follows the prefix is
        // the number: "unit 1A2B" gives "1A2B".
        if (name.rfind(kUnitPrefix, 0) == 0)
            read.state.inFlight.push_back(UnitOf(ini, static_cast<int>(i), name.substr(std::strlen(kUnitPrefix))));
    }
    const int serial = ini.IndexOfKey(kSerialSection);
    read.state.offset = ValueOf(ini, serial, "offset");
    if (ini.IndexOfValue(serial, "next") >= 0) {
        read.state.next = ParseSerialText(ValueOf(ini, serial, "next"));
        if (!read.state.next)
            read.error = "holds no usable next serial number";
    }
    return read;
}

int WriteStationState(const std::string& path, const StationState& state)
{
    // A file directly under the root has its slash at 0 and no folder to make; a bare name has no
    // slash at all.
    if (const std::size_t slash = path.rfind('/');
        slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        return errno;
    const std::string text = StateText(state);
    ReplacingFile file;
    if (const int error = file.Create(path))
        return error;
    // The order matters: the bytes are written before the file takes its place, and the folder is
    // flushed last. An errno of 0 becomes EIO, because returning 0 would report success.
    if (!file.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) ||
        !file.Commit(ReplacementMode(path)) || !SyncFolderOf(path))
        return errno != 0 ? errno : EIO;
    return 0;
}
