/*
 * Turns arbitrary bytes into text that is safe to print, one character at a time.
 * appendShownCharacter looks at the lead byte, uses sequenceLength and decode to check any
 * multi-byte UTF-8 sequence, and appends the bytes unchanged, a control picture, or the byte as
 * bracketed hex; it returns how many input bytes it took. terminalText, oneLineText and wireText
 * each loop over it and differ only in how they treat line ends and controls. xmlEscaped first
 * writes references for markup and whitespace, then falls back to the same function.
 * incompleteUtf8Tail lets a caller hold back a sequence that was split between chunks.
 */
#include "ctl/shown_text.h"

#include <cstdint>

namespace ctl {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The length of the sequence that a UTF-8 lead byte starts, or 0 for no lead byte.
std::size_t sequenceLength(std::uint8_t lead) {
    // Lead bytes C0 and C1 could only start overlong two-byte forms, 80 to BF are continuation
    // bytes, and F5 to FF would start values above U+10FFFF. All of them therefore get 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// The code point of the well-formed UTF-8 sequence of `length` bytes at the start of `bytes`,
// or -1: overlong forms, surrogates and the noncharacters U+FFFE and U+FFFF (which XML cannot
// carry) are not shown as themselves.
long decode(std::string_view bytes, std::size_t length) {
    if (length == 0 || bytes.size() < length) {
        return -1;
    }
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    // The lead byte keeps only its low bits: for length 3 the mask is 0x7F >> 3 = 0x0F, so lead E2
    // contributes 0x2.
    std::uint32_t codePoint = lead & (0x7FU >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(bytes[i]);
        // The sequence is rejected as soon as one byte is not a continuation. The caller then
        // shows only the lead as hex and looks at this byte again on its own.
        if ((next & 0xC0U) != 0x80U) {
            return -1;
        }
        codePoint = (codePoint << 6) | (next & 0x3FU);
    }
    // The table is indexed by length, and its entries 0 and 1 are never reached. For example, E0
    // 80 80 decodes to 0, which is below 0x800, so it is rejected as overlong.
    constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kSmallest[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint == 0xFFFE ||
        codePoint == 0xFFFF) {
        return -1;
    }
    return static_cast<long>(codePoint);
}

void appendHexByte(std::string& out, std::uint8_t byte) {
    out += '<';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
    out += '>';
}

// U+2400 + byte for C0, U+2421 for DEL: three bytes of UTF-8.
void appendPicture(std::string& out, std::uint8_t byte) {
    // Example: byte 0x1B gives U+241B, which is encoded as E2 90 9B. Every picture lies between
    // U+2400 and U+2421, so three bytes always suffice.
    const unsigned codePoint = byte == 0x7F ? 0x2421U : 0x2400U + byte;
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
}

}  // namespace

std::size_t appendShownCharacter(std::string& out, std::string_view bytes, Controls controls) {
    // bytes must not be empty: the code reads bytes[0] before any check.
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    // CR, LF and TAB land here too. terminalText and xmlEscaped catch them earlier when they need
    // to treat them differently.
    if (lead < 0x20 || lead == 0x7F) {
        if (controls == Controls::hex) {
            appendHexByte(out, lead);
        } else {
            appendPicture(out, lead);
        }
        return 1;
    }
    if (lead < 0x80) {
        out += static_cast<char>(lead);
        return 1;
    }
    const std::size_t length = sequenceLength(lead);
    const long codePoint = decode(bytes, length);
    // A bad or truncated sequence consumes only its lead byte. So "\xE2(" shows as "<E2>(", and
    // the byte after the lead is shown by its own rule.
    if (codePoint < 0) {
        appendHexByte(out, lead);
        return 1;
    }
    // Code points 80 to 9F (C2 80 to C2 9F) are C1 controls. They are shown by their value, so C2
    // 9B gives "<9B>", the same as a raw 9B byte, which fails at sequenceLength.
    if (codePoint < 0xA0) {
        appendHexByte(out, static_cast<std::uint8_t>(codePoint));  // a C1 control in UTF-8
    } else {
        out.append(bytes.substr(0, length));
    }
    return length;
}

std::string terminalText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        if (bytes[0] == '\r' || bytes[0] == '\n') {
            out += '\n';
            // CR LF is taken as one line end, so it yields one '\n', not two. A CR at the very end
            // of the input also ends a line.
            bytes.remove_prefix(bytes.starts_with("\r\n") ? 2 : 1);
            continue;
        }
        bytes.remove_prefix(appendShownCharacter(out, bytes));
    }
    return out;
}

std::string oneLineText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        bytes.remove_prefix(appendShownCharacter(out, bytes));
    }
    return out;
}

std::string wireText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        bytes.remove_prefix(appendShownCharacter(out, bytes, Controls::hex));
    }
    return out;
}

std::string xmlEscaped(std::string_view bytes, XmlPlace place) {
    const bool inAttribute = place == XmlPlace::Attribute;
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t taken = 1;
        switch (bytes[0]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '\t':
                // Inside an attribute value, a parser would turn a raw TAB or LF into a blank. A
                // character reference keeps them; in text content they stay as they are.
                out += inAttribute ? "&#9;" : "\t";
                break;
            case '\n':
                out += inAttribute ? "&#10;" : "\n";
                break;
            case '\r':
                // CR is referenced in both places, since a parser would turn a raw CR into LF
                // anywhere.
                out += "&#13;";
                break;
            default: {
                // "<9B>" must reach the reader as text, not as markup.
                std::string shown;
                taken = appendShownCharacter(shown, bytes);
                // '<' itself was escaped above, so a shown character that starts with '<' and is
                // four bytes long can only be the hex form. For example "<9B>" becomes
                // "&lt;9B&gt;".
                if (shown.starts_with('<') && shown.size() == 4) {
                    out += "&lt;" + shown.substr(1, 2) + "&gt;";
                } else {
                    out += shown;
                }
            }
        }
        bytes.remove_prefix(taken);
    }
    return out;
}

std::size_t incompleteUtf8Tail(std::string_view bytes) {
    // The loop looks back at most three bytes, since a four-byte sequence can leave at most three
    // bytes waiting.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<std::uint8_t>(bytes[bytes.size() - back]);
        // The first byte from the end that is not a continuation starts the last sequence. For
        // "..E2 82", back = 2 finds E2; its length 3 is greater than 2, so 2 bytes are held back.
        // For "E2 82 AC" the length 3 is not greater than 3, so 0. An ASCII byte has length 0, so
        // 0.
        if ((byte & 0xC0U) != 0x80U) {
            const std::size_t length = sequenceLength(byte);
            return length > back ? back : 0;
        }
    }
    return 0;
}

}  // namespace ctl
