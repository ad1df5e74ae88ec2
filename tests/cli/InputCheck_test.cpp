/*
 * Checks the parser for byte counts typed by a user, comparing each text with the expected number
 * or with no value when it is refused.
 */
#include "cli/ByteCount.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(ByteCount, DecimalHexadecimalAndBinarySuffixesOnly)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> bytes;
    };
    // K multiplies by 1024 and M by 1024 twice, after hexadecimal too: 0x10K is 16 * 1024 = 16384.
    // Leading zeros do not mean octal, so 007 is 7. Signs and spaces are refused. The last number
    // fits 64 bits by itself and overflows only when multiplied by its K, so the range has to be
    // checked after the suffix as well.
    for (const Case& c : {Case{"10000", 10000},
                          Case{"0", 0},
                          Case{"0x10", 16},
                          Case{"0X1f", 31},
                          Case{"64K", 65536},
                          Case{"64k", 65536},
                          Case{"2M", 2097152},
                          Case{"0x10K", 16384},
                          Case{"007", 7},
                          Case{"", std::nullopt},
                          Case{"K", std::nullopt},
                          Case{"0x", std::nullopt},
                          Case{"64KB", std::nullopt},
                          Case{"64KiB", std::nullopt},
                          Case{"1G", std::nullopt},
                          Case{"1.5M", std::nullopt},
                          Case{"1e3", std::nullopt},
                          Case{"-1", std::nullopt},
                          Case{"+5", std::nullopt},
                          Case{" 10", std::nullopt},
                          Case{"10 ", std::nullopt},
                          Case{"0xG", std::nullopt},
                          Case{"0x-1", std::nullopt},
                          Case{"99999999999999999999", std::nullopt},
                          Case{"9223372036854775807K", std::nullopt}}) {
        EXPECT_EQ(ParseByteCount(c.text), c.bytes) << '"' << c.text << '"';
    }
}

}  // namespace
