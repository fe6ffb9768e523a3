// What a timeline paints, one summary per pixel column, as waveform viewers do: for each trace,
// whether it was on, off or unknown anywhere in the column, so a column that holds thousands of
// changes is drawn as one bar. One pass over the rows in view and the columns: a zoomed-out
// view of a million changes costs that pass, not a million line segments.
#pragma once

#include <cstdint>
#include <vector>

#include "history/history_model.h"

namespace history {

struct Column {
    std::uint8_t inputsOn = 0;  // bit k: input k was on (lit) somewhere in the column
    std::uint8_t inputsOff = 0;
    std::uint8_t outputsOn = 0;
    std::uint8_t outputsOff = 0;
    std::uint8_t seen = 0;  // Seen bits

    enum Seen : std::uint8_t {
        kInputsUnknown = 1,
        kOutputsUnknown = 2,
        kConnected = 4,
        kStale = 8,
        kNotConnected = 16,
        kChanged = 32,  // a row began in this column
    };
};

// Columns of `microsPerPixel` each from `start`; the history is taken to hold its last state
// until `end`, and columns after it stay empty (all zero).
std::vector<Column> summarize(const Model& model, Micros start, double microsPerPixel, int width,
                              Micros end);

}  // namespace history
