#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Reads a text file of [section] headers and name=value lines into memory and answers look-ups by
// section and value name. It holds strings only and knows nothing of the application; the one
// thing it needs from a user interface, showing a message, comes in as a callback.
class CIniFile {
public:
    // One section: entry j of m_valueNames names entry j of m_values.
    struct key {
        std::vector<std::string> m_values;
        std::vector<std::string> m_valueNames;
    };

    // Shows a text to the user with an OK button; the caller decides how.
    using MessageBox = std::function<void(const std::string& text)>;

    CIniFile() = default;
    explicit CIniFile(MessageBox messageBox);
    virtual ~CIniFile() = default;

    CIniFile(const CIniFile&) = default;
    CIniFile& operator=(const CIniFile&) = default;
    CIniFile(CIniFile&&) = default;
    CIniFile& operator=(CIniFile&&) = default;

    // Reads m_strIniPath and stores every value found; leaves the process's locale alone.
    // True when the file was read to its end or to a line too long to read.
    bool ParseFile();

    // With create false, a missing section or value name makes it return false and change nothing.
    bool StoreValue(std::string keyName, std::string valueName, std::string value, bool create);

    // The stored value, or an empty string with the error text set.
    std::string LookupValue(std::string keyName, std::string valueName);

    int IndexOfKey(std::string keyName) const;
    // -1 for a missing name and for any keyIndex that names no section.
    int IndexOfValue(int keyIndex, std::string valueName) const;

    void SetIniPath(std::string path) { m_strIniPath = std::move(path); }
    void SetMessageBox(MessageBox messageBox) { m_messageBox = std::move(messageBox); }

    const std::string& IniPath() const noexcept { return m_strIniPath; }
    const std::vector<key>& Keys() const noexcept { return m_keys; }
    const std::vector<std::string>& KeyNames() const noexcept { return m_keyNames; }
    const std::string& Error() const noexcept { return m_strError; }

    // Lines of this length or longer (line feed and a carriage return before it not counted)
    // end the reading.
    static constexpr std::size_t kLineBufferSize = 2048;
    // Paths this long or longer are treated as missing files.
    static constexpr std::size_t kMaxPathLength = 260;

private:
    enum class ReadResult { Line, End, TooLong, Failed };

    static ReadResult ReadLine(std::FILE* file, std::string& line);
    void StoreLine(const std::string& line, std::string& currentKey);
    void ReportOpenFailure();

    std::string m_strIniPath;
    std::vector<key> m_keys;
    std::vector<std::string> m_keyNames;
    std::string m_strError;
    MessageBox m_messageBox;
};
