// The one rule by which qm47ctl shows bytes it did not make, on a terminal and in its reports.
#include "ctl/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ctl::XmlPlace;

struct ShownCase {
    const char* name;
    std::string bytes;
    std::string terminal;   // terminalText
    std::string oneLine;    // oneLineText
    std::string xml;        // xmlEscaped as character data
    std::string attribute;  // xmlEscaped as an attribute value
};

class ShownTextTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownTextTest, ShowsEachByteOnceByTheOneRule) {
    const ShownCase& c = GetParam();
    EXPECT_EQ(ctl::terminalText(c.bytes), c.terminal);
    EXPECT_EQ(ctl::oneLineText(c.bytes), c.oneLine);
    EXPECT_EQ(ctl::xmlEscaped(c.bytes), c.xml);
    EXPECT_EQ(ctl::xmlEscaped(c.bytes, XmlPlace::Attribute), c.attribute);
    // Shown text shown again stays as it is: a report built from shown parts is not mangled.
    EXPECT_EQ(ctl::oneLineText(c.oneLine), c.oneLine);
}

INSTANTIATE_TEST_SUITE_P(
    Ctl, ShownTextTest,
    ::testing::ValuesIn(std::vector<ShownCase>{
        {"utf8_stays",
         "Pr\xC3\xBC"
         "fung caf\xC3\xA9 \xF0\x9F\x98\x80",
         "Pr\xC3\xBC"
         "fung caf\xC3\xA9 \xF0\x9F\x98\x80",
         "Pr\xC3\xBC"
         "fung caf\xC3\xA9 \xF0\x9F\x98\x80",
         "Pr\xC3\xBC"
         "fung caf\xC3\xA9 \xF0\x9F\x98\x80",
         "Pr\xC3\xBC"
         "fung caf\xC3\xA9 \xF0\x9F\x98\x80"},
        // ESC [ 2 J would clear the screen; BEL would ring.
        {"c0_and_del_as_pictures", std::string("\x1B[2J\a\0\x7F", 7), "\u241B[2J\u2407\u2400\u2421",
         "\u241B[2J\u2407\u2400\u2421", "\u241B[2J\u2407\u2400\u2421",
         "\u241B[2J\u2407\u2400\u2421"},
        {"line_ends", "a\r\nb\nc\rd\r\r\n", "a\nb\nc\nd\n\n",
         "a\u240D\u240Ab\u240Ac\u240Dd\u240D\u240D\u240A", "a&#13;\nb\nc&#13;d&#13;&#13;\n",
         "a&#13;&#10;b&#10;c&#13;d&#13;&#13;&#10;"},
        {"markup", "a<b>&\"'\t]]>", "a<b>&\"'\u2409]]>", "a<b>&\"'\u2409]]>",
         "a&lt;b&gt;&amp;&quot;&apos;\t]]&gt;", "a&lt;b&gt;&amp;&quot;&apos;&#9;]]&gt;"},
        // The C1 control-sequence introducer, raw and in UTF-8.
        {"c1_raw_and_in_utf8", "\x9B[2J\xC2\x9B", "<9B>[2J<9B>", "<9B>[2J<9B>",
         "&lt;9B&gt;[2J&lt;9B&gt;", "&lt;9B&gt;[2J&lt;9B&gt;"},
        {"latin1_is_no_utf8", "caf\xE9\xFF", "caf<E9><FF>", "caf<E9><FF>",
         "caf&lt;E9&gt;&lt;FF&gt;", "caf&lt;E9&gt;&lt;FF&gt;"},
        {"overlong_surrogate_nonchar_cut", "\xC0\xAF\xED\xA0\x80\xEF\xBF\xBF\xE2\x82",
         "<C0><AF><ED><A0><80><EF><BF><BF><E2><82>", "<C0><AF><ED><A0><80><EF><BF><BF><E2><82>",
         "&lt;C0&gt;&lt;AF&gt;&lt;ED&gt;&lt;A0&gt;&lt;80&gt;&lt;EF&gt;&lt;BF&gt;&lt;BF&gt;&lt;E2&"
         "gt;&lt;82&gt;",
         "&lt;C0&gt;&lt;AF&gt;&lt;ED&gt;&lt;A0&gt;&lt;80&gt;&lt;EF&gt;&lt;BF&gt;&lt;BF&gt;&lt;E2&"
         "gt;&lt;82&gt;"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// A report names the bytes that crossed the wire: no control as a picture, text kept as text.
TEST(ShownTextTest, WireTextShowsEveryControlAsItsHexDigits) {
    EXPECT_EQ(ctl::wireText("\xFF\xFA,\x96\x05\xFF\xF0"), "<FF><FA>,<96><05><FF><F0>");
    EXPECT_EQ(ctl::wireText(std::string("ok\r\n\0\x7F", 6)), "ok<0D><0A><00><7F>");
    EXPECT_EQ(ctl::wireText("caf\xC3\xA9 \xC2\x9B"), "caf\xC3\xA9 <9B>");
}

// Every byte value alone: shown as valid UTF-8 that holds no control character at all.
TEST(ShownTextTest, NoByteReachesATerminalAsAControl) {
    for (int b = 0; b < 256; ++b) {
        const std::string shown = ctl::oneLineText(std::string(1, static_cast<char>(b)));
        SCOPED_TRACE(b);
        ASSERT_FALSE(shown.empty());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const auto c = static_cast<unsigned char>(shown[i]);
            EXPECT_FALSE(c < 0x20 || c == 0x7F) << shown;
            EXPECT_FALSE(c == 0xC2 && i + 1 < shown.size() &&
                         static_cast<unsigned char>(shown[i + 1]) < 0xA0)
                << "a C1 control in UTF-8: " << shown;
        }
        EXPECT_EQ(ctl::oneLineText(shown), shown);
    }
}

TEST(ShownTextTest, AStreamHoldsBackOnlyACharacterItCut) {
    EXPECT_EQ(ctl::incompleteUtf8Tail("caf\xC3"), 1u);
    EXPECT_EQ(ctl::incompleteUtf8Tail("\xE2\x90"), 2u);
    EXPECT_EQ(ctl::incompleteUtf8Tail("\xF0\x9F\x98"), 3u);
    EXPECT_EQ(ctl::incompleteUtf8Tail("caf\xC3\xA9"), 0u);
    EXPECT_EQ(ctl::incompleteUtf8Tail("abc"), 0u);
    EXPECT_EQ(ctl::incompleteUtf8Tail("\x9B"), 0u);
}

}  // namespace
