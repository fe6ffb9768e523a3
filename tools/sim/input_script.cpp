/*
 * Parses simulator command lines: an optional at, every or after word with a duration, then one
 * command word and its argument. parseScriptLine handles one line. It gives neither command nor
 * error for a blank or '#' line, and an error text for anything it cannot read. parseScript splits
 * a whole file on newlines and numbers the lines from 1. It stops at the first error and accepts
 * only timed commands, stamping each with its line number.
 */
#include "sim/input_script.h"

#include <algorithm>

#include "sim/duration.h"
#include "sim/hex.h"

namespace sim {

namespace {

// Strips spaces, tabs and carriage returns from both ends, so CRLF files parse; text made only of
// those gives an empty view.
std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The first blank-separated word, taken off `s`.
std::string_view takeWord(std::string_view& s) {
    s = trimmed(s);
    // With no blank left, the whole rest is the word and `s` ends empty.
    const auto end = std::min(s.find_first_of(" \t"), s.size());
    const std::string_view word = s.substr(0, end);
    s = trimmed(s.substr(end));
    return word;
}

}  // namespace

// Renders the command as it would be typed: the mask in hex, the bit in decimal, as "inputs 0x0F"
// or "toggle 3".
std::string SimCommand::text() const {
    switch (kind) {
        case Kind::Inputs:
            return "inputs " + hexByte(value);
        case Kind::Toggle:
            return "toggle " + std::to_string(value);
        case Kind::Silent:
            return "silent";
        case Kind::Close:
            return "close";
        case Kind::Reset:
            return "reset";
    }
    // Reached only for a Kind value outside the enumerators.
    return {};
}

ScriptLine parseScriptLine(std::string_view line) {
    ScriptLine result;
    std::string_view rest = trimmed(line);
    if (rest.empty() || rest.front() == '#') {
        return result;
    }
    TimedCommand timed;
    std::string_view word = takeWord(rest);
    // With no time word, `when` stays Now and `time` stays zero. parseScript refuses that; from
    // standard input it means run at once.
    if (word == "at" || word == "every" || word == "after") {
        timed.when = word == "at"      ? TimedCommand::When::At
                     : word == "every" ? TimedCommand::When::Every
                                       : TimedCommand::When::After;
        const std::string_view time = takeWord(rest);
        const auto d = parseDuration(time);
        // An 'every' period must be at least 1000 µs, so zero and sub-millisecond periods are
        // refused; 'at' and 'after' accept zero.
        if (!d || (timed.when == TimedCommand::When::Every && d->count() < 1000)) {
            result.error = "bad time '" + std::string(time) + "' after '" + std::string(word) +
                           "' (as 500ms, 2s, 1.5min" +
                           (timed.when == TimedCommand::When::Every ? "; at least 1ms)" : ")");
            return result;
        }
        timed.time = *d;
        word = takeWord(rest);
    }
    SimCommand& c = timed.command;
    if (word == "inputs" || word == "toggle") {
        const std::string_view value = takeWord(rest);
        // A mask goes up to 255 and a bit up to 7; any word after the value is an error.
        const auto n = parseNumber(value, word == "inputs" ? 255 : 7);
        if (!n || !rest.empty()) {
            result.error = word == "inputs" ? "'inputs' takes one mask, 0 to 0xFF"
                                            : "'toggle' takes one input bit, 0 to 7";
            return result;
        }
        c.kind = word == "inputs" ? SimCommand::Kind::Inputs : SimCommand::Kind::Toggle;
        c.value = static_cast<std::uint8_t>(*n);
    } else if ((word == "silent" || word == "close" || word == "reset") && rest.empty()) {
        c.kind = word == "silent"  ? SimCommand::Kind::Silent
                 : word == "close" ? SimCommand::Kind::Close
                                   : SimCommand::Kind::Reset;
    } else {
        result.error = "unknown command '" + std::string(trimmed(line)) +
                       "' (try: [at|every|after T] inputs MASK, toggle BIT, silent, close, reset)";
        return result;
    }
    result.command = timed;
    return result;
}

std::variant<std::vector<TimedCommand>, std::string> parseScript(const std::string& path,
                                                                 std::string_view text) {
    std::vector<TimedCommand> commands;
    std::size_t number = 0;
    // The loop stops once the text is empty, so a final newline adds no line; blank lines before
    // it still count toward the line numbers.
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ScriptLine parsed = parseScriptLine(line);
        if (!parsed.error.empty()) {
            return path + ":" + std::to_string(number) + ": " + parsed.error;
        }
        if (parsed.command) {
            // An untimed command has no meaning in a file, so the file is refused at that line.
            if (parsed.command->when == TimedCommand::When::Now) {
                return path + ":" + std::to_string(number) +
                       ": a script line starts with 'at', 'every' or 'after'";
            }
            parsed.command->line = number;
            commands.push_back(*parsed.command);
        }
    }
    return commands;
}

}  // namespace sim
