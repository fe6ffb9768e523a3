// A history as a Value Change Dump, the waveform viewers' exchange format (GTKWave, PulseView,
// sigrok): one wire per input and per output, 1 for "on" (an input's report bit clear, an
// output's bit set), and two for the session band, "connected" and "inputs_stale". An input
// reads x while no report of the session says what it is, an output until one was written.
// Timescale 1 us; time 0 is the first row, whose UTC time the $date and $comment give.
#pragma once

#include <string>
#include <string_view>

#include "history/history_model.h"
#include "history/text_sink.h"

namespace history {

// `source` names where the history came from (a file, the live session); `writer` the program.
void writeVcd(const Model& model, std::string_view source, std::string_view writer, TextSink& out);

}  // namespace history
