/*
 * Turns the values qm47ctl reports into text: a mask byte as hex, as a row of bits or as a JSON
 * list of its clear bits, a clock time in UTC ISO form, and received bytes escaped either for a
 * terminal or for a JSON string. Each function builds and returns a fresh string, and kHexDigits
 * serves both the mask text and the JSON escapes.
 */
#include "ctl/output_format.h"

#include <cstdio>
#include <ctime>

#include "protocol/hex_text.h"
#include "text/control_bytes.h"

namespace ctl {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

// High nibble first, then low: 0x3C gives '3' from 0x3C >> 4 and 'C' from 0x3C & 0x0F, so "0x3C".
std::string maskText(std::uint8_t mask) {
    return std::string("0x") + kHexDigits[mask >> 4] + kHexDigits[mask & 0x0F];
}

std::string bitsText(std::uint8_t mask) {
    std::string out = "inputs 7..0:";
    for (int bit = 7; bit >= 0; --bit) {
        out += ((mask >> bit) & 1) != 0 ? " 1" : " 0";
    }
    return out;
}

// A clear bit counts as on, and a comma goes before each digit but the first: 0x3C (bits 2 to 5
// set) gives [0,1,6,7], and 0xFF gives [].
std::string onInputsJson(std::uint8_t mask) {
    std::string out = "[";
    for (int bit = 0; bit < 8; ++bit) {
        if (((mask >> bit) & 1) == 0) {
            if (out.size() > 1) {
                out += ',';
            }
            out += static_cast<char>('0' + bit);
        }
    }
    return out + "]";
}

std::string isoTime(std::chrono::system_clock::time_point time) {
    // Floored to whole milliseconds; the whole seconds go to gmtime_r and the remainder becomes
    // the three-digit fraction.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[96];  // room for any int the fields could hold, which -Wformat-truncation counts
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}

std::string terminalText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b == '\r' || b == '\n') {
            out += '\n';
            // CR LF makes one line end because the LF is skipped, so "a\r\nb" gives two lines,
            // while "a\r\rb" gives three.
            if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
        } else {
            text::appendTerminalByte(out, b);
        }
    }
    return out;
}

std::string jsonString(std::string_view bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    out += "\\u00";
                    out += kHexDigits[b >> 4];
                    out += kHexDigits[b & 0x0F];
                } else {
                    text::appendUtf8(out, b);
                }
        }
    }
    return out + "\"";
}

std::string hexPairs(std::string_view bytes) {
    std::string out;
    protocol::appendHexDump(bytes, out);
    // pop_back drops the one character that appendHexDump leaves after the last pair, so the
    // result ends on a digit; an empty input stays empty.
    if (!out.empty()) {
        out.pop_back();
    }
    return out;
}

}  // namespace ctl
