/*
 * Parses qm47ctl's numeric arguments. Every parser rests on unsignedNumber, which takes the whole
 * text in one base. parseOutputList builds a mask through parseBitNumber. parseDuration and
 * parseSeconds pick a unit, then hand the number to scaledNumber for the fixed-point arithmetic
 * and range check.
 */
#include "ctl/argument_text.h"

#include <charconv>

namespace ctl {

namespace {

constexpr std::uint64_t kDayMs = 86'400'000;

// The whole text as digits of `base`; nullopt for anything else or an overflow.
std::optional<std::uint64_t> unsignedNumber(std::string_view text, int base) {
    // The sign test is explicit. from_chars reports an overflow as result_out_of_range and a stray
    // character as an early end; both are refused below.
    if (text.empty() || text.front() == '+' || text.front() == '-') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::uint8_t> parseMask(std::string_view text) {
    int base = 10;
    // Only a prefix followed by at least one more character changes the base: "0x1F" gives 31,
    // "0b101" gives 5, and a bare "0x" stays decimal and fails.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
        base = 2;
    }
    if (base != 10) {
        text.remove_prefix(2);
    }
    const auto value = unsignedNumber(text, base);
    if (!value || *value > 0xFF) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*value);
}

std::optional<unsigned> parseBitNumber(std::string_view text) {
    const auto value = unsignedNumber(text, 10);
    if (!value || *value > 7) {
        return std::nullopt;
    }
    return static_cast<unsigned>(*value);
}

std::optional<std::uint8_t> parseOutputList(std::string_view text) {
    std::uint8_t mask = 0;
    if (text.empty()) {
        return mask;
    }
    while (true) {
        const auto comma = text.find(',');
        // Each piece between commas must be a number 0..7, so "3," or ",3" fails. "0,3,7" sets
        // bits 0, 3 and 7, mask 0x89; a repeated number changes nothing.
        const auto bit = parseBitNumber(text.substr(0, comma));
        if (!bit) {
            return std::nullopt;
        }
        mask = static_cast<std::uint8_t>(mask | (1U << *bit));
        if (comma == std::string_view::npos) {
            return mask;
        }
        text.remove_prefix(comma + 1);
    }
}

namespace {

// "1.5" as a number of `unitMs` milliseconds: digits, at most one dot, digits on at least one
// side of it; nullopt unless it comes to whole milliseconds from 1 to a day.
std::optional<std::chrono::milliseconds> scaledNumber(std::string_view text, std::uint64_t unitMs) {
    const auto dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    if (whole.empty() && fraction.empty()) {
        return std::nullopt;
    }
    std::uint64_t ms = 0;
    if (!whole.empty()) {
        const auto value = unsignedNumber(whole, 10);
        // Capping the whole part at a day's worth of units keeps the product from overflowing
        // before the final range test.
        if (!value || *value > kDayMs / unitMs) {
            return std::nullopt;
        }
        ms = *value * unitMs;
    }
    if (dot != std::string_view::npos) {
        if (fraction.empty() || !unsignedNumber(fraction, 10)) {
            return std::nullopt;
        }
        // Each decimal is a tenth of the one before; what is left must come to whole ms.
        std::uint64_t numerator = 0;
        std::uint64_t denominator = 1;
        for (const char digit : fraction) {
            // A ninth fractional digit is refused, since the denominator is then 10^8 and above a
            // day's ms. This keeps numerator × unitMs well inside 64 bits.
            if (denominator > kDayMs) {
                return std::nullopt;
            }
            numerator = numerator * 10 + static_cast<std::uint64_t>(digit - '0');
            denominator *= 10;
        }
        // "1.5s" gives 1000 + 5 × 1000 / 10 = 1500 ms. "1.0005s" gives 5 × 1000 % 10000 ≠ 0 and
        // fails, and so does "1.5ms".
        if ((numerator * unitMs) % denominator != 0) {
            return std::nullopt;
        }
        ms += numerator * unitMs / denominator;
    }
    // "0s" comes to zero and is refused here.
    if (ms == 0 || ms > kDayMs) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(ms);
}

}  // namespace

std::optional<std::chrono::milliseconds> parseDuration(std::string_view text) {
    struct Unit {
        std::string_view suffix;
        std::uint64_t ms;
    };
    // "ms" before "s": the longer suffix wins.
    for (const Unit unit : {Unit{"ms", 1}, Unit{"min", 60'000}, Unit{"s", 1000}}) {
        if (text.ends_with(unit.suffix)) {
            return scaledNumber(text.substr(0, text.size() - unit.suffix.size()), unit.ms);
        }
    }
    if (text.find('.') != std::string_view::npos) {
        return std::nullopt;  // a bare number is whole milliseconds
    }
    return scaledNumber(text, 1);
}

std::optional<std::chrono::milliseconds> parseSeconds(std::string_view text) {
    // A last character that is not a digit means a unit (or junk), so parseDuration decides. "2"
    // and ".5" stay seconds: 2000 and 500 ms. An empty text fails in scaledNumber.
    if (!text.empty() && (text.back() < '0' || text.back() > '9')) {
        return parseDuration(text);
    }
    return scaledNumber(text, 1000);
}

std::optional<std::uint64_t> parseCount(std::string_view text, std::uint64_t limit) {
    const auto value = unsignedNumber(text, 10);
    // Zero is refused, so a count is at least 1.
    if (!value || *value == 0 || *value > limit) {
        return std::nullopt;
    }
    return value;
}

}  // namespace ctl
