/*
 * Checks the byte display rules over all 256 byte values and over a table of named rows. C0 bytes
 * and DEL get a picture code point, 0x80..0x9F a hex form, and the rest show as themselves.
 * pictureByteAt maps a picture back to its byte.
 */
#include "text/control_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = text::ByteLook::Kind;

// Traced: 0x1B gives Picture, 0x9B gives Hex, and 0x20 and 0xA0 give Itself.
Kind expectedKind(unsigned byte) {
    if (byte < 0x20 || byte == 0x7F) {
        return Kind::Picture;
    }
    return byte >= 0x80 && byte < 0xA0 ? Kind::Hex : Kind::Itself;
}

// Every byte: the kind its range gives, and for a terminal nothing it could act on: no C0 byte,
// no DEL, no C1 control in UTF-8 (C2 80..C2 9F), and the same text the window's picture shows.
TEST(ControlBytes, NoByteReachesATerminalAsACommand) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const auto look = text::lookOf(static_cast<unsigned char>(byte));
        EXPECT_EQ(look.kind, expectedKind(byte));
        std::string shown;
        text::appendTerminalByte(shown, static_cast<unsigned char>(byte));
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const auto c = static_cast<unsigned char>(shown[i]);
            EXPECT_FALSE(c < 0x20 || c == 0x7F);
            EXPECT_FALSE(c == 0xC2 && i + 1 < shown.size() &&
                         static_cast<unsigned char>(shown[i + 1]) < 0xA0);
        }
        // Hex bytes are left out here: their terminal text is a bracketed form such as "<9B>", not
        // the UTF-8 of their code point.
        if (look.kind != Kind::Hex) {
            std::string picture;
            text::appendUtf8(picture, look.codePoint);
            EXPECT_EQ(shown, picture);
        }
        // A picture reads back as its byte; nothing else reads as one.
        EXPECT_EQ(text::pictureByteAt(shown + "x"),
                  look.kind == Kind::Picture ? static_cast<int>(byte) : -1);
    }
    // U+2420 lies between the pictures of 0x1F and DEL, and U+2422 just past DEL's. Neither these
    // nor their first two bytes, a cut UTF-8 sequence, may read as a byte.
    for (const char32_t neighbour : {U'\u2420', U'\u2422', U'\u247F'}) {
        std::string picture;
        text::appendUtf8(picture, neighbour);
        EXPECT_EQ(text::pictureByteAt(picture), -1);
        EXPECT_EQ(text::pictureByteAt(picture.substr(0, 2)), -1);
    }
}

struct ShownCase {
    const char* name;
    // Prints the row name rather than the fields when a case fails.
    friend void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }
    unsigned char byte;
    char32_t codePoint;
    const char* terminal;
};

class ControlByteShown : public testing::TestWithParam<ShownCase> {};

TEST_P(ControlByteShown, AsPictureHexOrItself) {
    const ShownCase& c = GetParam();
    EXPECT_EQ(text::lookOf(c.byte).codePoint, c.codePoint);
    std::string shown;
    text::appendTerminalByte(shown, c.byte);
    EXPECT_EQ(shown, c.terminal);
}

// Each row's name becomes its test name, so the names must stay unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Rows, ControlByteShown,
    testing::Values(
        ShownCase{"Nul", 0x00, U'\u2400', "\u2400"}, ShownCase{"Tab", 0x09, U'\u2409', "\u2409"},
        ShownCase{"Escape", 0x1B, U'\u241B', "\u241B"},
        ShownCase{"UnitSeparator", 0x1F, U'\u241F', "\u241F"}, ShownCase{"Space", 0x20, U' ', " "},
        ShownCase{"Tilde", 0x7E, U'~', "~"}, ShownCase{"Del", 0x7F, U'\u2421', "\u2421"},
        ShownCase{"FirstC1", 0x80, 0x80, "<80>"}, ShownCase{"Csi", 0x9B, 0x9B, "<9B>"},
        ShownCase{"LastC1", 0x9F, 0x9F, "<9F>"}, ShownCase{"NoBreakSpace", 0xA0, 0xA0, "\u00A0"},
        ShownCase{"EAcute", 0xE9, 0xE9, "\u00E9"}, ShownCase{"YDiaeresis", 0xFF, 0xFF, "\u00FF"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
