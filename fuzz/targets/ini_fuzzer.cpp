// CIniFile on arbitrary file contents, and the device record read back through it. Checked on
// every input: what is stored is what the lines say, by an independent reading of the format
// ([section] headers with their outer brackets stripped, name=value split at the first '=', a line
// without '=' stored under an empty name without its first character, a carriage return before
// the line feed dropped, the reading ended by a line of 2048 characters or more, a later value
// replacing an earlier one); every stored value is found again by its section and name; and a
// device record written over whatever the file held reads back as vid 0416 and pid B190.

#include "config/IniFile.h"
#include "fuzz/support/Property.h"
#include "fuzz/support/ScratchFolder.h"
#include "platform/DeviceRecordFile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace {

using Section = std::vector<std::pair<std::string, std::string>>;
using Sections = std::vector<std::pair<std::string, Section>>;

void Store(Sections& sections, const std::string& key, const std::string& name, const std::string& value)
{
    auto section = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.first == key; });
    if (section == sections.end())
        section = sections.insert(sections.end(), {key, {}});
    auto entry =
        std::find_if(section->second.begin(), section->second.end(), [&](const auto& e) { return e.first == name; });
    if (entry == section->second.end())
        section->second.emplace_back(name, value);
    else
        entry->second = value;
}

Sections ExpectedSections(const std::string& content)
{
    Sections sections;
    std::string key;
    for (std::size_t at = 0; at < content.size();) {
        const std::size_t feed = content.find('\n', at);
        std::string line = content.substr(at, feed == std::string::npos ? std::string::npos : feed - at);
        at = feed == std::string::npos ? content.size() : feed + 1;
        if (feed != std::string::npos && !line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= CIniFile::kLineBufferSize)
            break;
        if (line.empty())
            continue;
        if (line.front() == '[' && line.back() == ']') {
            const std::size_t first = line.find_first_not_of('[');
            const std::size_t last = line.find_last_not_of(']');
            key = first == std::string::npos || last == std::string::npos || last < first
                      ? std::string()
                      : line.substr(first, last - first + 1);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            Store(sections, key, "", line.substr(1));
        else
            Store(sections, key, line.substr(0, equals), line.substr(equals + 1));
    }
    return sections;
}

Sections StoredSections(const CIniFile& ini)
{
    Require(ini.Keys().size() == ini.KeyNames().size(), "one section per section name");
    Sections sections;
    for (std::size_t i = 0; i < ini.KeyNames().size(); ++i) {
        const CIniFile::key& section = ini.Keys()[i];
        Require(section.m_values.size() == section.m_valueNames.size(), "one value per value name");
        Section values;
        for (std::size_t j = 0; j < section.m_values.size(); ++j)
            values.emplace_back(section.m_valueNames[j], section.m_values[j]);
        sections.emplace_back(ini.KeyNames()[i], std::move(values));
    }
    return sections;
}

void CheckContents(const std::string& content)
{
    CIniFile ini([](const std::string& text) { Require(false, "a readable file brings no message", text); });
    ini.SetIniPath(ScratchFolder::Get().Write("test.ini", content));
    Require(ini.ParseFile(), "a regular file is read");
    const Sections stored = StoredSections(ini);
    Require(stored == ExpectedSections(content), "what is stored is what the lines say");
    for (const auto& [key, values] : stored)
        for (const auto& [name, value] : values)
            Require(ini.LookupValue(key, name) == value, "every stored value is found by its section and name");
}

void CheckDeviceRecord(const std::string& content)
{
    const ScratchFolder& folder = ScratchFolder::Get();
    const std::string path = (folder.Path() / "Ferrocopy" / "device.ini").string();
    std::filesystem::create_directories(folder.Path() / "Ferrocopy");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    Require(WriteDeviceRecord(path, "0416", "B190"), "the device record is written over whatever the file held");
    std::ifstream file(path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Require(written == "vid=0416\npid=B190\n", "the device record holds its two lines", written);
    CIniFile ini;
    ini.SetIniPath(path);
    Require(ini.ParseFile() && ini.LookupValue("", "vid") == "0416" && ini.LookupValue("", "pid") == "B190",
            "the device record reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0 && data[0] == 'R') {
        CheckDeviceRecord(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
        return 0;
    }
    CheckContents(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
