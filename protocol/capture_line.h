// The capture format: a session on disk, one text line per event, shared by the window and
// qm47ctl. A line is
//
//   2026-12-12T14:02:11.260118Z rx 7 ff fa 2c 96 0f ff f0  |..,....|
//   2026-12-12T14:05:40.000310Z -- 0 closed by the controller
//
// the UTC time with microseconds, the direction (rx received, tx sent, -- a session event), the
// byte count, then for rx and tx every byte as two lower-case hex digits, two blanks and a
// printable column (0x20-0x7E as themselves, every other byte '.'); for a session event its
// words. The first line of a file is the header, which names the format and its version.
//
// Pure text making and reading: no clock, no file; the writer lives elsewhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

enum class CaptureDirection { received, sent, event };

// The header line, newline included. A reader refuses a file whose first line differs.
inline constexpr std::string_view kCaptureHeader =
    "# qm47 capture 1: utc-time rx|tx|-- byte-count hex-bytes |printable| or event words\n";

inline std::int64_t unixMicros(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

// Appends one line, newline included, for `bytes` (rx, tx) or `words` (a session event) at
// `unixMicros` microseconds since 1970-01-01 UTC. Control bytes in an event's words show as '.',
// so nothing typed or received can break a line.
void appendCaptureLine(std::string& out, std::int64_t unixMicros, CaptureDirection direction,
                       std::string_view bytes);

inline std::string captureLine(std::int64_t unixMicros, CaptureDirection direction,
                               std::string_view bytes) {
    std::string line;
    appendCaptureLine(line, unixMicros, direction, bytes);
    return line;
}

struct CaptureRecord {
    std::int64_t unixMicros = 0;
    CaptureDirection direction = CaptureDirection::event;
    std::string bytes;  // rx, tx: the exact bytes; --: the event's words
};

// Reads one line (with or without its newline) back; nothing when it is not a whole, well-formed
// capture line (a torn last line, the header, a line of another format).
std::optional<CaptureRecord> parseCaptureLine(std::string_view line);

}  // namespace protocol
