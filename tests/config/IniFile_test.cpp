/*
 * Checks how CIniFile parses, stores and looks up values, using real files in a throwaway folder
 * as well as direct StoreValue calls. A table of file contents and expected sections drives one
 * parameterised test, and separate tests cover paths, error text, repeated parsing and indexes.
 * The message callback is counted or collected, so a test can tell a silent failure from a
 * reported one. Contents turns the object's parallel name and value lists into nested pairs, which
 * lets one comparison cover names, values and their order.
 */
#include "config/IniFile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A private folder for the files of one test, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string and holds the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "ovov-ini-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder() { fs::remove_all(m_path); }
    // A copy would remove the same folder in its own destructor, while the first object still uses
    // it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Write(const std::string& name, const std::string& content) const
    {
        const fs::path file = m_path / name;
        // Binary mode keeps line feeds and carriage returns exactly as the case spells them. The
        // stream is a temporary, so it is flushed and closed at the end of this statement, before
        // the caller parses the file.
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

using Values = std::vector<std::pair<std::string, std::string>>;
using Sections = std::vector<std::pair<std::string, Values>>;

// Pairs up the parallel lists by index, in stored order, so comparing two results also compares
// the order of sections and values. The at() calls throw if a section or value list is shorter
// than its list of names.
Sections Contents(const CIniFile& ini)
{
    Sections sections;
    for (std::size_t i = 0; i < ini.KeyNames().size(); ++i) {
        const auto& section = ini.Keys().at(i);
        // The loop below runs over the names, so a surplus value without a name would go unnoticed
        // without this check.
        EXPECT_EQ(section.m_values.size(), section.m_valueNames.size());
        Values values;
        for (std::size_t j = 0; j < section.m_valueNames.size(); ++j)
            values.emplace_back(section.m_valueNames[j], section.m_values.at(j));
        sections.emplace_back(ini.KeyNames()[i], std::move(values));
    }
    // Catches surplus sections, which the loop over the key names does not reach.
    EXPECT_EQ(ini.Keys().size(), ini.KeyNames().size());
    return sections;
}

struct FormatCase {
    const char* name;
    std::string content;
    Sections expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. Failures then show the case name instead of a dump of the object.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

// The length counts the prefix but no line ending: LineOf(2047) is "k=" plus 2045 times 'v'. A
// length below the prefix size would wrap around in the unsigned subtraction.
std::string LineOf(std::size_t length, const std::string& prefix = "k=")
{
    return prefix + std::string(length - prefix.size(), 'v');
}

const std::vector<FormatCase>& FormatCases()
{
    // A section appears once a value is stored in it, so headers alone expect an empty result. A
    // line without '=' loses its first character and is stored under the empty name: ";note" gives
    // "note", then "plain" gives "lain" and replaces it. A header needs its brackets at both ends
    // of the line, so "[T] " with a trailing blank is a value line and gives "T] ". The longest
    // line accepted has 2047 characters, not counting the line ending.
    static const std::vector<FormatCase> cases = {
        {"LaterValueReplacesEarlier", "[A]\nx=1\nx=2\n", {{"A", {{"x", "2"}}}}},
        {"OuterBracketsAllStripped", "[[A]]\nx=1\n[A]\ny=2\n", {{"A", {{"x", "1"}, {"y", "2"}}}}},
        {"ValuesBeforeHeaderGoToEmptySection", "x=1\n[B]\n", {{"", {{"x", "1"}}}}},
        {"SemicolonIsNoComment", ";note\n", {{"", {{"", "note"}}}}},
        {"LineWithoutEqualsDropsFirstCharacter", ";note\nplain\n", {{"", {{"", "lain"}}}}},
        {"SplitAtFirstEquals", "A=B=C\n", {{"", {{"A", "B=C"}}}}},
        {"EmptyValueName", "=5\n", {{"", {{"", "5"}}}}},
        {"BlanksKept", "A = 1\n", {{"", {{"A ", " 1"}}}}},
        {"BlankBeforeBracketMakesValueLine", " [S]\n[T] \n", {{"", {{"", "T] "}}}}},
        {"EmptyHeaderReopensEmptySection",
         "[]\nx=1\n[S]\ny=2\n[]\nz=3\n",
         {{"", {{"x", "1"}, {"z", "3"}}}, {"S", {{"y", "2"}}}}},
        {"NamesAreCaseSensitive", "[a]\nx=1\n[A]\nx=2\nX=3\n", {{"a", {{"x", "1"}}}, {"A", {{"x", "2"}, {"X", "3"}}}}},
        {"HeaderOnlyCreatesNothing", "[A]\n[B]\n", {}},
        {"EmptyLinesIgnored", "\n\n[A]\n\nx=1\n\n", {{"A", {{"x", "1"}}}}},
        {"CarriageReturnBeforeLineFeedDropped", "[A]\r\nx=1\r\n", {{"A", {{"x", "1"}}}}},
        {"LastLineWithoutLineFeed", "[A]\nx=1", {{"A", {{"x", "1"}}}}},
        {"EmptyFile", "", {}},
        {"LineOf2047Stored",
         "[A]\n" + LineOf(2047) + "\nafter=1\n",
         {{"A", {{"k", std::string(2045, 'v')}, {"after", "1"}}}}},
        {"LineOf2047WithCarriageReturnStored",
         "[A]\r\n" + LineOf(2047) + "\r\nafter=1\r\n",
         {{"A", {{"k", std::string(2045, 'v')}, {"after", "1"}}}}},
        {"LineOf2048EndsReading", "[A]\nbefore=1\n" + LineOf(2048) + "\nafter=1\n", {{"A", {{"before", "1"}}}}},
        {"LongLastLineWithoutLineFeedEndsReading", "before=1\n" + LineOf(5000), {{"", {{"before", "1"}}}}},
    };
    return cases;
}

class IniFileFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(IniFileFormat, StoresWhatTheLinesSay)
{
    const TempFolder folder;
    int messages = 0;
    CIniFile ini([&](const std::string&) { ++messages; });
    ini.SetIniPath(folder.Write("test.ini", GetParam().content));

    // Success is expected even where an overlong line ends the reading early; what was stored
    // before that line stays.
    EXPECT_TRUE(ini.ParseFile());
    EXPECT_EQ(Contents(ini), GetParam().expected);
    EXPECT_EQ(messages, 0);
    EXPECT_EQ(ini.Error(), "");
}

// The case name becomes part of the test name, so it must be unique and use plain letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Lines, IniFileFormat, ::testing::ValuesIn(FormatCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets a locale environment for one test and puts the process back into the "C" locale after it.
class LocaleGuard {
public:
    explicit LocaleGuard(const char* userLocale)
    {
        // The text is copied because the setenv call below may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv("LC_ALL"))
            m_oldLcAll = old;
        ::setenv("LC_ALL", userLocale, 1);
        // Starts from a known locale, so a later change by the tested code can be seen.
        std::setlocale(LC_ALL, "C");
    }
    ~LocaleGuard()
    {
        // An optional tells a variable that was unset from one that was set but empty, so each is
        // restored as it was.
        if (m_oldLcAll)
            ::setenv("LC_ALL", m_oldLcAll->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
        std::setlocale(LC_ALL, "C");
    }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

private:
    std::optional<std::string> m_oldLcAll;
};

// Other threads format text while a file is parsed: the process's locale stays as it was.
TEST(IniFileParse, EmptyPathFailsSilentlyAndLeavesTheLocaleAlone)
{
    const LocaleGuard locale("C.utf8");
    int messages = 0;
    CIniFile ini([&](const std::string&) { ++messages; });

    EXPECT_FALSE(ini.ParseFile());
    // A null locale argument only queries. Had parsing adopted the environment's locale, the
    // answer would be "C.utf8" where that locale is installed.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    EXPECT_EQ(messages, 0);
    EXPECT_EQ(ini.Error(), "");
    EXPECT_TRUE(ini.KeyNames().empty());
}

TEST(IniFileParse, MissingFileFailsSilently)
{
    const TempFolder folder;
    int messages = 0;
    CIniFile ini([&](const std::string&) { ++messages; });
    ini.SetIniPath((folder.Path() / "absent.ini").string());

    EXPECT_FALSE(ini.ParseFile());
    EXPECT_EQ(messages, 0);
    EXPECT_EQ(ini.Error(), "");
}

TEST(IniFileParse, PathOf260CharactersCountsAsMissing)
{
    const TempFolder folder;
    const std::size_t base = folder.Path().string().size() + 1;  // with the separator
    // The name lengths below are unsigned differences, so a very long temporary folder would make
    // them wrap around.
    ASSERT_LT(base + 10, CIniFile::kMaxPathLength);
    // The file name fills the path up to the wanted total: with a base of 25, 234 characters give
    // 259.
    const std::string shortPath = folder.Write(std::string(259 - base, 's'), "x=1\n");
    const std::string longPath = folder.Write(std::string(260 - base, 'l'), "x=1\n");
    ASSERT_EQ(shortPath.size(), 259u);
    ASSERT_EQ(longPath.size(), 260u);

    CIniFile readable;
    readable.SetIniPath(shortPath);
    EXPECT_TRUE(readable.ParseFile());
    EXPECT_EQ(readable.LookupValue("", "x"), "1");

    // The file with the long path was really written, so the failure comes from the length and not
    // from its absence.
    CIniFile tooLong;
    tooLong.SetIniPath(longPath);
    EXPECT_FALSE(tooLong.ParseFile());
    EXPECT_TRUE(tooLong.KeyNames().empty());
    EXPECT_EQ(tooLong.Error(), "");
}

TEST(IniFileParse, UnopenableFileIsReportedAndErrorStaysAfterSuccess)
{
    const TempFolder folder;
    std::vector<std::string> messages;
    CIniFile ini([&](const std::string& text) { messages.push_back(text); });
    ini.SetIniPath(folder.Path().string());  // a directory exists but cannot be read as a file

    EXPECT_FALSE(ini.ParseFile());
    EXPECT_EQ(messages, std::vector<std::string>{"Unable to open ini file."});
    EXPECT_EQ(ini.Error(), "Unable to open ini file.");

    // The same object is used again on purpose: a successful parse does not clear the earlier
    // error text.
    ini.SetIniPath(folder.Write("good.ini", "x=1\n"));
    EXPECT_TRUE(ini.ParseFile());
    EXPECT_EQ(ini.Error(), "Unable to open ini file.");
    EXPECT_EQ(messages.size(), 1u);
}

TEST(IniFileParse, UnopenableFileWithoutMessageBoxStillSetsError)
{
    const TempFolder folder;
    CIniFile ini;
    ini.SetIniPath(folder.Path().string());

    EXPECT_FALSE(ini.ParseFile());
    EXPECT_EQ(ini.Error(), "Unable to open ini file.");
}

// Parsing merges into what is already stored. The value y is replaced in place, and A stays first
// although the second file names B first.
TEST(IniFileParse, SecondFileAddsToWhatTheFirstStored)
{
    const TempFolder folder;
    CIniFile ini;
    ini.SetIniPath(folder.Write("one.ini", "[A]\nx=1\ny=1\n"));
    ASSERT_TRUE(ini.ParseFile());
    ini.SetIniPath(folder.Write("two.ini", "[B]\nz=3\n[A]\ny=2\n"));
    ASSERT_TRUE(ini.ParseFile());

    EXPECT_EQ(Contents(ini), (Sections{{"A", {{"x", "1"}, {"y", "2"}}}, {"B", {{"z", "3"}}}}));
}

TEST(IniFileStore, WithoutCreateChangesNothingWhenSectionOrNameIsMissing)
{
    CIniFile ini;
    ASSERT_TRUE(ini.StoreValue("A", "x", "1", true));
    const Sections before = Contents(ini);

    // One call lacks the section, the other only the name; the snapshot shows that neither leaves
    // an empty entry behind.
    EXPECT_FALSE(ini.StoreValue("B", "x", "2", false));
    EXPECT_FALSE(ini.StoreValue("A", "y", "2", false));
    EXPECT_EQ(Contents(ini), before);

    EXPECT_TRUE(ini.StoreValue("A", "x", "3", false));
    EXPECT_EQ(Contents(ini), (Sections{{"A", {{"x", "3"}}}}));
}

TEST(IniFileLookup, FindsValueOrNamesWhatIsMissing)
{
    CIniFile ini;
    ASSERT_TRUE(ini.StoreValue("A", "x", "1", true));

    EXPECT_EQ(ini.LookupValue("A", "x"), "1");
    EXPECT_EQ(ini.Error(), "");

    EXPECT_EQ(ini.LookupValue("B", "x"), "");
    EXPECT_EQ(ini.Error(), "Unable to locate specified key.");

    EXPECT_EQ(ini.LookupValue("A", "y"), "");
    EXPECT_EQ(ini.Error(), "Unable to locate specified value.");

    // A successful lookup leaves the old error in place, so a non-empty Error() does not prove
    // that the latest call failed.
    EXPECT_EQ(ini.LookupValue("A", "x"), "1");
    EXPECT_EQ(ini.Error(), "Unable to locate specified value.");
}

TEST(IniFileLookup, IndexesOfNamesAndOfMissingSections)
{
    CIniFile ini;
    ASSERT_TRUE(ini.StoreValue("A", "x", "1", true));
    ASSERT_TRUE(ini.StoreValue("B", "y", "2", true));
    ASSERT_TRUE(ini.StoreValue("B", "z", "3", true));

    EXPECT_EQ(ini.IndexOfKey("B"), 1);
    EXPECT_EQ(ini.IndexOfKey("b"), -1);
    EXPECT_EQ(ini.IndexOfValue(1, "z"), 1);
    EXPECT_EQ(ini.IndexOfValue(0, "z"), -1);
    // A section index of -1 is what IndexOfKey gives for an unknown section, so its result can be
    // passed on unchecked. Index 2 is one past the last section here.
    EXPECT_EQ(ini.IndexOfValue(-1, "x"), -1);
    EXPECT_EQ(ini.IndexOfValue(2, "x"), -1);
    EXPECT_EQ(ini.IndexOfValue(-7, "x"), -1);
}

}  // namespace
