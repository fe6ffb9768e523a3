/*
 * Turns terminal bytes into display text and reads control pictures back into bytes.
 * appendTerminalByte asks lookOf how a byte should appear, then writes either a bracketed
 * two-digit hex form or a code point that appendUtf8 encodes. pictureByteAt recognises a control
 * picture at the start of a UTF-8 string and returns the byte it stands for, or -1.
 */
#include "text/control_bytes.h"

namespace text {

void appendUtf8(std::string& out, char32_t codePoint) {
    // The branch is chosen by size. For example, U+00E9 takes the two-byte branch and gives C3 A9,
    // and U+2400 takes the three-byte branch and gives E2 90 80.
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

void appendTerminalByte(std::string& out, unsigned char byte) {
    const ByteLook look = lookOf(byte);
    if (look.kind == ByteLook::Kind::Hex) {
        // Upper-case digits, indexed by each nibble. For example, if lookOf gives Hex for byte
        // 0x1B, the four characters <1B> are written.
        constexpr char kHexDigits[] = "0123456789ABCDEF";
        out += '<';
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0x0F];
        out += '>';
        return;
    }
    appendUtf8(out, look.codePoint);
}

int pictureByteAt(std::string_view utf8) {
    // U+2400-U+247F in UTF-8: E2 90 80-BF.
    if (utf8.size() < 3 || static_cast<unsigned char>(utf8[0]) != 0xE2 ||
        static_cast<unsigned char>(utf8[1]) != 0x90) {
        return -1;
    }
    // For example, E2 90 81 gives U+2401 and returns 1. A third byte below 0x80 wraps the unsigned
    // subtraction to a value outside both ranges, so it yields -1.
    const char32_t codePoint = 0x2400 + (static_cast<unsigned char>(utf8[2]) - 0x80U);
    if (codePoint >= 0x2400 && codePoint < 0x2420) {
        return static_cast<int>(codePoint - 0x2400);
    }
    // E2 90 A1 gives U+2421, which maps to 0x7F. Other third bytes from 0xA0 to 0xBF give -1.
    return codePoint == U'\u2421' ? 0x7F : -1;
}

}  // namespace text
