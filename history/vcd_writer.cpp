#include "history/vcd_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "history/event_words.h"

namespace history {

namespace {

constexpr std::size_t kWires = 18;
// Identifier codes: one printable character each, in wire order.
constexpr std::string_view kIds = "!\"#$%&'()*+,-./012";
constexpr Micros kEndAfterLast = 1000;
static_assert(kIds.size() == kWires);

// Each wire's value after a row: '0', '1' or 'x'.
std::array<char, kWires> valuesOf(const State& state) {
    std::array<char, kWires> values{};
    for (int k = 0; k < 8; ++k) {
        values[k] = !state.has(kInputsKnown) ? 'x' : ((state.inputs >> k) & 1) == 0 ? '1' : '0';
        values[8 + k] = !state.has(kOutputsKnown)         ? 'x'
                        : ((state.outputs >> k) & 1) != 0 ? '1'
                                                          : '0';
    }
    values[16] = state.has(kConnected) ? '1' : '0';
    values[17] = state.has(kStale) ? '1' : '0';
    return values;
}

// Words inside a $comment: no "$end" can end it early, no control byte reaches a viewer.
std::string commentSafe(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(c == '$' || b < 0x20 || b >= 0x7F ? '?' : c);
    }
    return out;
}

void appendDecimal(std::string& out, std::int64_t value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) {
        out.push_back(digits[--n]);
    }
}

}  // namespace

void writeVcd(const Model& model, std::string_view source, std::string_view writer, TextSink& out) {
    const Micros origin = model.empty() ? 0 : model.row(0).first;
    std::string& head = out.line();
    head += "$date " + utcText(origin) + " $end\n";
    head += "$version " + commentSafe(writer) + " $end\n";
    head += "$comment qm47 history of " + commentSafe(source) + "; time 0 is " + utcText(origin) +
            " UTC; an input is 1 when on (its report bit clear), x before a report $end\n";
    head += "$timescale 1 us $end\n$scope module qm47 $end\n";
    for (std::size_t w = 0; w < kWires; ++w) {
        std::string name;
        if (w < 16) {
            name = (w < 8 ? "input" : "output") + std::to_string(w % 8);
        } else {
            name = w == 16 ? "connected" : "inputs_stale";
        }
        head += "$var wire 1 ";
        head.push_back(kIds[w]);
        head += " " + name + " $end\n";
    }
    head += "$upscope $end\n$enddefinitions $end\n";
    out.done();

    // The state before the first kept row is where the dump starts.
    std::array<char, kWires> shown = valuesOf(model.stateBefore(0));
    {
        std::string& line = out.line();
        line += "#0\n$dumpvars\n";
        for (std::size_t w = 0; w < kWires; ++w) {
            line.push_back(shown[w]);
            line.push_back(kIds[w]);
            line.push_back('\n');
        }
        line += "$end\n";
        out.done();
    }
    Micros stamped = 0;
    for (std::size_t i = 0; i < model.size(); ++i) {
        const Row& row = model.row(i);
        const std::array<char, kWires> values = valuesOf(row.after);
        if (values == shown) {
            continue;
        }
        std::string& line = out.line();
        const Micros at = row.first - origin;
        if (at != stamped) {
            line.push_back('#');
            appendDecimal(line, at);
            line.push_back('\n');
            stamped = at;
        }
        for (std::size_t w = 0; w < kWires; ++w) {
            if (values[w] != shown[w]) {
                line.push_back(values[w]);
                line.push_back(kIds[w]);
                line.push_back('\n');
            }
        }
        shown = values;
        out.done();
    }
    // The dump ends a millisecond after the last run ends: a viewer shows the last values for
    // as long as they held, and one that reads the dump by the millisecond (sigrok's
    // downsample=1000) does not drop the changes of a last, partial millisecond.
    if (!model.empty()) {
        std::string& line = out.line();
        line.push_back('#');
        appendDecimal(line,
                      std::max(model.row(model.size() - 1).last - origin, stamped) + kEndAfterLast);
        line.push_back('\n');
    }
    out.flush();
}

}  // namespace history
