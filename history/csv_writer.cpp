/*
 * Writes the history model as CSV: a header, then one line per row that the optional filter
 * accepts. Each line holds the time, kind, input and output masks with their on-lists, the session
 * words, a report's value and last time, and the row's words as an escaped cell. Each line is
 * built in the sink's buffer and handed over with done(), and flush ends the output.
 */
#include "history/csv_writer.h"

#include <string>

#include "history/event_words.h"
#include "text/control_bytes.h"

namespace history {

namespace {

// "0 3 7": the numbers that are on, for a column a script splits.
void appendOnList(std::string& out, std::uint8_t onBits) {
    // Bit k on adds digit k, so 0x89 gives "0 3 7".
    bool first = true;
    for (int k = 0; k < 8; ++k) {
        if (((onBits >> k) & 1) != 0) {
            if (!first) {
                out.push_back(' ');
            }
            out.push_back(static_cast<char>('0' + k));
            first = false;
        }
    }
}

void appendCell(std::string& out, std::string_view words) {
    std::string shown;
    for (const char c : words) {
        // Each byte is first spelled as the terminal rendering spells it, so control bytes in the
        // words show in that form.
        text::appendTerminalByte(shown, static_cast<unsigned char>(c));
    }
    // A leading = + - or @ gets an apostrophe in front, so a spreadsheet reads the cell as text
    // and not as a formula.
    if (!shown.empty() && std::string_view("=+-@").find(shown.front()) != std::string_view::npos) {
        shown.insert(shown.begin(), '\'');
    }
    // The cell is quoted only when it holds a comma or a double quote, and each quote inside is
    // doubled: a"b becomes "a""b".
    if (shown.find_first_of(",\"") == std::string::npos) {
        out += shown;
        return;
    }
    out.push_back('"');
    for (const char c : shown) {
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

}  // namespace

std::string_view kindWord(RowKind kind) {
    switch (kind) {
        case RowKind::report:
            return "report";
        case RowKind::outputs:
            return "outputs";
        case RowKind::ayt:
            return "ayt";
        case RowKind::text:
            return "text";
        case RowKind::sessionStart:
            return "session-start";
        case RowKind::sessionEnd:
            return "session-end";
        case RowKind::note:
            return "note";
        case RowKind::inputsStale:
            return "inputs-stale";
        case RowKind::inputsLive:
            return "inputs-live";
    }
    // Reached only for a value outside the enum.
    return "note";
}

std::string_view sessionWords(const State& state) {
    if (!state.has(kConnected)) {
        return "not connected";
    }
    // Connection is checked first, so a session that is not connected never shows as stale.
    return state.has(kStale) ? "inputs stale" : "connected";
}

void writeCsv(const Model& model, TextSink& out, const std::function<bool(std::size_t)>& only) {
    out.line() += kCsvHeader;
    out.done();
    for (std::size_t i = 0; i < model.size(); ++i) {
        if (only && !only(i)) {
            continue;
        }
        const Row& row = model.row(i);
        const State& state = row.after;
        std::string& line = out.line();
        line += utcText(row.first);
        line.push_back(',');
        line += kindWord(row.kind);
        line.push_back(',');
        if (state.has(kInputsKnown)) {
            line += maskText(state.inputs);
            line.push_back(',');
            // The inputs are inverted for the on-list, so a 0 bit counts as on: inputs 0xFE list
            // "0".
            appendOnList(line, static_cast<std::uint8_t>(~state.inputs));
        } else {
            // When the inputs are unknown, both the mask and list cells stay empty, which keeps
            // the column count.
            line.push_back(',');
        }
        line.push_back(',');
        if (state.has(kOutputsKnown)) {
            line += maskText(state.outputs);
            line.push_back(',');
            appendOnList(line, state.outputs);
        } else {
            line.push_back(',');
        }
        line.push_back(',');
        line += sessionWords(state);
        line.push_back(',');
        // Only reports fill the value and last-time cells; every other kind leaves both empty.
        if (row.kind == RowKind::report) {
            line += std::to_string(row.value);
            line.push_back(',');
            line += utcText(row.last);
        } else {
            line.push_back(',');
        }
        line.push_back(',');
        appendCell(line, model.words(row));
        line.push_back('\n');
        out.done();
    }
    out.flush();
}

}  // namespace history
