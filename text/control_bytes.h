// How a received byte may reach a screen or a terminal. Bytes 0x00-0x1F, DEL and 0x80-0x9F are
// commands to a terminal (ESC and the C1 control-sequence introducer 0x9B among them), so they
// never reach one as themselves: the window's log and qm47ctl's plain output both follow this
// one rule. Line breaks are the caller's: each decides what CR and LF end.
#pragma once

#include <string>
#include <string_view>

namespace text {

struct ByteLook {
    enum class Kind {
        Itself,   // printable ASCII, or Latin-1 0xA0-0xFF: the character of the same code
        Picture,  // 0x00-0x1F and DEL: the Unicode control picture U+2400-U+241F, U+2421
        Hex,      // 0x80-0x9F, which have no picture: the byte's two hex digits, boxed
    };
    Kind kind;
    char32_t codePoint;  // the picture for Picture; the byte's own code otherwise
};

// Inline: the log looks up every byte it shows.
constexpr ByteLook lookOf(unsigned char byte) {
    if (byte < 0x20) {
        return {ByteLook::Kind::Picture, static_cast<char32_t>(0x2400 + byte)};
    }
    if (byte == 0x7F) {
        return {ByteLook::Kind::Picture, U'\u2421'};
    }
    if (byte >= 0x80 && byte < 0xA0) {
        return {ByteLook::Kind::Hex, byte};
    }
    return {ByteLook::Kind::Itself, byte};
}

// The byte whose picture (as lookOf gives it, in UTF-8) `utf8` starts with; -1 when it starts
// with none. For text that already shows its control bytes as pictures.
int pictureByteAt(std::string_view utf8);

// `codePoint` (below U+10000) in UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

// One byte for a terminal, in UTF-8: Itself as its character, Picture as the picture, Hex as
// "<9B>" (as less(1) shows such bytes).
void appendTerminalByte(std::string& out, unsigned char byte);

}  // namespace text
