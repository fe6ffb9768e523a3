#include "text/dotted_quad.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct QuadCase {
    const char* name;
    // Prints the row name rather than the text, which may hold a NUL.
    friend void PrintTo(const QuadCase& c, std::ostream* os) { *os << c.name; }
    std::string text;
    // nullopt is the expected refusal.
    std::optional<std::uint32_t> address;
};

class DottedQuad : public testing::TestWithParam<QuadCase> {};

// qm47ctl's and qm47-sim's reading: nothing a resolver could read another way.
TEST_P(DottedQuad, ReadsExactlyFourPlainDecimalFields) {
    EXPECT_EQ(text::parseDottedQuad(GetParam().text), GetParam().address);
}

// NulInside builds its string with an explicit length of 10 so the NUL is part of the text; a char
// pointer alone would stop before it.
INSTANTIATE_TEST_SUITE_P(Rows, DottedQuad,
                         testing::ValuesIn(std::vector<QuadCase>{
                             {"Loopback", "127.0.0.1", 0x7F000001},
                             {"AllZero", "0.0.0.0", 0},
                             {"Broadcast", "255.255.255.255", 0xFFFFFFFF},
                             {"ThreeDigitFields", "192.168.100.250", 0xC0A864FA},
                             {"Empty", "", std::nullopt},
                             {"ThreeFields", "127.0.0", std::nullopt},
                             {"FiveFields", "127.0.0.1.5", std::nullopt},
                             {"TrailingDot", "127.0.0.1.", std::nullopt},
                             {"EmptyField", "127..0.1", std::nullopt},
                             {"FieldAbove255", "127.0.0.256", std::nullopt},
                             {"LeadingZero", "0127.0.0.1", std::nullopt},
                             {"ZeroPaddedZero", "127.00.0.1", std::nullopt},
                             {"LeadingBlank", " 127.0.0.1", std::nullopt},
                             {"TrailingBlank", "127.0.0.1 ", std::nullopt},
                             {"BlankInside", "127. 0.0.1", std::nullopt},
                             {"PlusSign", "+127.0.0.1", std::nullopt},
                             {"MinusZero", "127.-0.0.1", std::nullopt},
                             {"DollarHex", "$7F.0.0.1", std::nullopt},
                             {"CHex", "0x7F.0.0.1", std::nullopt},
                             {"ShortForm", "127.1", std::nullopt},
                             {"FourDigits", "1270.0.0.1", std::nullopt},
                             {"HostName", "localhost", std::nullopt},
                             {"NulInside", std::string("127.0.0.1\0", 10), std::nullopt},
                         }),
                         [](const auto& info) { return info.param.name; });

// The window's socket splits the same way and reads each field its own way, still held to
// 0..255 and to four fields.
TEST(DottedQuadFieldReader, SplitsAndBoundsWhateverTheReader) {
    std::vector<std::string> seen;
    // Records every field it is handed and reads "x" as 9, "big" as 256 and anything else as 7.
    const text::QuadFieldReader reader = [&seen](std::string_view field) -> std::optional<long> {
        seen.emplace_back(field);
        if (field == "x") {
            return 9;
        }
        return field == "big" ? 256 : 7;
    };
    // Fields x, 007, 0 and 1 read as 9, 7, 7 and 7, giving 0x09070707: the reader, not a leading
    // zero rule, decides.
    EXPECT_EQ(text::parseDottedQuad("x.007.0.1", reader), 0x09070707u);
    // 256 from the reader is still above 255, so the whole text is refused.
    EXPECT_EQ(text::parseDottedQuad("big.0.0.1", reader), std::nullopt);
    EXPECT_EQ(text::parseDottedQuad("1.2.3", reader), std::nullopt);
    seen.clear();
    // Split as 1, 2, 3 and 4.5, each read as 7; seen was cleared just before, so its last entry is
    // the fourth field.
    EXPECT_EQ(text::parseDottedQuad("1.2.3.4.5", reader), 0x07070707u);
    EXPECT_EQ(seen.back(), "4.5") << "the fourth field is the rest of the text";
}

}  // namespace
