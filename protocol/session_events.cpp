/*
 * Turns what a session carries into SessionEvents for one sink, one at a time and in order.
 * Received chunks go through decodeChunk with the NOP filter on and no hex dump, sent bytes are
 * scanned for whole frames, and session words are sorted into start, end or note. Every event
 * passes through deliver, which fills the one reused event_ and calls the sink; event_.words is
 * cleared before any event without words so earlier text never rides along. state_ carries the
 * decoder across chunks, and live_ says whether a start was seen without its end.
 */
#include "protocol/session_events.h"

#include <array>

namespace protocol {

namespace {

// IAC SB option command: what a write-outputs frame starts with.
constexpr std::string_view kWriteOutputsPrefix{"\xFF\xFA\x2C\x33", 4};

// substr stops at the text's end, so a text shorter than the prefix compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The words the window and qm47ctl write when a session ends; "not connected: ..." ends an
// attempt, which had no session to end and so is a note.
bool endsSession(std::string_view words) {
    // Matched as prefixes, so "socket error 10054: Reset by the controller" counts as an end
    // through "socket error ".
    constexpr std::array<std::string_view, 7> kEnds = {
        "disconnected",    "closed by the controller", "connection closed",
        "socket error ",   "reset by the controller",  "connection lost",
        "closed in order",
    };
    for (const std::string_view end : kEnds) {
        if (startsWith(words, end)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Only time, kind and mask are set here; words stay as the caller left them.
void SessionEventReader::deliver(std::int64_t unixMicros, SessionEventKind kind,
                                 std::uint8_t mask) {
    event_.unixMicros = unixMicros;
    event_.kind = kind;
    event_.mask = mask;
    sink_(event_);
}

void SessionEventReader::received(std::int64_t unixMicros, std::string_view chunk) {
    event_.words.clear();
    // Reports reach the sink from inside the decode, so a chunk's inputReport events always come
    // before its text event; filterNop is always on here, whatever the window's filter.
    decodeChunk(chunk, state_, true, false, lines_, [&](std::uint8_t mask) {
        deliver(unixMicros, SessionEventKind::inputReport, mask);
    });
    if (!lines_.text.empty()) {
        // The swap hands the text over without a copy; decodeChunk resizes lines_.text again on
        // the next chunk.
        event_.words.swap(lines_.text);
        deliver(unixMicros, SessionEventKind::text);
        event_.words.clear();
    }
}

void SessionEventReader::report(std::int64_t unixMicros, std::uint8_t mask) {
    event_.words.clear();
    deliver(unixMicros, SessionEventKind::inputReport, mask);
}

void SessionEventReader::text(std::int64_t unixMicros, std::string_view words) {
    // An empty text makes no event, as received() does.
    if (words.empty()) {
        return;
    }
    event_.words.assign(words);
    deliver(unixMicros, SessionEventKind::text);
    event_.words.clear();
}

void SessionEventReader::sent(std::int64_t unixMicros, std::string_view bytes) {
    event_.words.clear();
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::string_view rest = bytes.substr(at);
        if (startsWith(rest, kReadInputsRequest)) {
            deliver(unixMicros, SessionEventKind::readRequest);
            at += kFrameSize;
        } else if (rest.size() >= kFrameSize && startsWith(rest, kWriteOutputsPrefix) &&
                   static_cast<std::uint8_t>(rest[5]) == kIac &&
                   static_cast<std::uint8_t>(rest[6]) == kSe) {
            deliver(unixMicros, SessionEventKind::writeOutputs, static_cast<std::uint8_t>(rest[4]));
            at += kFrameSize;
        } else if (startsWith(rest, kAytProbe)) {
            deliver(unixMicros, SessionEventKind::ayt);
            at += kAytProbe.size();
        } else if (rest.size() >= 2 && static_cast<std::uint8_t>(rest[0]) == kIac) {
            // A command or an escaped 0xFF: its second byte starts nothing.
            at += 2;
        } else {
            // Any other byte moves one place, so a frame may start at any offset.
            ++at;
        }
    }
}

void SessionEventReader::session(std::int64_t unixMicros, std::string_view words) {
    event_.words.assign(words);
    SessionEventKind kind = SessionEventKind::note;
    // A start counts whether or not live_ is set, and resets the decoder so stale partial-frame
    // state cannot leak in.
    if (startsWith(words, "connected to ")) {
        // As the window does: nothing of the last session may turn this one's first bytes into
        // a command or a mask.
        state_ = nsData;
        live_ = true;
        kind = SessionEventKind::sessionStart;
    } else if (live_ && endsSession(words)) {
        live_ = false;
        kind = SessionEventKind::sessionEnd;
    }
    deliver(unixMicros, kind);
}

void SessionEventReader::inputsStale(std::int64_t unixMicros, bool stale) {
    event_.words.clear();
    deliver(unixMicros, stale ? SessionEventKind::inputsStale : SessionEventKind::inputsLive);
}

// Received bytes are decoded, sent bytes scanned, and an event line's bytes taken as its words.
void SessionEventReader::record(const CaptureRecord& record) {
    switch (record.direction) {
        case CaptureDirection::received:
            received(record.unixMicros, record.bytes);
            break;
        case CaptureDirection::sent:
            sent(record.unixMicros, record.bytes);
            break;
        case CaptureDirection::event:
            session(record.unixMicros, record.bytes);
            break;
    }
}

}  // namespace protocol
