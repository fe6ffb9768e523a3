/*
 * Checks HexTextToBytes, which turns text of two-digit hex groups into bytes, and appendHexDump,
 * which writes bytes as uppercase pairs each followed by a blank. Each table row runs twice: once
 * with a separate output string and once with one string passed as both text and output. Two
 * round-trip tests feed the dump of every byte value, and of random strings, back into the parser
 * and expect the original bytes.
 */
#include "protocol/hex_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "tests/protocol/byte_strings.h"

namespace {

using protocol::appendHexDump;
using protocol::HexTextToBytes;
using test_bytes::bytes;
using test_bytes::spelled;

// The dump of `raw` on its own line.
std::string dumpOf(std::string_view raw) {
    std::string line;
    appendHexDump(raw, line);
    return line;
}

// One table row: the text to parse, whether parsing must succeed, and the bytes expected in the
// output afterwards.
struct HexTextCase {
    const char* name;
    std::string text;
    bool ok;
    const char* output;  // spelled; after false, the pairs that passed before the failure
};

// Makes gtest show the row's name for a parameter instead of a byte dump of the struct.
void PrintTo(const HexTextCase& row, std::ostream* os) {
    *os << row.name;
}

using namespace std::string_literals;

// Blanks, controls and NULs at either end are trimmed, and one non-digit between pairs separates
// them; a trailing comma or a high byte at the end is not trimmed. Rows with embedded NULs use the
// s suffix, since a plain literal would end at the first NUL. "ff\xA0" "fa" is split because
// "\xA0fa" would be read as one hex escape.
const HexTextCase kHexTextCases[] = {
    {"ReadInputsRequest", "ff fa 2c 32 00 ff f0", true, "FF FA 2C 32 00 FF F0"},
    {"OneGroup", "FF", true, "FF"},
    {"ZeroByte", "00", true, "00"},
    {"MixedCase", "Ff fA", true, "FF FA"},
    {"BlanksAndControlsTrimmed", "  0a 0d\t", true, "0A 0D"},
    {"TrailingBlankTrimmed", "ff fa ", true, "FF FA"},
    {"NulAroundTrimmed", "\0ff\r\n\0"s, true, "FF"},
    {"AnyNonDigitSeparates", "ff,fa-2c:32", true, "FF FA 2C 32"},
    {"LetterAfterFSeparates", "ffgfa", true, "FF FA"},
    {"TabInsideSeparates", "ff\tfa", true, "FF FA"},
    {"NulInsideSeparates", "ff\0fa"s, true, "FF FA"},
    {"HighByteSeparates",
     "ff\xA0"
     "fa",
     true, "FF FA"},
    {"Empty", "", false, ""},
    {"OnlyBlanks", "   ", false, ""},
    {"OneDigit", "1", false, ""},
    {"ThreeDigits", "fff", false, ""},
    {"FourDigits", "fffa", false, ""},
    {"TwoBlanksBetween", "ff  fa", false, ""},
    {"TrailingCommaKept", "ff fa,", false, ""},
    {"HighByteAtTheEndIsNotTrimmed", "ff\xA0", false, ""},
    {"ZeroXPrefix", "0x41", false, ""},
    {"LetterInDigitPosition", "fg", false, ""},
    {"DigitInSeparatorPosition", "ff0fa", false, "FF"},
    {"LetterPastFInSecondGroup", "ff zz", false, "FF"},
    {"FailureAfterTwoPairs", "01 02 0x", false, "01 02"},
    // An 8-bit character is never a digit, whatever a locale would make of it.
    {"HighLetterIsNoDigit",
     "ff \xE1"
     "a",
     false, "FF"},
};

class HexTextCases : public testing::TestWithParam<HexTextCase> {};

TEST_P(HexTextCases, ResultAndOutput) {
    const HexTextCase& row = GetParam();
    // Prefilled so that an output that is appended to, instead of replaced, shows up; failing rows
    // with "" expect nothing of it to be left.
    std::string output = "stale";
    EXPECT_EQ(HexTextToBytes(row.text, output), row.ok);
    EXPECT_EQ(spelled(output), row.output);
}

// The manual send hands in one string as both text and output.
TEST_P(HexTextCases, SameStringAsTextAndOutput) {
    const HexTextCase& row = GetParam();
    std::string line = row.text;
    // Reading from and writing into the same string must give the same result as two separate
    // strings.
    EXPECT_EQ(HexTextToBytes(line, line), row.ok);
    EXPECT_EQ(spelled(line), row.output);
}

INSTANTIATE_TEST_SUITE_P(HexText, HexTextCases, testing::ValuesIn(kHexTextCases),
                         [](const testing::TestParamInfo<HexTextCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(HexText, RoundTripsEveryByteValue) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    std::string back;
    // The dump ends in a blank, which the parser trims, as in TrailingBlankTrimmed; ASSERT stops
    // the test before back is compared after a failed parse.
    ASSERT_TRUE(HexTextToBytes(dumpOf(all), back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(dumpOf(bytes("00 0A 9F FF")), "00 0A 9F FF ");
    // An empty dump is empty, and empty text fails to parse (row Empty), so the random test
    // expects false only for an empty raw.
    EXPECT_EQ(dumpOf(""), "");
}

TEST(HexDump, AppendsAfterWhatTheLineHolds) {
    std::string line = "text ";
    appendHexDump(bytes("7F 80"), line);
    EXPECT_EQ(line, "text 7F 80 ");
    appendHexDump("", line);
    EXPECT_EQ(line, "text 7F 80 ");
}

TEST(HexText, RoundTripsRandomByteStrings) {
    // The fixed seed makes every run draw the same strings; their lengths are 0 to 63, so some
    // come out empty.
    std::mt19937 random(2024);
    for (int round = 0; round < 200; ++round) {
        std::string raw(random() % 64, '\0');
        for (char& c : raw) {
            c = static_cast<char>(random() % 256);
        }
        SCOPED_TRACE(spelled(raw));
        std::string back;
        // For an empty raw the parse fails and back stays empty, so it still equals raw.
        EXPECT_EQ(HexTextToBytes(dumpOf(raw), back), !raw.empty());
        EXPECT_EQ(back, raw);
    }
}

}  // namespace
