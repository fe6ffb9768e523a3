/*
 * Splits the text at dots into four fields, reads each with a field reader (the strict decimal one
 * by default), holds it to 0..255 and shifts it in, so the first field ends up in the top byte.
 */
#include "text/dotted_quad.h"

namespace text {

namespace {

std::optional<long> strictDecimal(std::string_view field) {
    // At most three digits keeps the value below 1000, so the sum cannot overflow. "0" alone
    // passes; "00" and "07" do not.
    if (field.empty() || field.size() > 3 || (field.size() > 1 && field.front() == '0')) {
        return std::nullopt;
    }
    long value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<std::uint32_t> parseDottedQuad(std::string_view text) {
    return parseDottedQuad(text, strictDecimal);
}

std::optional<std::uint32_t> parseDottedQuad(std::string_view text,
                                             const QuadFieldReader& readField) {
    std::uint32_t address = 0;
    for (int field = 0; field < 4; ++field) {
        const auto dot = field < 3 ? text.find('.') : std::string_view::npos;
        if (field < 3 && dot == std::string_view::npos) {
            return std::nullopt;
        }
        const auto value = readField(text.substr(0, dot));
        if (!value || *value < 0 || *value > 255) {
            return std::nullopt;
        }
        address = (address << 8) | static_cast<std::uint32_t>(*value);
        text.remove_prefix(dot == std::string_view::npos ? text.size() : dot + 1);
    }
    return address;
}

}  // namespace text
