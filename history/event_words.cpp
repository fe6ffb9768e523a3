/*
 * Turns a Model's rows and states into words for the event list and the cursor readout. Times come
 * out either as local time of day to the millisecond or as the capture file's own UTC stamp. A
 * mask comes out as two hex digits plus the numbers that are on, where inputs count a clear bit as
 * on and outputs a set bit. rowWords and readout read the model only through row, stateBefore,
 * words and rowAt, and keep no state of their own.
 */
#include "history/event_words.h"

#include <ctime>

#include "protocol/capture_line.h"
#include "text/control_bytes.h"

namespace history {

namespace {

std::string twoDigits(int value) {
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// Rounds toward minus infinity where / truncates toward zero, so a time before 1970 still leaves a
// remainder from 0 to 999,999: at = -1500 gives -1 second and, in clockText, 998 milliseconds.
Micros floorDiv(Micros value, Micros by) {
    return value / by - (value % by < 0 ? 1 : 0);
}

// Lists the set bits from low to high. remaining counts the set bits still to come, so a number is
// followed by ", " while two or more remain and by " and " before the last: 0x89 gives "0, 3 and
// 7", and 0x08 gives "3".
std::string numbersOn(std::uint8_t onBits) {
    std::string text;
    int remaining = __builtin_popcount(onBits);
    if (remaining == 0) {
        return "none";
    }
    for (int k = 0; k < 8; ++k) {
        if (((onBits >> k) & 1) == 0) {
            continue;
        }
        --remaining;
        text.push_back(static_cast<char>('0' + k));
        if (remaining > 1) {
            text += ", ";
        } else if (remaining == 1) {
            text += " and ";
        }
    }
    return text;
}

std::string shownBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        text::appendTerminalByte(out, static_cast<unsigned char>(c));
    }
    return out;
}

// A line's end ends the row; shown, it would be two pictures after every line.
std::string_view withoutLineEnd(std::string_view line) {
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

std::string reportChange(std::uint8_t before, std::uint8_t after) {
    std::string text;
    for (int k = 0; k < 8; ++k) {
        // A clear bit is an input that is on, so both readings are inverted before they are
        // compared: before 0xFF and after 0xF7 gives "input 3 off → on".
        const bool wasOn = ((before >> k) & 1) == 0;
        const bool isOn = ((after >> k) & 1) == 0;
        if (wasOn == isOn) {
            continue;
        }
        if (!text.empty()) {
            text += ", ";
        }
        text += "input ";
        text.push_back(static_cast<char>('0' + k));
        text += isOn ? " off → on" : " on → off";
    }
    return text;
}

}  // namespace

std::string clockText(Micros at) {
    const Micros seconds = floorDiv(at, 1'000'000);
    // Always 0 to 999 because seconds was floored; it is written as one digit for the hundreds,
    // then two more.
    const auto millis = static_cast<int>((at - seconds * 1'000'000) / 1000);
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    ::localtime_r(&t, &local);
    std::string text = twoDigits(local.tm_hour) + ":" + twoDigits(local.tm_min) + ":" +
                       twoDigits(local.tm_sec) + ".";
    text.push_back(static_cast<char>('0' + millis / 100));
    text += twoDigits(millis % 100);
    return text;
}

std::string utcText(Micros at) {
    // The capture line's own stamp, so a time here can be found in the file.
    const std::string line = protocol::captureLine(at, protocol::CaptureDirection::event, "");
    // The stamp is everything before the first space; with no space the whole line is kept.
    return line.substr(0, line.find(' '));
}

std::string maskText(std::uint8_t mask) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return {'0', 'x', kDigits[mask >> 4], kDigits[mask & 0x0F]};
}

std::string inputsOn(std::uint8_t mask) {
    // Inverted because a clear input bit means on: 0xF7 becomes 0x08, which reads "3".
    return numbersOn(static_cast<std::uint8_t>(~mask));
}

std::string outputsOn(std::uint8_t mask) {
    return numbersOn(mask);
}

bool changesInputs(const Model& model, std::size_t i) {
    const Row& row = model.row(i);
    if (row.kind != RowKind::report) {
        return false;
    }
    const State before = model.stateBefore(i);
    // With no reading yet in the session (kInputsKnown clear), any report counts as a change.
    return !before.has(kInputsKnown) || before.inputs != row.after.inputs;
}

std::string rowWords(const Model& model, std::size_t i) {
    const Row& row = model.row(i);
    const std::string when = clockText(row.first);
    switch (row.kind) {
        case RowKind::report: {
            const State before = model.stateBefore(i);
            const std::uint8_t mask = row.after.inputs;
            std::string change;
            if (!before.has(kInputsKnown)) {
                change = "inputs " + maskText(mask) + " (" + inputsOn(mask) + " on)";
            } else if (before.inputs != mask) {
                change = reportChange(before.inputs, mask);
            }
            std::string run;
            // value is the run's report count, and a single report gets no run text. An unchanged
            // mask with one report gives "12:00:01.234 report 0x0F"; a changed mask over a run
            // joins both parts with "; ".
            if (row.value > 1) {
                run = "report " + maskText(mask) + ", " + std::to_string(row.value) + " times, " +
                      when + "–" + clockText(row.last);
            }
            if (change.empty()) {
                return run.empty() ? when + " report " + maskText(mask) : run;
            }
            return when + " " + change + (run.empty() ? "" : "; " + run);
        }
        case RowKind::outputs:
            return when + " outputs " + maskText(row.after.outputs) + " (" +
                   outputsOn(row.after.outputs) + " on)";
        case RowKind::ayt:
            return when + " AYT sent";
        case RowKind::text:
            // Text rows drop one trailing line end before they are shown; session and note words
            // below are shown whole.
            return when + " text: " + shownBytes(withoutLineEnd(model.words(row)));
        case RowKind::inputsStale:
            return when + " inputs stale";
        case RowKind::inputsLive:
            return when + " inputs live";
        case RowKind::sessionStart:
        case RowKind::sessionEnd:
        case RowKind::note:
            break;
    }
    return when + " " + shownBytes(model.words(row));
}

std::string readout(const Model& model, Micros at) {
    const std::size_t i = model.rowAt(at);
    // rowAt gives size() when no row began at or before `at`, which is also the case for an empty
    // model; the state is then what the dropped rows left, read through stateBefore(0).
    const State state = i == model.size() ? model.stateBefore(0) : model.row(i).after;
    std::string text = clockText(at) + " ";
    if (!state.has(kConnected)) {
        text += "not connected";
    } else {
        text += state.has(kStale) ? "connected, inputs stale" : "connected";
    }
    text += " · inputs ";
    if (!state.has(kInputsKnown)) {
        text += "unknown";
    } else {
        text += maskText(state.inputs) + " (" + inputsOn(state.inputs) + " on)";
        if (state.has(kStale)) {
            text += " as last reported";
        }
    }
    text += " · outputs ";
    text += state.has(kOutputsKnown)
                ? maskText(state.outputs) + " (" + outputsOn(state.outputs) + " on)"
                : "unknown";
    return text;
}

}  // namespace history
