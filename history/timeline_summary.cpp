#include "history/timeline_summary.h"

#include <cmath>

namespace history {

namespace {

void mark(Column& column, const State& state) {
    if (state.has(kInputsKnown)) {
        column.inputsOn |= static_cast<std::uint8_t>(~state.inputs);
        column.inputsOff |= state.inputs;
    } else {
        column.seen |= Column::kInputsUnknown;
    }
    if (state.has(kOutputsKnown)) {
        column.outputsOn |= state.outputs;
        column.outputsOff |= static_cast<std::uint8_t>(~state.outputs);
    } else {
        column.seen |= Column::kOutputsUnknown;
    }
    if (!state.has(kConnected)) {
        column.seen |= Column::kNotConnected;
    } else {
        column.seen |= state.has(kStale) ? Column::kStale : Column::kConnected;
    }
}

}  // namespace

std::vector<Column> summarize(const Model& model, Micros start, double microsPerPixel, int width,
                              Micros end) {
    std::vector<Column> columns(width > 0 ? static_cast<std::size_t>(width) : 0);
    if (columns.empty() || model.empty() || !(microsPerPixel > 0)) {
        return columns;
    }
    // Before the first row there is nothing to show: no state is claimed there.
    std::size_t next = model.rowAt(start);
    bool known = next != model.size();
    State state = known ? model.row(next).after : State{};
    next = known ? next + 1 : 0;
    // One pass over the rows in view, moving through the columns as their times come. A column
    // of a flapping input sees the same two states hundreds of times: each is marked once.
    const auto boundary = [&](std::size_t column) {
        return start + static_cast<Micros>(std::ceil(static_cast<double>(column) * microsPerPixel));
    };
    std::size_t last = columns.size();
    while (last > 0 && boundary(last - 1) >= end) {
        --last;
    }
    if (last == 0) {
        return columns;
    }
    std::size_t c = 0;
    Micros until = boundary(1);
    State marked[2];
    int markedCount = 0;
    const auto markOnce = [&](const State& s) {
        if ((markedCount > 0 && marked[0] == s) || (markedCount > 1 && marked[1] == s)) {
            return;
        }
        mark(columns[c], s);
        marked[markedCount < 2 ? markedCount++ : 1] = s;
    };
    if (known) {
        markOnce(state);
    }
    model.scan(next, [&](Micros first, const State& after) {
        while (first >= until) {
            if (++c == last) {
                return false;
            }
            until = boundary(c + 1);
            markedCount = 0;
            if (known) {
                markOnce(state);
            }
        }
        if (!known || !(after == state)) {
            columns[c].seen |= Column::kChanged;
        }
        state = after;
        known = true;
        markOnce(state);
        return true;
    });
    // The columns after the last row hold its state.
    for (++c; c < last && known; ++c) {
        mark(columns[c], state);
    }
    return columns;
}

}  // namespace history
