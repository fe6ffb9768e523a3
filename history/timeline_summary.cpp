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
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const double from = static_cast<double>(start) + static_cast<double>(c) * microsPerPixel;
        if (from >= static_cast<double>(end)) {
            break;
        }
        const double until = from + microsPerPixel;
        Column& column = columns[c];
        if (known) {
            mark(column, state);
        }
        while (next < model.size() && static_cast<double>(model.row(next).first) < until) {
            state = model.row(next).after;
            known = true;
            mark(column, state);
            column.seen |= Column::kChanged;
            ++next;
        }
    }
    return columns;
}

}  // namespace history
