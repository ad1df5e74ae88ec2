/*
 * Checks the texts made for a file's size, date and name against fixed inputs, mostly at the
 * edges.
 */
#include "dialog/FileInfoText.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(FormatFileSize, SwitchesUnitsAtTheirLimits)
{
    // The unit follows the byte count before rounding: 1048575 / 1024 is 1023.999, printed as
    // 1024.00 KBytes, while one byte more gives MBytes.
    const struct {
        std::uint64_t length;
        const char* text;
    } cases[] = {
        {0, "0 Bytes"},
        {9, "9 Bytes"},
        {10239, "10239 Bytes"},
        {10240, "10.00 KBytes"},
        {1048575, "1024.00 KBytes"},
        {1048576, "1.00 MBytes"},
        {5'000'000'000ULL, "4768.37 MBytes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFileSize(c.length), c.text) << c.length;
}

TEST(FormatFileDate, ShowsLocalTimeWithATrailingBlank)
{
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 1;
    local.tm_mday = 29;
    local.tm_hour = 7;
    local.tm_min = 5;
    local.tm_sec = 9;
    // A negative value lets mktime work out for itself whether summer time applies on that date.
    local.tm_isdst = -1;
    EXPECT_EQ(FormatFileDate(std::mktime(&local)), "2024-02-29 07:05:09 ");
}

TEST(FileNamePart, IsWhatFollowsTheLastSeparator)
{
    EXPECT_EQ(FileNamePart("./TX_Zarn_Can_V1010.bin"), "TX_Zarn_Can_V1010.bin");
    EXPECT_EQ(FileNamePart("/a/b/"), "");
    EXPECT_EQ(FileNamePart("plain.bin"), "plain.bin");
}
