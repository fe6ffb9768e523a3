// One row of a history: what happened when, and what was true after it. Kept small on purpose:
// a history of a million changes is a million of these.
#pragma once

#include <cstdint>

namespace history {

using Micros = std::int64_t;  // since 1970-01-01 UTC

enum class RowKind : std::uint8_t {
    report,  // a run of input reports with one mask
    outputs,
    ayt,
    text,
    sessionStart,
    sessionEnd,
    note,
    inputsStale,
    inputsLive,
};

// The session band and what the traces may claim, after a row.
enum StateFlag : std::uint8_t {
    kConnected = 1,
    kStale = 2,
    kInputsKnown = 4,   // a report came in this session: the lamps show a reading
    kOutputsKnown = 8,  // outputs were written in this session
};

// Text lines, notes and session events carry words; reports, outputs, probes and the stale
// marks do not (a slow link makes many of those).
bool hasWords(RowKind kind);

struct State {
    std::uint8_t inputs = 0xFF;
    std::uint8_t outputs = 0;
    std::uint8_t flags = 0;

    bool has(StateFlag flag) const { return (flags & flag) != 0; }
    bool operator==(const State&) const = default;
};

struct Row {
    Micros first = 0;
    Micros last = 0;  // a run's last report; else first
    // A run: its reports. A row with words: their number in the model's word store.
    std::uint32_t value = 1;
    RowKind kind = RowKind::note;
    State after;
};

}  // namespace history
