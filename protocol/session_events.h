// The one reader of a session: the bytes both ways with their times, and the session's words,
// turned into events (an input report, a write-outputs frame, a read request, an AYT probe, a
// line of text, a session's start and end). The live window and a capture file feed it alike,
// so the History window, qm47ctl and the tests see one truth.
//
// Received chunks go through the window's own receive decoder, chunk by chunk as they came, so
// a report here is exactly a report the indicators showed (qm47ctl's strict frame reader keeps
// its own job). It keeps nothing: each event goes to the sink as it is met.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "protocol/capture_line.h"
#include "protocol/nvt_decoder.h"

namespace protocol {

enum class SessionEventKind : std::uint8_t {
    inputReport,   // mask: the byte as the controller sent it
    writeOutputs,  // mask: the outputs' byte as sent
    readRequest,
    ayt,
    text,          // words: one received chunk's plain text, bare NOPs left out
    sessionStart,  // words: "connected to HOST:PORT"
    sessionEnd,    // words: why, as the capture says it
    note,          // words: any other session event ("capture started", "connecting to ...")
    inputsStale,   // the window's own: no report came when one was due
    inputsLive,
};

struct SessionEvent {
    std::int64_t unixMicros = 0;
    SessionEventKind kind = SessionEventKind::note;
    std::uint8_t mask = 0;
    std::string words;
};

class SessionEventReader {
  public:
    using Sink = std::function<void(const SessionEvent&)>;
    explicit SessionEventReader(Sink sink) : sink_(std::move(sink)) {}

    void received(std::int64_t unixMicros, std::string_view chunk);
    // A received chunk that the caller decoded itself with the same decoder (the window does, for
    // its lamps): its reports in order, then its text (bare NOPs left out), as received() tells
    // them. One decode per chunk instead of two.
    void report(std::int64_t unixMicros, std::uint8_t mask);
    void text(std::int64_t unixMicros, std::string_view words);
    // Frames are found whole within one send: the window and qm47ctl send each in one piece.
    void sent(std::int64_t unixMicros, std::string_view bytes);
    void session(std::int64_t unixMicros, std::string_view words);
    void inputsStale(std::int64_t unixMicros, bool stale);
    void record(const CaptureRecord& record);

    bool live() const { return live_; }

  private:
    void deliver(std::int64_t unixMicros, SessionEventKind kind, std::uint8_t mask = 0);

    Sink sink_;
    NvtState state_ = nsData;
    bool live_ = false;
    ChunkLines lines_;
    // Reused for every event: a report costs no allocation.
    SessionEvent event_;
};

}  // namespace protocol
