/*
 * Turns received chunks into listen's printed output as JSON, text, a hex dump or per-chunk lines.
 * Text and hex dump carry state across chunks: a held partial UTF-8 character, whether a CR just
 * ended a line, the unfinished hex line and its stream offset. The caller uses flushDue and
 * flushIdle to print a part hex line after a quiet spell, and calls finish once at the end for
 * whatever is still held.
 */
#include "ctl/listen_output.h"

#include <cstdio>
#include <utility>

#include "ctl/output_format.h"
#include "ctl/shown_text.h"

namespace ctl {

namespace {

constexpr std::size_t kHexPerLine = 16;

// One line of a chunk: its line ends shown as their pictures, so a chunk stays one line.
std::string chunkText(std::string_view text) {
    // Each CR or LF becomes its control picture, and the text between them goes through
    // terminalText: "a\r\nb" prints as "a␍␊b".
    std::string out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            out += terminalText(text.substr(start, i - start));
            if (i < text.size()) {
                out += text[i] == '\r' ? "\u240D" : "\u240A";
            }
            start = i + 1;
        }
    }
    return out;
}

}  // namespace

std::string ListenOutput::chunk(std::string_view raw, const ReceivedChunk& read,
                                std::chrono::system_clock::time_point arrived) {
    if (json_) {
        // A chunk with no text and no reports prints nothing, unless hex was asked for, because
        // then its raw bytes still have something to show.
        if (read.text.empty() && !hex_ && read.reports.empty()) {
            return {};
        }
        std::string line = "{\"command\":\"listen\",\"time\":\"" + isoTime(arrived) +
                           "\",\"text\":" + jsonString(read.text);
        if (hex_) {
            line += ",\"hex\":\"" + hexPairs(raw) + "\"";
        }
        if (!read.reports.empty()) {
            line += ",\"reports\":[";
            for (std::size_t i = 0; i < read.reports.size(); ++i) {
                line += (i > 0 ? ",\"" : "\"") + maskText(read.reports[i]) + "\"";
            }
            line += "]";
        }
        return line + "}\n";
    }
    switch (mode_) {
        case Mode::Text:
            return textChunk(read.text);
        case Mode::HexDump:
            // Only the hex dump stamps arrival time, because only its part line is timed by
            // flushDue.
            lastBytes_ = Clock::now();
            return hexChunk(raw);
        case Mode::Chunks: {
            const std::string time = isoTime(arrived);
            std::string out;
            if (!read.text.empty()) {
                out += time + " " + chunkText(read.text) + "\n";
            }
            if (hex_) {
                out += time + " " + hexPairs(raw) + "\n";
            }
            return out;
        }
    }
    return {};
}

std::string ListenOutput::textChunk(std::string_view received) {
    // A character cut by the chunk's end waits for its rest.
    std::string joined = std::exchange(utf8Held_, {}) + std::string(received);
    const std::size_t tail = incompleteUtf8Tail(joined);
    utf8Held_ = joined.substr(joined.size() - tail);
    joined.resize(joined.size() - tail);
    const std::string_view text = joined;
    std::string out;
    std::size_t start = 0;
    auto plain = [&](std::size_t end) {
        if (end > start) {
            out += terminalText(text.substr(start, end - start));
            midLine_ = true;
            afterCr_ = false;
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            continue;
        }
        plain(i);
        start = i + 1;
        // A CR ends the line at once; an LF right after it, even at the start of the next chunk,
        // is swallowed. "a\r" then "\nb" prints "a\n" then "b", while "\r\r" gives two line ends.
        if (c == '\n' && afterCr_) {
            afterCr_ = false;  // the LF of a CR LF, perhaps in the next chunk
            continue;
        }
        out += '\n';
        midLine_ = false;
        afterCr_ = c == '\r';
    }
    plain(text.size());
    return out;
}

std::string ListenOutput::hexLine(std::string_view bytes) {
    char offset[16];
    // The stream offset of the line's first byte, as eight hex digits.
    std::snprintf(offset, sizeof offset, "%08llX", static_cast<unsigned long long>(offset_));
    std::string line = std::string(offset) + "  " + hexPairs(bytes);
    // A short line gets three blanks per missing byte: 10 bytes get 18.
    line.append((kHexPerLine - bytes.size()) * 3, ' ');
    line += "  |";
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        line += b >= 0x20 && b < 0x7F ? c : '.';
    }
    offset_ += bytes.size();
    return line + "|\n";
}

std::string ListenOutput::hexChunk(std::string_view raw) {
    held_.append(raw);
    std::string out;
    std::size_t at = 0;
    // Only whole 16-byte lines are printed here; the rest stays in held_ for the next chunk or a
    // flush.
    while (held_.size() - at >= kHexPerLine) {
        out += hexLine(std::string_view(held_).substr(at, kHexPerLine));
        at += kHexPerLine;
    }
    held_.erase(0, at);
    return out;
}

std::optional<ListenOutput::Clock::time_point> ListenOutput::flushDue() const {
    if (held_.empty()) {
        return std::nullopt;
    }
    // Due 100 ms after the last bytes arrived.
    return lastBytes_ + kHexLineQuiet;
}

std::string ListenOutput::flushIdle() {
    if (held_.empty()) {
        return {};
    }
    // hexLine advances offset_, so a later line continues the numbering.
    std::string out = hexLine(held_);
    held_.clear();
    return out;
}

std::string ListenOutput::finish() {
    // The part hex line goes first; then any held UTF-8 start is printed as it is, and a line end
    // is added if text stopped mid-line.
    std::string out = flushIdle();
    if (!utf8Held_.empty()) {
        out += terminalText(std::exchange(utf8Held_, {}));
        midLine_ = true;
    }
    if (midLine_) {
        out += '\n';
        midLine_ = false;
    }
    return out;
}

}  // namespace ctl
