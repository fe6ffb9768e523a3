/*
 * Formats one capture record as a text line and parses such a line back, with writer and reader
 * kept in step by shared fixed widths. appendCaptureLine writes the UTC time through appendTime
 * and a two-letter direction. It then writes either an event's words through the printable table,
 * or a byte count, lowercase hex cells from kSpacedHex and a printable column from kShown.
 * parseCaptureLine walks the same fields in order with readTime, readNumber and hexValue, and
 * returns nothing for any line whose length or separators do not match.
 */
#include "protocol/capture_line.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstring>

namespace protocol {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// " xx" for each byte value, padded to four so that a whole entry is copied at once.
constexpr auto kSpacedHex = [] {
    // Built at compile time; byte 0x2c gives the entry {' ', '2', 'c', ' '}.
    std::array<std::array<char, 4>, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        table[byte] = {' ', kHexDigits[byte >> 4], kHexDigits[byte & 0x0F], ' '};
    }
    return table;
}();

// The printable column: the byte itself, or '.'.
constexpr auto kShown = [] {
    std::array<char, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        table[byte] = byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
    }
    return table;
}();

// Writes `value` in decimal, left-padded with zeros to at least `width` digits: 7 with width 2
// gives "07", and 2026 with width 2 stays "2026".
void appendDigits(std::string& out, long long value, int width) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 || n < width);
    while (n > 0) {
        out.push_back(digits[--n]);
    }
}

