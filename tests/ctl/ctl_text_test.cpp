// The text qm47ctl reads and writes: masks and durations, the hex error explanation (checked
// against the window's own parser), and what it prints.
#include <gtest/gtest.h>

#include <chrono>

#include "common/host_address.h"
#include "ctl/argument_text.h"
#include "ctl/hex_diagnosis.h"
#include "ctl/output_format.h"
#include "ctl/run_output.h"
#include "protocol/hex_text.h"

namespace {

using namespace std::chrono_literals;

// A mask of nullopt means parseMask must refuse the text.
struct MaskCase {
    const char* name;
    friend void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }
    const char* text;
    std::optional<std::uint8_t> mask;
};

class MaskTextTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTextTest, TakesTheWholeTextOrNothing) {
    EXPECT_EQ(ctl::parseMask(GetParam().text), GetParam().mask);
}

// Accepted texts are decimal, 0x with either letter case, or 0b, all within 0..255. The "huge"
// case checks that an overflowing number is refused rather than wrapped into range.
INSTANTIATE_TEST_SUITE_P(Ctl, MaskTextTest,
                         ::testing::ValuesIn(std::vector<MaskCase>{
                             {"decimal", "129", 0x81},
                             {"zero", "0", 0x00},
                             {"largest", "255", 0xFF},
                             {"hex_either_case", "0XfE", 0xFE},
                             {"binary", "0b10000001", 0x81},
                             {"leading_zeros", "007", 0x07},
                             {"too_big", "256", std::nullopt},
                             {"hex_too_big", "0x100", std::nullopt},
                             {"huge", "99999999999999999999999", std::nullopt},
                             {"sign", "+1", std::nullopt},
                             {"prefix_alone", "0x", std::nullopt},
                             {"binary_digit_2", "0b2", std::nullopt},
                             {"trailing_blank", "1 ", std::nullopt},
                             {"empty", "", std::nullopt},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

// Each listed output sets its own bit. "0,3,7" is 1+8+128 = 0x89, a repeat sets the same bit
// again, and an empty list means no bits. An empty item on either side of a comma, or a number
// above 7, is refused.
TEST(ArgumentTextTest, OutputLists) {
    EXPECT_EQ(ctl::parseOutputList("0,3,7"), 0x89);
    EXPECT_EQ(ctl::parseOutputList("7,7"), 0x80);
    EXPECT_EQ(ctl::parseOutputList(""), 0x00);
    EXPECT_EQ(ctl::parseOutputList("0,"), std::nullopt);
    EXPECT_EQ(ctl::parseOutputList(",1"), std::nullopt);
    EXPECT_EQ(ctl::parseOutputList("8"), std::nullopt);
}

// In both expectations, nullopt means the text is refused.
struct DurationCase {
    const char* text;
    std::optional<std::chrono::milliseconds> duration;  // as a duration option takes it
    std::optional<std::chrono::milliseconds> seconds;   // as listen --seconds takes it
};

// A bare number is milliseconds to parseDuration but seconds to parseSeconds, so "250" gives 250ms
// and 250s. A unit makes the two agree. The limit is 86,400,000 ms (one day): one more
// millisecond, 86401s, or that bare number read as seconds is refused. Zero and anything under a
// millisecond are refused too.
TEST(ArgumentTextTest, DurationsTakeUnitsAndBareNumbersKeepTheirOldMeaning) {
    using std::nullopt;
    const DurationCase cases[] = {
        {"250", 250ms, 250s},
        {"250ms", 250ms, 250ms},
        {"2s", 2s, 2s},
        {"1.5s", 1500ms, 1500ms},
        {".5s", 500ms, 500ms},
        {"0.001s", 1ms, 1ms},
        {"2min", 120s, 120s},
        {"1.5", nullopt, 1500ms},  // a bare number of milliseconds is whole
        {".5", nullopt, 500ms},
        {"86400000", 86'400'000ms, nullopt},
        {"86400001", nullopt, nullopt},
        {"86401s", nullopt, nullopt},
        {"0", nullopt, nullopt},
        {"0s", nullopt, nullopt},
        {"0.0001s", nullopt, nullopt},  // below a millisecond
        {"1.s", nullopt, nullopt},
        {".s", nullopt, nullopt},
        {"s", nullopt, nullopt},
        {"-1s", nullopt, nullopt},
        {"+1s", nullopt, nullopt},
        {"1 s", nullopt, nullopt},
        {"1h", nullopt, nullopt},
        {"", nullopt, nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ctl::parseDuration(c.text), c.duration) << "'" << c.text << "'";
        EXPECT_EQ(ctl::parseSeconds(c.text), c.seconds) << "'" << c.text << "' as seconds";
    }
}

// The explanation must name a fault exactly when the window's parser refuses the text, for every
// short text over the characters that matter: digits, letters past F, separators, blanks and
// control characters around the line.
TEST(HexDiagnosisTest, NamesAFaultExactlyWhenTheParserRefuses) {
    // There are ten characters, counting the NUL. It is appended on its own because inside the
    // literal it would end the C string.
    const std::string alphabet = std::string("0fFgz ,\t\xE9") + '\0';
    std::vector<std::string> texts{""};
    // Each round extends only the texts one shorter than the new length, so every text of 0 to 5
    // characters is built once: 1+10+100+1000+10000+100000 = 111111 texts.
    for (int length = 1; length <= 5; ++length) {
        std::vector<std::string> longer;
        for (const auto& text : texts) {
            if (text.size() + 1 == static_cast<std::size_t>(length)) {
                for (const char c : alphabet) {
                    longer.push_back(text + c);
                }
            }
        }
        texts.insert(texts.end(), longer.begin(), longer.end());
    }
    for (const auto& text : texts) {
        std::string bytes;
        const bool accepted = protocol::HexTextToBytes(text, bytes);
        const std::string why = ctl::explainHexError(text);
        // An explanation that starts any other way counts as accepting the text. The check below
        // demands that the parser accept exactly the texts the explanation does not fault.
        const bool namesAFault = why.starts_with("position ") || why.starts_with("no hex digits");
        EXPECT_NE(accepted, namesAFault) << "text \"" << text << "\": " << why;
    }
}

// The explanation is matched only as a prefix, so a hint after the fault may change freely.
struct HexErrorCase {
    const char* name;
    friend void PrintTo(const HexErrorCase& c, std::ostream* os) { *os << c.name; }
    const char* text;
    const char* explanation;  // its start
};

class HexErrorTest : public ::testing::TestWithParam<HexErrorCase> {};

// Positions are 1-based in the text as typed, counting leading blanks: in "  ff zz" the first 'z'
// is at 6.
TEST_P(HexErrorTest, GivesThePositionInTheTextAsTyped) {
    EXPECT_TRUE(ctl::explainHexError(GetParam().text).starts_with(GetParam().explanation))
        << ctl::explainHexError(GetParam().text);
}

// The literals are split after \x01 and \xE9 because a hex escape takes every hex digit that
// follows; "\x01f" would be a single character. Bytes that are not printable appear in the
// explanation as \xNN.
INSTANTIATE_TEST_SUITE_P(
    Ctl, HexErrorTest,
    ::testing::ValuesIn(std::vector<HexErrorCase>{
        {"empty", "", "no hex digits"},
        {"blanks_only", "   ", "no hex digits"},
        {"one_digit", "1", "position 1: '1' has no second hex digit"},
        {"three_digits", "fff", "position 3: 'f' stands where a separator belongs"},
        {"two_blanks", "ff  fa", "position 4: a blank is not a hex digit"},
        {"comma_at_the_end", "ff fa,", "position 6: ',' ends the text where a byte should follow"},
        {"c_style_prefix", "0x41", "position 2: 'x' is not a hex digit"},
        {"g_as_a_digit", "fg", "position 2: 'g' is not a hex digit"},
        {"counted_from_the_first_blank", "  ff zz", "position 6: 'z' is not a hex digit"},
        {"control_byte_shown_as_code",
         "f\x01"
         "f",
         "position 2: \\x01 is not a hex digit"},
        {"high_byte_as_digit",
         "\xE9"
         "f",
         "position 1: \\xE9 is not a hex digit"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// maskText gives two uppercase hex digits. bitsText lists bit 7 first. onInputsJson lists the
// inputs whose bit is clear: 0x3C is 00111100, so inputs 0, 1, 6 and 7 are on.
TEST(OutputFormatTest, MasksPrintAsTheByteTheControllerSent) {
    EXPECT_EQ(ctl::maskText(0x3C), "0x3C");
    EXPECT_EQ(ctl::maskText(0x05), "0x05");
    EXPECT_EQ(ctl::bitsText(0x3C), "inputs 7..0: 0 0 1 1 1 1 0 0");
    EXPECT_EQ(ctl::bitsText(0x01), "inputs 7..0: 0 0 0 0 0 0 0 1");
    // On is lit: the bit clear.
    EXPECT_EQ(ctl::onInputsJson(0x3C), "[0,1,6,7]");
    EXPECT_EQ(ctl::onInputsJson(0xFF), "[]");
    EXPECT_EQ(ctl::onInputsJson(0x00), "[0,1,2,3,4,5,6,7]");
}

// Sub-millisecond time is cut off, not rounded: 7ms 999us prints as .007.
TEST(OutputFormatTest, TimeIsUtcWithMilliseconds) {
    const std::chrono::sys_days day = std::chrono::year{2026} / 12 / 12;
    const auto time = day + 19h + 40min + 5s + 7ms + 999us;
    EXPECT_EQ(ctl::isoTime(time), "2026-12-12T19:40:05.007Z");
}

TEST(OutputFormatTest, JsonStringsKeepEveryByte) {
    EXPECT_EQ(ctl::jsonString("QM47\r\n"), R"("QM47\r\n")");
    EXPECT_EQ(ctl::jsonString("\"\\/"), R"("\"\\/")");
    EXPECT_EQ(ctl::jsonString(std::string("\0\x1B\x7F", 3)), R"("\u0000\u001B\u007F")");
    EXPECT_EQ(ctl::jsonString("\xE9\xFF"), "\"\u00E9\u00FF\"");
}

struct HostCase {
    const char* text;
    std::optional<std::string> host;  // as written before ":PORT" again; nullopt: refused
    std::uint16_t port;
};

// What HOST:PORT takes, for qm47ctl and (the host) for qm47-sim: nothing a resolver or
// inet_aton would read in a way the user did not write.
TEST(HostAddressTest, TakesQuadsBracketedIpv6AndNamesExactly) {
    using std::nullopt;
    // Refused forms include a leading zero, a short or hex or single-number IPv4, any blank, a
    // signed or zero-padded port, port 0 or 65536, IPv6 without brackets, brackets with no port, a
    // bracketed IPv4, a hyphen at either end of a name, an empty label, an underscore, and an
    // empty host.
    const HostCase cases[] = {
        {"127.0.0.1:5000", "127.0.0.1", 5000},
        {"[::1]:5000", "[::1]", 5000},
        {"localhost:65535", "localhost", 65535},
        {"io-47.bench.example:23", "io-47.bench.example", 23},
        {"0127.0.0.1:5000", nullopt, 0},
        {"127.1:5000", nullopt, 0},
        {"0x7f000001:5000", nullopt, 0},
        {"2130706433:5000", nullopt, 0},
        {" 127.0.0.1:5000", nullopt, 0},
        {"127.0.0.1 :5000", nullopt, 0},
        {"127.0.0.1:+5000", nullopt, 0},
        {"127.0.0.1: 5000", nullopt, 0},
        {"127.0.0.1:05000", nullopt, 0},
        {"127.0.0.1:0", nullopt, 0},
        {"127.0.0.1:65536", nullopt, 0},
        {"127.0.0.1:", nullopt, 0},
        {"::1:5000", nullopt, 0},
        {"[::1]", nullopt, 0},
        {"[127.0.0.1]:5000", nullopt, 0},
        {"-bench:5000", nullopt, 0},
        {"bench-:5000", nullopt, 0},
        {"be..nch:5000", nullopt, 0},
        {"bad_name:5000", nullopt, 0},
        {":5000", nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = tools::parseHostAndPort(c.text);
        // An ASSERT, so a mismatch ends the test before *c.host or parsed is read for a case that
        // has none. An accepted host is echoed as written, brackets included.
        ASSERT_EQ(parsed.has_value(), c.host.has_value()) << "'" << c.text << "'";
        if (parsed) {
            EXPECT_EQ(parsed->host.text(), *c.host);
            EXPECT_EQ(parsed->port, c.port);
        }
    }
}

// A TAP point is ASCII and shows each byte once: a control byte's picture, as the messages
// carry it, is that byte's hex as last_received gives it, not the hex of the picture's own bytes.
TEST(TapTestPointTest, ShowsEachByteOnceInAscii) {
    ctl::SuiteResult suite;
    suite.file = "a.check";
    suite.target.name = "c1";
    ctl::TestResult test;
    // The literal is split so the hex escape \xBC does not take the 'f' of "fung" as a third
    // digit.
    test.name =
        "Pr\xC3\xBC"
        "fung \xE2\x80\x93 \xE2\x90\x9B";
    test.step = "a.check:2: ayt => caf\xC3\xA9";
    test.message = "expected caf\xC3\xA9, got caf\xC3\xA9\xE2\x90\x9B[2J<9B>";
    test.expected = "caf\xC3\xA9";
    test.got = "caf\xC3\xA9\xE2\x90\x9B[2J<9B>\xE2\x90\xA1\xE2\x90\x80";
    // The raw bytes arrive here, while got and message hold pictures of control bytes. The
    // expected output shows the ESC picture E2 90 9B turned into <1B>, the byte it pictures, and
    // the ASCII text "<9B>" passed through as typed.
    test.lastReceived = "caf\xC3\xA9\x1B[2J\x9B\x7F\r\n";
    const std::string point = ctl::tapTestPoint(1, suite, test);
    // The YAML block follows a "  ---" line, which must exist before its fields are looked for.
    const std::size_t yaml = point.find("  ---");
    ASSERT_NE(yaml, std::string::npos);
    EXPECT_NE(point.find("  message: \"expected caf<C3><A9>, got caf<C3><A9><1B>[2J<9B>\""),
              std::string::npos)
        << point;
    EXPECT_NE(point.find("  got: \"caf<C3><A9><1B>[2J<9B><7F><00>\""), std::string::npos) << point;
    EXPECT_NE(point.find("  last_received: \"caf<C3><A9><1B>[2J<9B><7F><0D><0A>\""),
              std::string::npos)
        << point;
    // The first line reads "not ok", the number, " - ", the target name, the file and the test
    // name. Each non-ASCII byte is written as <XX>, and the picture at the end becomes <1B>.
    EXPECT_EQ(point.substr(0, point.find('\n')),
              "not ok 1 - c1 a.check: Pr<C3><BC>fung <E2><80><93> <1B>");
    // Every character of the whole point must be printable ASCII or a newline.
    for (const char c : point) {
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7E)) << point;
    }
}

}  // namespace
