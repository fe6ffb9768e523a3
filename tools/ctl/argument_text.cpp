#include "ctl/argument_text.h"

#include <charconv>

namespace ctl {

namespace {

constexpr std::uint64_t kDayMs = 86'400'000;

// The whole text as digits of `base`; nullopt for anything else or an overflow.
std::optional<std::uint64_t> unsignedNumber(std::string_view text, int base) {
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

std::optional<std::chrono::milliseconds> parseMilliseconds(std::string_view text) {
    const auto value = unsignedNumber(text, 10);
    if (!value || *value == 0 || *value > kDayMs) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(*value);
}

std::optional<std::chrono::milliseconds> parseSeconds(std::string_view text) {
    const auto dot = text.find('.');
    const auto whole = unsignedNumber(text.substr(0, dot), 10);
    if (!whole || *whole > kDayMs / 1000) {
        return std::nullopt;
    }
    std::uint64_t ms = *whole * 1000;
    if (dot != std::string_view::npos) {
        const std::string_view fraction = text.substr(dot + 1);
        if (fraction.empty() || fraction.size() > 3 || !unsignedNumber(fraction, 10)) {
            return std::nullopt;
        }
        std::uint64_t scale = 100;
        for (const char digit : fraction) {
            ms += static_cast<std::uint64_t>(digit - '0') * scale;
            scale /= 10;
        }
    }
    if (ms == 0 || ms > kDayMs) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(ms);
}

std::optional<std::uint64_t> parseCount(std::string_view text, std::uint64_t limit) {
    const auto value = unsignedNumber(text, 10);
    if (!value || *value == 0 || *value > limit) {
        return std::nullopt;
    }
    return value;
}

}  // namespace ctl