// 2026-12-12T14:02:11.260118Z
void appendTime(std::string& out, std::int64_t unixMicros) {
    using namespace std::chrono;
    // Flooring to days puts a time before 1970 on its correct calendar day and leaves the time of
    // day non-negative for hh_mm_ss.
    const sys_time<microseconds> time{microseconds{unixMicros}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<microseconds> clock{time - day};
    appendDigits(out, static_cast<int>(date.year()), 4);
    out.push_back('-');
    appendDigits(out, static_cast<unsigned>(date.month()), 2);
    out.push_back('-');
    appendDigits(out, static_cast<unsigned>(date.day()), 2);
    out.push_back('T');
    appendDigits(out, clock.hours().count(), 2);
    out.push_back(':');
    appendDigits(out, clock.minutes().count(), 2);
    out.push_back(':');
    appendDigits(out, clock.seconds().count(), 2);
    out.push_back('.');
    appendDigits(out, clock.subseconds().count(), 6);
    out.push_back('Z');
}

// Any value other than received or sent, event included, writes "--", which the parser reads back
// as an event.
const char* directionWord(CaptureDirection direction) {
    switch (direction) {
        case CaptureDirection::received:
            return "rx";
        case CaptureDirection::sent:
            return "tx";
        case CaptureDirection::event:
            break;
    }
    return "--";
}

// Reads exactly `width` decimal digits at `pos`, then expects `after` (unless it is 0).
bool readNumber(std::string_view text, std::size_t& pos, std::size_t width, char after,
                long long& value) {
    // Fails before reading when fewer than `width` characters remain, so a torn line is never
    // indexed past its end.
    if (pos + width > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    pos += width;
    if (after != 0) {
        if (pos >= text.size() || text[pos] != after) {
            return false;
        }
        ++pos;
    }
    return true;
}

std::optional<std::int64_t> readTime(std::string_view text, std::size_t& pos) {
    using namespace std::chrono;
    long long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, us = 0;
    if (!readNumber(text, pos, 4, '-', y) || !readNumber(text, pos, 2, '-', mo) ||
        !readNumber(text, pos, 2, 'T', d) || !readNumber(text, pos, 2, ':', h) ||
        !readNumber(text, pos, 2, ':', mi) || !readNumber(text, pos, 2, '.', s) ||
        !readNumber(text, pos, 6, 'Z', us)) {
        return std::nullopt;
    }
    const year_month_day date{year{static_cast<int>(y)}, month{static_cast<unsigned>(mo)},
                              day{static_cast<unsigned>(d)}};
    // date.ok() rejects a day the month lacks, such as the 31st of April, and a month outside 1 to
    // 12.
    if (!date.ok() || h > 23 || mi > 59 || s > 59) {
        return std::nullopt;
    }
    const auto since = sys_days{date}.time_since_epoch() + hours{h} + minutes{mi} + seconds{s};
    // The six fraction digits are already microseconds and are added as they are: ".260118" adds
    // 260118.
    return duration_cast<microseconds>(since).count() + us;
}

// Lowercase only, matching what appendCaptureLine writes; an uppercase digit makes the line
// unreadable.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

void appendCaptureLine(std::string& out, std::int64_t unixMicros, CaptureDirection direction,
                       std::string_view bytes) {
    appendTime(out, unixMicros);
    out.push_back(' ');
    out += directionWord(direction);
    out.push_back(' ');
    // An event line carries count 0 and no hex, and its words follow the "0 " directly.
    if (direction == CaptureDirection::event) {
        out += "0 ";
        for (const char c : bytes) {
            out.push_back(kShown[static_cast<unsigned char>(c)]);
        }
        out.push_back('\n');
        return;
    }
    appendDigits(out, static_cast<long long>(bytes.size()), 1);
    // Sized once and filled in place: a flood's capture is four times its bytes, and a
    // push_back per character was most of its cost.
    const std::size_t at = out.size();
    // 4n+5 characters: 3n of hex cells, "  |", n printable characters, "|" and the newline; for 7
    // bytes that is 33.
    out.resize(at + bytes.size() * 4 + 5);
    char* to = out.data() + at;
    for (const char c : bytes) {
        // Four bytes copied, three kept: the next entry overwrites the padding.
        std::memcpy(to, kSpacedHex[static_cast<unsigned char>(c)].data(), 4);
        to += 3;
    }
    *to++ = ' ';
    *to++ = ' ';
    *to++ = '|';
    for (const char c : bytes) {
        *to++ = kShown[static_cast<unsigned char>(c)];
    }
    *to++ = '|';
    *to = '\n';
}

std::optional<CaptureRecord> parseCaptureLine(std::string_view line) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    CaptureRecord record;
    std::size_t pos = 0;
    const auto time = readTime(line, pos);
    // After the time come one blank, two direction letters and another blank, four characters in
    // all.
    if (!time || pos + 4 > line.size() || line[pos] != ' ' || line[pos + 3] != ' ') {
        return std::nullopt;
    }
    record.unixMicros = *time;
    const std::string_view direction = line.substr(pos + 1, 2);
    pos += 4;
    if (direction == "--") {
        // Everything after "-- 0 " is taken as the event's words, as they stand.
        if (line.substr(pos, 2) != "0 ") {
            return std::nullopt;
        }
        record.direction = CaptureDirection::event;
        record.bytes = line.substr(pos + 2);
        return record;
    }
    if (direction != "rx" && direction != "tx") {
        return std::nullopt;
    }
    record.direction = direction == "rx" ? CaptureDirection::received : CaptureDirection::sent;
    std::size_t count = 0;
    std::size_t digits = 0;
    // At most ten digits are read, keeping count below 10^10 before it is multiplied.
    for (; pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && digits < 10;
         ++pos, ++digits) {
        count = count * 10 + static_cast<std::size_t>(line[pos] - '0');
    }
    // Each byte takes " xx" and one printable character; the rest is "  |" and "|".
    if (digits == 0 || line.size() - pos != count * 4 + 4) {
        return std::nullopt;
    }
    record.bytes.reserve(count);
    for (std::size_t i = 0; i < count; ++i, pos += 3) {
        const int high = hexValue(line[pos + 1]);
        const int low = hexValue(line[pos + 2]);
        if (line[pos] != ' ' || high < 0 || low < 0) {
            return std::nullopt;
        }
        record.bytes.push_back(static_cast<char>(high * 16 + low));
    }
    // Only the column's framing is checked; its characters are not compared with the bytes, which
    // come from the hex cells alone.
    if (line.substr(pos, 3) != "  |" || line.back() != '|') {
        return std::nullopt;
    }
    return record;
}

}  // namespace protocol
