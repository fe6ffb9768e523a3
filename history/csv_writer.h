// A history as CSV for a spreadsheet or a script: a header line, then one line per row,
//
//   time,event,inputs,inputs_on,outputs,outputs_on,session,reports,until,words
//   2026-12-12T14:02:11.260118Z,report,0xF7,3,0x09,0 3,connected,240,2026-...Z,
//
// times in UTC as the capture file writes them; the state columns hold what was true after the
// row (empty while unknown); words are made safe: received bytes show as pictures, and a cell
// that a spreadsheet would run as a formula starts with an apostrophe.
#pragma once

#include <string_view>

#include "history/history_model.h"
#include "history/text_sink.h"

namespace history {

inline constexpr std::string_view kCsvHeader =
    "time,event,inputs,inputs_on,outputs,outputs_on,session,reports,until,words\n";

// The event column's word for a kind: report, outputs, ayt, text, session-start, session-end,
// note, inputs-stale, inputs-live.
std::string_view kindWord(RowKind kind);

// The session band's words after a row: "connected", "inputs stale", "not connected".
std::string_view sessionWords(const State& state);

// Rows for which `only` is true (all when it is empty).
void writeCsv(const Model& model, TextSink& out,
              const std::function<bool(std::size_t)>& only = nullptr);

}  // namespace history
