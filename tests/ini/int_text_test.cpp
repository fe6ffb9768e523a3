/*
 * Table-driven checks of the two integer parsers in toolkit/int_text, tk::parseInteger and
 * tk::parseIniInteger, where each row pairs an input text with the expected 32-bit value, or with
 * nullopt when the text must be rejected. The shared rows run against both parsers. They fix the
 * common rules: optional leading blanks, at most one sign, decimal limited to
 * -2147483647..2147483647, and '$' hex that wraps into int32 and turns into -1 beyond 32 bits. A
 * second instantiation runs against parseIniInteger alone for the "0x"/"0X" prefix, and one plain
 * test shows that parseInteger rejects that prefix. Each generated test is named by its row's
 * name.
 */
#include "toolkit/int_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One table row, also used as the gtest parameter. Its name becomes the test name, so it must be
// unique within an instantiation and hold only letters, digits and underscores.
struct IntCase {
    std::string name;
    std::string text;
    // nullopt means the parser must reject the text; any value means it must accept the text and
    // return exactly that value.
    std::optional<std::int32_t> expected;
};

// Found by gtest through argument-dependent lookup, so a failure message names the row instead of
// dumping the struct's bytes.
void PrintTo(const IntCase& c, std::ostream* os) {
    *os << c.name;
}

// Name generator for both parameterised suites: it turns each row into its test name, e.g.
// ParseInteger/Rows.HexLower.
std::string caseName(const testing::TestParamInfo<IntCase>& info) {
    return info.param.name;
}

// Short alias so that reject rows line up with accept rows in the tables.
constexpr auto kNone = std::nullopt;

// Rows shared by both parsers: without a "0x" prefix they must agree.
const std::vector<IntCase> kIntegerRows = {
    {"Zero", "0", 0},
    {"PlusSign", "+7", 7},
    {"MinusSign", "-1", -1},
    {"LeadingBlanks", "   42", 42},
    {"LeadingZeros", "0000000000000012", 12},
    {"Largest", "2147483647", 2147483647},
    {"MostNegativeAccepted", "-2147483647", -2147483647},
    {"OneBeyondLargest", "2147483648", kNone},
    {"MinInt32IsBeyondInSize", "-2147483648", kNone},
    {"DigitsThatWouldWrap", "42949672961", kNone},
    {"VeryLong", "99999999999999999999999999", kNone},
    {"HexLower", "$ff", 255},
    {"HexUpper", "$FF", 255},
    {"HexZero", "$0", 0},
    {"HexLargestPositive", "$7FFFFFFF", 2147483647},
    {"HexWrapsToMinusOne", "$FFFFFFFF", -1},
    {"HexWrapsToMin", "$80000000", INT32_MIN},
    {"HexLeadingZerosBeyondEightDigits", "$000000001", 1},
    {"HexNineZeros", "$000000000", 0},
    {"HexManyZeros", "$" + std::string(100, '0'), 0},
    {"HexBeyond32BitsSaturates", "$100000000", -1},
    {"HexFarBeyondSaturates", "$123456789ABCDEF01", -1},
    {"HexBadDigitAfterSaturating", "$100000000g", kNone},
    {"HexWithBlanksBefore", "  $1a", 26},
    {"Empty", "", kNone},
    {"BlanksOnly", "   ", kNone},
    {"DollarAlone", "$", kNone},
    {"SignAlone", "-", kNone},
    {"TwoSigns", "+-1", kNone},
    {"SignedHex", "-$1", kNone},
    {"HexWithSign", "$-1", kNone},
    {"NotHexDigit", "$1g", kNone},
    {"Letters", "abc", kNone},
    {"BlankBetweenDigits", "1 2", kNone},
    {"TrailingBlank", "12 ", kNone},
    {"BlankAfterSign", "- 1", kNone},
    {"TabIsNoBlank", "\t1", kNone},
    {"Fraction", "1.5", kNone},
    {"TrailingNul", std::string("1\0", 2), kNone},
};

// Fixture for parseInteger over the shared rows only.
class ParseInteger : public testing::TestWithParam<IntCase> {};

TEST_P(ParseInteger, ReadsTheNumberOrNone) {
    EXPECT_EQ(tk::parseInteger(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ParseInteger, testing::ValuesIn(kIntegerRows), caseName);

// The same text gives 16 from parseIniInteger by the PrefixRows rules, so this row marks the
// single point where the two parsers part.
TEST(ParseIntegerPlain, TakesNoZeroXPrefix) {
    EXPECT_EQ(tk::parseInteger("0x10"), std::nullopt);
}

// One fixture, two instantiations below: the SharedRows and PrefixRows prefixes keep their
// generated names apart.
class ParseIniInteger : public testing::TestWithParam<IntCase> {};

TEST_P(ParseIniInteger, ReadsTheNumberOrNone) {
    EXPECT_EQ(tk::parseIniInteger(GetParam().text), GetParam().expected);
}

// Running the shared table here as well makes any drift between the parsers on unprefixed text
// fail in both suites.
INSTANTIATE_TEST_SUITE_P(SharedRows, ParseIniInteger, testing::ValuesIn(kIntegerRows), caseName);

// The settings flags and the "0x" prefix rule.
INSTANTIATE_TEST_SUITE_P(PrefixRows, ParseIniInteger,
                         testing::ValuesIn(std::vector<IntCase>{
                             {"FlagZero", "0", 0},
                             {"FlagHexZero", "$0", 0},
                             {"FlagZeroXZero", "0x0", 0},
                             {"FlagOne", "1", 1},
                             {"FlagTwo", "2", 2},
                             {"FlagMinusOne", "-1", -1},
                             {"FlagZeroXOne", "0x1", 1},
                             {"FlagLetters", "abc", kNone},
                             {"FlagZeroXAlone", "0x", kNone},
                             {"FlagEmpty", "", kNone},
                             {"FlagDollarAlone", "$", kNone},
                             {"FlagBlankBetweenDigits", "1 2", kNone},
                             {"UpperX", "0X1F", 31},
                             {"ZeroXWraps", "0xFFFFFFFF", -1},
                             {"ZeroXNineZeros", "0x000000000", 0},
                             {"ZeroXBeyond32BitsSaturates", "0x100000000", -1},
                             {"ZeroXThenSign", "0x-1", kNone},
                             {"ZeroXThenBlank", "0x 1", kNone},
                             {"PrefixOnlyAtStart", " 0x1", kNone},
                             {"DoubleZeroX", "00x1", kNone},
                             {"DollarAfterZeroX", "0x$1", kNone},
                         }),
                         caseName);

}  // namespace
