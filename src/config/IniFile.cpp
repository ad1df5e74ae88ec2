/*
 * Turns an ini text file into parallel lists of sections and values and answers look-ups from
 * them. ParseFile checks the path, opens the file and passes each line from ReadLine to StoreLine,
 * which either changes the current section or hands a name and value to StoreValue. The current
 * section lives only in ParseFile's loop, so lines before the first header go to a section with an
 * empty name. Nothing empties the lists: parsing again, or calling StoreValue directly, adds to or
 * overwrites what is there.
 */
#include "config/IniFile.h"

#include <memory>
#include <utility>

#include <sys/stat.h>

namespace {

// Closes the file on every way out of ParseFile. unique_ptr does not call it for a null pointer,
// so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

constexpr char kOpenFailed[] = "Unable to open ini file.";
constexpr char kKeyMissing[] = "Unable to locate specified key.";
constexpr char kValueMissing[] = "Unable to locate specified value.";

bool IsSectionHeader(const std::string& line)
{
    return line.front() == '[' && line.back() == ']';
}

// Strips all leading and trailing brackets, so [[a]] gives a. For [] the first character that is
// not an opening bracket is at 1 and the last that is not a closing one at 0; last < first then
// yields an empty name.
std::string SectionName(const std::string& header)
{
    const auto first = header.find_first_not_of('[');
    if (first == std::string::npos)
        return {};
    const auto last = header.find_last_not_of(']');
    if (last == std::string::npos || last < first)
        return {};
    return header.substr(first, last - first + 1);
}

}  // namespace

CIniFile::CIniFile(MessageBox messageBox) : m_messageBox(std::move(messageBox)) {}

bool CIniFile::ParseFile()
{
    // A path refused here, or one that stat cannot find, fails without a message or error text;
    // only a file that exists but cannot be opened is reported.
    if (m_strIniPath.empty() || m_strIniPath.size() >= kMaxPathLength)
        return false;
    struct stat status {};
    if (::stat(m_strIniPath.c_str(), &status) != 0)
        return false;

    // Only a regular file can be read to its end; a directory, pipe or device would fail or hang.
    if (!S_ISREG(status.st_mode)) {
        ReportOpenFailure();
        return false;
    }
    // Binary mode: a carriage return before the line feed is dropped by ReadLine.
    const FilePtr file(std::fopen(m_strIniPath.c_str(), "rbe"));
    if (!file) {
        ReportOpenFailure();
        return false;
    }

    std::string currentKey;
    std::string line;
    for (;;) {
        switch (ReadLine(file.get(), line)) {
        case ReadResult::Line: StoreLine(line, currentKey); break;
        case ReadResult::End:
        case ReadResult::TooLong: return true;
        // Lines stored before the read error stay stored.
        case ReadResult::Failed: return false;
        }
    }
}

CIniFile::ReadResult CIniFile::ReadLine(std::FILE* file, std::string& line)
{
    line.clear();
    // One character more than the limit is enough to tell a too long line, with or without a
    // carriage return before its line feed; the rest of the file is never read after it.
    int c = 0;
    // The size is tested before getc, so no character is taken from the file and then lost.
    while (line.size() <= kLineBufferSize && (c = std::getc(file)) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));

    if (c == EOF) {
        if (std::ferror(file))
            return ReadResult::Failed;
        // Text before the end of the file without a line feed still counts as a line; the next
        // call finds nothing and returns End.
        if (line.empty())
            return ReadResult::End;
    }
    if (c == '\n' && !line.empty() && line.back() == '\r')
        line.pop_back();
    // Measured after the carriage return is gone: 2047 characters plus both line end characters is
    // still a Line, 2048 characters is TooLong.
    return line.size() >= kLineBufferSize ? ReadResult::TooLong : ReadResult::Line;
}

void CIniFile::StoreLine(const std::string& line, std::string& currentKey)
{
    // The code below needs at least one character, for front(), back() and substr(1).
    if (line.empty())
        return;
    if (IsSectionHeader(line)) {
        // Only the name is remembered. The section is created with its first value, and a header
        // that appears again continues the earlier section.
        currentKey = SectionName(line);
        return;
    }
    // The first equals sign splits the line: a=b=c stores b=c under a. Spaces around it are kept
    // as part of the name or value.
    const auto equals = line.find('=');
    if (equals != std::string::npos)
        StoreValue(currentKey, line.substr(0, equals), line.substr(equals + 1), true);
    else
        StoreValue(currentKey, std::string(), line.substr(1), true);
}

void CIniFile::ReportOpenFailure()
{
    m_strError = kOpenFailed;
    if (m_messageBox)
        m_messageBox(m_strError);
}

bool CIniFile::StoreValue(std::string keyName, std::string valueName, std::string value, bool create)
{
    int keyIndex = IndexOfKey(keyName);
    if (keyIndex == -1) {
        if (!create)
            return false;
        // Both lists must grow together: a section's name and its values share one index.
        m_keyNames.push_back(std::move(keyName));
        m_keys.emplace_back();
        keyIndex = static_cast<int>(m_keys.size()) - 1;
    }
    // Taken only after the possible emplace_back, which can move the elements and would leave an
    // earlier reference dangling.
    key& section = m_keys[static_cast<std::size_t>(keyIndex)];

    int valueIndex = IndexOfValue(keyIndex, valueName);
    if (valueIndex == -1) {
        if (!create)
            return false;
        section.m_valueNames.push_back(std::move(valueName));
        section.m_values.emplace_back();
        valueIndex = static_cast<int>(section.m_values.size()) - 1;
    }
    // A name that is already there keeps its position and takes the new value, so the last
    // duplicate in a file wins.
    section.m_values[static_cast<std::size_t>(valueIndex)] = std::move(value);
    return true;
}

std::string CIniFile::LookupValue(std::string keyName, std::string valueName)
{
    const int keyIndex = IndexOfKey(std::move(keyName));
    // Works before the key check too, because IndexOfValue answers -1 for a keyIndex of -1.
    const int valueIndex = IndexOfValue(keyIndex, std::move(valueName));
    if (keyIndex == -1) {
        m_strError = kKeyMissing;
        return {};
    }
    if (valueIndex == -1) {
        m_strError = kValueMissing;
        return {};
    }
    // The stored value may itself be empty, so an empty result alone does not mean that the name
    // is missing.
    return m_keys[static_cast<std::size_t>(keyIndex)].m_values[static_cast<std::size_t>(valueIndex)];
}

int CIniFile::IndexOfKey(std::string keyName) const
{
    for (std::size_t i = 0; i < m_keyNames.size(); ++i) {
        // An exact comparison: names that differ in case or spaces are different.
        if (m_keyNames[i] == keyName)
            return static_cast<int>(i);
    }
    return -1;
}

int CIniFile::IndexOfValue(int keyIndex, std::string valueName) const
{
    if (keyIndex < 0 || static_cast<std::size_t>(keyIndex) >= m_keys.size())
        return -1;
    const auto& names = m_keys[static_cast<std::size_t>(keyIndex)].m_valueNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == valueName)
            return static_cast<int>(i);
    }
    return -1;
}
