/* test_natsort.cpp - natural-order comparison: numeric digit runs of any
 * length, ASCII case folding, signed bytes, NULL handling and the tie-break
 * that keeps distinct strings apart.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "math/natsort.h"

namespace {

struct Pair {
    const char* before;
    const char* after;
};

} // namespace

// Pairs the walk itself decides: the result is exactly -1 or 1.
TEST(StringCompare, WalkOrdersNumbersCaseAndBytes)
{
    const Pair cases[] = {
        {"file9", "file10"}, {"file10", "file100"},
        {"x2y", "x10y"},     {"a", "ab"},
        {"", "a"},           {"a9z", "a10"},
        {"File2", "file10"}, {"_", "A"},   // capitals fold to 0x61.., above the underscore 0x5F
        {"_", "a"},          {"a-", "a1"}, // a digit against a non-digit compares bytes
        {"z1", "za"},        {"\xC3\xA9t\xC3\xA9", "!"}, // UTF-8 bytes are negative as signed char
        {"\xC3\xA9", "0"},   {"\x80", "\x7F"},
        {"x0y", "x1y"},      {"a1b2", "a1b10"},
    };
    for (const Pair& p : cases) {
        EXPECT_EQ(StringCompare(p.before, p.after), -1) << p.before << " vs " << p.after;
        EXPECT_EQ(StringCompare(p.after, p.before), 1) << p.after << " vs " << p.before;
    }
}

// Runs longer than a 64-bit integer still compare by numeric value, and the
// cursor still lands right after the run.
TEST(StringCompare, LongDigitRunsCompareByValue)
{
    const Pair cases[] = {
        {"v9223372036854775807", "v9223372036854775808"}, // INT64_MAX, +1
        {"v9223372036854775808", "v18446744073709551615"},
        {"n1", "n18446744073709551616"}, // 2^64 must not wrap to 0
        {"n99999999999999999999", "n100000000000000000000"},
        {"n12345678901234567890123456789", "n12345678901234567890123456790"},
        {"x0000000000000000000000000000001y", "x2y"},
        {"h123456789012345678901234567890a", "h123456789012345678901234567890b"},
        {"h123456789012345678901234567890", "h123456789012345678901234567890z"},
        {"r0", "r00000000000000000000000000001"},
    };
    for (const Pair& p : cases) {
        EXPECT_EQ(StringCompare(p.before, p.after), -1) << p.before << " vs " << p.after;
        EXPECT_EQ(StringCompare(p.after, p.before), 1) << p.after << " vs " << p.before;
    }
}

// Equal in the walk (case and leading zeros aside): the ASCII case-folded
// comparison decides, then the plain byte comparison. Only the sign counts.
TEST(StringCompare, TieBreakKeepsDistinctStringsApart)
{
    const Pair cases[] = {
        {"Apple", "apple"},
        {"x007", "x7"},
        {"a01b", "a1b"},
        {"file09", "FILE9"}, // the zero decides before the case does
        {"x00123456789012345678901234", "x0123456789012345678901234"},
        {"IMG99999999999999999999", "img99999999999999999999"},
        {"A_", "a_"},
    };
    for (const Pair& p : cases) {
        EXPECT_LT(StringCompare(p.before, p.after), 0) << p.before << " vs " << p.after;
        EXPECT_GT(StringCompare(p.after, p.before), 0) << p.after << " vs " << p.before;
    }
}

TEST(StringCompare, EqualStringsAndNull)
{
    const char* s = "same";
    const std::string copy = "same";
    EXPECT_EQ(StringCompare(s, s), 0);
    EXPECT_EQ(StringCompare(s, copy.c_str()), 0);
    EXPECT_EQ(StringCompare("", ""), 0);
    EXPECT_EQ(StringCompare("n123456789012345678901234567890", "n123456789012345678901234567890"),
              0);

    EXPECT_EQ(StringCompare(nullptr, nullptr), 0);
    EXPECT_EQ(StringCompare(nullptr, ""), -1);
    EXPECT_EQ(StringCompare(nullptr, "a"), -1);
    EXPECT_EQ(StringCompare("", nullptr), 1);
    EXPECT_EQ(StringCompare("a", nullptr), 1);
}

TEST(StringCompare, QsortComparatorGivesNaturalOrder)
{
    const char* names[] = {"file10", "File2", "file1"};
    std::qsort(names, std::size(names), sizeof names[0], StringCompareSort);
    EXPECT_EQ(std::vector<std::string>(names, names + 3),
              (std::vector<std::string>{"file1", "File2", "file10"}));

    const char* mixed[] = {
        "img100000000000000000000", "img9", nullptr, "IMG9", "img09", "img", "img10"};
    std::qsort(mixed, std::size(mixed), sizeof mixed[0], StringCompareSort);
    EXPECT_EQ(mixed[0], nullptr);
    std::vector<std::string> rest(mixed + 1, mixed + std::size(mixed));
    EXPECT_EQ(rest, (std::vector<std::string>{"img", "img09", "IMG9", "img9", "img10",
                                              "img100000000000000000000"}));
}

// ---- building blocks ---------------------------------------------------------

TEST(NatsortHelpers, TupperFoldsOnlyAsciiCapitalsDown)
{
    struct Case {
        char in, out;
    };
    const Case cases[] = {
        {'A', 'a'}, {'M', 'm'},   {'Z', 'z'},       {'@', '@'},       {'[', '['},
        {'`', '`'}, {'{', '{'},   {'a', 'a'},       {'z', 'z'},       {'_', '_'},
        {'5', '5'}, {'\0', '\0'}, {'\xC1', '\xC1'}, {'\xDA', '\xDA'}, // Latin-1 capitals stay
    };
    for (const Case& c : cases)
        EXPECT_EQ(tupper(c.in), c.out) << static_cast<int>(static_cast<unsigned char>(c.in));
}

TEST(NatsortHelpers, IsnumAcceptsAsciiDigitsOnly)
{
    for (char c : {'0', '5', '9'})
        EXPECT_TRUE(isnum(c)) << c;
    for (char c : {'/', ':', 'a', ' ', '\0', '\xB2', '\xB9'})
        EXPECT_FALSE(isnum(c)) << static_cast<int>(static_cast<unsigned char>(c));
}

TEST(NatsortHelpers, ParsenumReadsRunAndStopsOnLastDigit)
{
    struct Case {
        const char* text;
        int64_t value;
        int last;
    };
    const Case cases[] = {
        {"7", 7, 0},
        {"123abc", 123, 2},
        {"007x", 7, 2},
        {"0", 0, 0},
        {"9223372036854775807", std::numeric_limits<int64_t>::max(), 18},
        // Beyond 64 bits the value wraps modulo 2^64.
        {"18446744073709551617", 1, 19},
        {"1234567890123456789012345 tail", 1096246371337559929, 24},
    };
    for (const Case& c : cases) {
        const char* cursor = c.text;
        const int64_t v = parsenum(&cursor);
        EXPECT_EQ(cursor - c.text, c.last) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}
