#include "text/control_bytes.h"

namespace text {

void appendUtf8(std::string& out, char32_t codePoint) {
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
        constexpr char kHexDigits[] = "0123456789ABCDEF";
        out += '<';
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0x0F];
        out += '>';
        return;
    }
    appendUtf8(out, look.codePoint);
}

}  // namespace text
