/*
 * Reads the simulator's command line against one table of option rules. Each rule pairs a name
 * with a setter that parses the value into an Options field and reports whether the value was
 * good. Options before --only go straight into the rack-wide Options. Options after it are checked
 * on a throwaway Options and kept as overrides with their rule's index and raw value. optionsFor
 * later replays those on a copy for one controller. After the loop come checks on --only ranges,
 * the port span and option combinations.
 */
#include "sim/options.h"

#include "common/host_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "sim/duration.h"
#include "sim/hex.h"

namespace sim {

namespace {

using Setter = std::function<bool(Options&, std::string_view)>;

// One option of the table. Its index in the table is what an override stores, so optionsFor can
// run the same setter again.
struct OptionRule {
    std::string_view name;
    std::string_view valueName;  // empty: a flag without a value
    std::string_view help;
    Setter set;
    bool rackWide = false;  // cannot follow --only
};

// Setter for a plain integer field: decimal or 0x hex up to `max`, cast to the field's type, with
// the field left alone on a bad value. "--port 70000" fails against 65535.
template <typename T>
Setter number(T Options::*field, std::uint64_t max) {
    return [field, max](Options& o, std::string_view v) {
        const auto n = parseNumber(v, max);
        if (n) {
            o.*field = static_cast<T>(*n);
        }
        return n.has_value();
    };
}

// Like number but for an optional field with a lower bound as well. --cut-last takes 1 to 6, while
// --close-after 0 is allowed and closes at once.
template <typename T>
Setter optionalNumber(std::optional<T> Options::*field, std::uint64_t min, std::uint64_t max) {
    return [field, min, max](Options& o, std::string_view v) {
        const auto n = parseNumber(v, max);
        if (!n || *n < min) {
            return false;
        }
        o.*field = static_cast<T>(*n);
        return true;
    };
}

// Whole milliseconds from 1 to 86'400'000 (one day); zero is refused, so a set value always means
// a real period.
Setter milliseconds(std::optional<std::chrono::milliseconds> Options::*field) {
    return [field](Options& o, std::string_view v) {
        const auto n = parseNumber(v, 86'400'000);
        if (!n || *n == 0) {
            return false;
        }
        o.*field = std::chrono::milliseconds(*n);
        return true;
    };
}

// The value is ignored. The parser refuses "--flag=value" for rules with no value name, so this
// never sees real text.
Setter flag(bool Options::*field) {
    return [field](Options& o, std::string_view) {
        o.*field = true;
        return true;
    };
}

// As qm47ctl takes its host: a strict quad, an IPv6 address or a name.
bool setHost(Options& o, std::string_view v) {
    // Only text tools::parseHost accepts is kept, and it is kept as typed, not in any parsed form.
    if (!tools::parseHost(v)) {
        return false;
    }
    o.host = std::string(v);
    return true;
}

// 0 to 60'000 ms; unlike --text-every, a zero gap is accepted.
bool setSplitGap(Options& o, std::string_view v) {
    const auto n = parseNumber(v, 60'000);
    if (n) {
        o.splitGap = std::chrono::milliseconds(*n);
    }
    return n.has_value();
}

// Any size_t but zero.
bool setMaxQueue(Options& o, std::string_view v) {
    const auto n = parseNumber(v, SIZE_MAX);
    if (!n || *n == 0) {
        return false;
    }
    o.maxQueue = static_cast<std::size_t>(*n);
    return true;
}

// Seconds, fractions allowed, so a test can ask for a keep-alive every 0.05 s.
bool setNopEvery(Options& o, std::string_view v) {
    double seconds = 0;
    // The default format also takes exponents, so "5e-2" reads as 0.05.
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
    if (ec != std::errc{} || end != v.data() + v.size() || !std::isfinite(seconds) ||
        seconds < 0.001 || seconds > 86'400) {
        return false;
    }
    // 0.05 s becomes llround(50) = 50 ms; 0.0014 s becomes llround(1.4) = 1 ms. The lower bound of
    // 0.001 keeps the result at least 1 ms.
    o.nopEvery = std::chrono::milliseconds(std::llround(seconds * 1000));
    return true;
}

// Goes through parseDuration, so "250ms", "1.5s" and a bare millisecond count all work. Zero is
// accepted, so "--latency 0" leaves no hold.
Setter duration(std::chrono::microseconds Options::*field) {
    return [field](Options& o, std::string_view v) {
        const auto d = parseDuration(v);
        if (d) {
            o.*field = *d;
        }
        return d.has_value();
    };
}

// Stores the text even when empty, but reports an empty value as bad, so the parser rejects it
// either way.
Setter text(std::string Options::*field) {
    return [field](Options& o, std::string_view v) {
        o.*field = std::string(v);
        return !v.empty();
    };
}

// 1 to kMaxControllers.
bool setControllers(Options& o, std::string_view v) {
    const auto n = parseNumber(v, kMaxControllers);
    if (!n || *n == 0) {
        return false;
    }
    o.controllers = static_cast<std::size_t>(*n);
    return true;
}

// 0.001 to 1000; because recorded gaps are divided by it, 4 plays four times as fast.
bool setSpeed(Options& o, std::string_view v) {
    double speed = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), speed);
    if (ec != std::errc{} || end != v.data() + v.size() || !std::isfinite(speed) || speed < 0.001 ||
        speed > 1000) {
        return false;
    }
    o.speed = speed;
    return true;
}

// "7" or "3-9": which controllers the options after --only apply to.
std::optional<std::pair<std::size_t, std::size_t>> parseRange(std::string_view v) {
    // "3-9" gives 3 to 9, and "7" gives 7 to 7. "9-3", "0", "3-" and "-5" all fail: a reversed
    // range, controller 0, and an empty number on either side.
    const auto dash = v.find('-');
    const auto first = parseNumber(v.substr(0, dash), kMaxControllers);
    const auto last =
        dash == std::string_view::npos ? first : parseNumber(v.substr(dash + 1), kMaxControllers);
    if (!first || !last || *first == 0 || *last < *first) {
        return std::nullopt;
    }
    return std::pair{static_cast<std::size_t>(*first), static_cast<std::size_t>(*last)};
}

// A function-local static, built on first use and returned by reference, so rule indexes stay
// valid. --only has no setter: parseCommandLine handles it before any set call, and no override
// ever records it.
const std::vector<OptionRule>& optionRules() {
    static const std::vector<OptionRule> table = {
        {"--host", "HOST",
         "address to listen on: dotted IPv4, IPv6 (::1) or a host name, whose first address\n"
         "                        is taken (default 127.0.0.1)",
         setHost, true},
        {"--port", "N",
         "TCP port; 0 picks a free one (default 0); a rack takes N, N+1, ...\n"
         "                        or, with 0, free ones",
         number(&Options::port, 65535), true},
        {"--controllers", "N",
         "serve N independent controllers (1-10000), each on its own port,\n"
         "                        from one process; log lines then start with the controller's\n"
         "                        name, c1 to cN",
         setControllers, true},
        {"--targets-out", "FILE",
         "write each controller's 'ADDRESS:PORT NAME' line to FILE, the\n"
         "                        targets file of qm47ctl run",
         text(&Options::targetsOut), true},
        {"--only", "K[-L]",
         "the options after it apply only to controller K (or K to L), over\n"
         "                        the ones before it",
         nullptr, true},
        {"--inputs", "MASK", "input mask the reports carry, decimal or 0x hex (default 0)",
         number(&Options::inputs, 255)},
        {"--follow-outputs", "", "inputs take the mask of every write-outputs frame",
         flag(&Options::followOutputs)},
        {"--quiet", "", "no line per frame (connections and commands are still logged)",
         flag(&Options::quiet), true},
        {"--close-after", "N",
         "close the connection in order after N frames received (0: at once); bytes that\n"
         "                        come after the close reset it, as at a closed socket",
         optionalNumber(&Options::closeAfter, 0, UINT64_MAX)},
        {"--reset-after", "N", "reset the connection (linger 0) after N frames received",
         optionalNumber(&Options::resetAfter, 0, UINT64_MAX)},
        {"--cut-last", "K",
         "with --close-after/--reset-after: end inside a frame, sending only the first K\n"
         "                        bytes (1-6) of an input report instead of the last answer",
         optionalNumber(&Options::cutLast, 1, 6)},
        {"--silent-after", "N", "after N frames keep reading but send nothing more",
         optionalNumber(&Options::silentAfter, 0, UINT64_MAX)},
        {"--split-writes", "", "write everything one byte per write()",
         flag(&Options::splitWrites)},
        {"--split-gap", "MS", "pause between those one-byte writes (default 1)", setSplitGap},
        {"--nop-every", "T", "send IAC NOP (FF F1) every T seconds, fractions allowed",
         setNopEvery},
        {"--bare-nop", "", "with --nop-every: send a lone F1 byte instead of IAC NOP",
         flag(&Options::bareNop)},
        {"--flood", "N", "send N bytes of text as soon as a connection is accepted",
         number(&Options::flood, UINT64_MAX)},
        {"--text-every", "MS", "send a line of text every MS milliseconds",
         milliseconds(&Options::textEvery)},
        {"--max-queue", "BYTES",
         "drop a connection whose unsent output grows beyond BYTES (default 67108864)",
         setMaxQueue},
        {"--latency", "D",
         "hold every byte sent and received for D (250ms, 1.5s; a bare number\n"
         "                        is ms), as over a long link; the order of the bytes is kept,\n"
         "                        and the next connection waits for the last one's close",
         duration(&Options::latency)},
        {"--jitter", "D", "with --latency: a random extra delay up to D for each chunk",
         duration(&Options::jitter)},
        {"--script", "FILE",
         "input changes and faults over time, one a line: 'at 2s inputs 0xF7',\n"
         "                        'every 500ms toggle 3', 'after 10s silent', 'after 12s reset'",
         text(&Options::scriptPath)},
        {"--replay", "FILE",
         "play the controller's side of a capture file: each connection the\n"
         "                        next session recorded in it",
         text(&Options::replayPath)},
        {"--speed", "X", "with --replay: recorded gaps divided by X (default 1)", setSpeed},
    };
    // The table's order is the order of the usage text's option list.
    return table;
}

}  // namespace

// Overrides are replayed in command-line order, so a later --only covering the same controller
// wins. "--inputs 1 --only 2-4 --inputs 2 --only 3 --inputs 3" gives c1 1, c2 2, c3 3 and c4 2.
// The set results are not checked because each value already passed on a scratch Options.
Options ParsedCommandLine::optionsFor(std::size_t number) const {
    Options o = options;
    for (const auto& change : overrides) {
        if (number >= change.first && number <= change.last) {
            optionRules()[change.rule].set(o, change.value);
        }
    }
    return o;
}

namespace {

// Options that only mean something together with another; an empty string means the combination is
// fine.
std::string checkCombination(const Options& o) {
    if (o.cutLast && !o.closeAfter && !o.resetAfter) {
        return "--cut-last needs --close-after or --reset-after";
    }
    if (o.jitter.count() > 0 && o.latency.count() == 0) {
        return "--jitter needs --latency";
    }
    return {};
}

}  // namespace

// Walks the arguments once, left to right. --help and --version end parsing where they stand, so
// only arguments before them are checked.
ParsedCommandLine parseCommandLine(const std::vector<std::string_view>& args) {
    ParsedCommandLine result;
    std::optional<std::pair<std::size_t, std::size_t>> only;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            result.outcome = ParsedCommandLine::Outcome::Help;
            return result;
        }
        if (arg == "--version") {
            result.outcome = ParsedCommandLine::Outcome::Version;
            return result;
        }
        std::string_view value;
        bool inlineValue = false;
        // Only arguments starting with "--" split at their first '=', so "--host=a=b" gives the
        // value "a=b", and "--only=3" works like "--only 3".
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        const OptionRule* rule = nullptr;
        std::size_t ruleIndex = 0;
        // A linear scan of the table by exact name; nothing takes abbreviations.
        for (std::size_t r = 0; r < optionRules().size(); ++r) {
            if (optionRules()[r].name == arg) {
                rule = &optionRules()[r];
                ruleIndex = r;
            }
        }
        // Sets the error outcome and returns the result as it stands, so a caller sees the first
        // problem only.
        auto fail = [&](std::string message) {
            result.outcome = ParsedCommandLine::Outcome::Error;
            result.error = std::move(message);
            return result;
        };
        if (rule == nullptr) {
            return fail("unknown option '" + std::string(args[i]) + "'");
        }
        if (rule->valueName.empty()) {
            if (inlineValue) {
                return fail("option " + std::string(arg) + " takes no value");
            }
        } else if (!inlineValue) {
            if (i + 1 == args.size()) {
                return fail("option " + std::string(arg) + " needs a value " +
                            std::string(rule->valueName));
            }
            value = args[++i];
        }
        auto badValue = [&] {
            return fail("bad value '" + std::string(value) + "' for " + std::string(arg) + " " +
                        std::string(rule->valueName));
        };
        // --only sets the range for every option after it until the next --only. Nothing returns
        // to rack-wide parsing afterwards.
        if (rule->name == "--only") {
            only = parseRange(value);
            if (!only) {
                return badValue();
            }
            continue;
        }
        // Rack-wide options (those marked in the table) describe the whole process, so after
        // --only they are refused rather than recorded.
        if (only && rule->rackWide) {
            return fail("option " + std::string(arg) +
                        " is the whole rack's: give it before --only");
        }
        Options scratch;
        // After --only the setter runs on a throwaway Options just to validate the value, so a bad
        // override fails here and not later in optionsFor.
        if (!rule->set(only ? scratch : result.options, value)) {
            return badValue();
        }
        if (only) {
            // Keeps the raw text; optionsFor parses it again for each controller in range.
            result.overrides.push_back({only->first, only->second, ruleIndex, std::string(value)});
        }
    }
    // "--controllers 4 --only 5" fails here, since controller 5 does not exist.
    for (const auto& change : result.overrides) {
        if (change.last > result.options.controllers) {
            result.outcome = ParsedCommandLine::Outcome::Error;
            result.error = ("--only " + std::to_string(change.last) + ": there are only " +
                            std::to_string(result.options.controllers) + " controllers");
            return result;
        }
    }
    // Port 65530 with 10 controllers needs 65530 + 10 − 1 = 65539, past 65535. With port 0 every
    // controller gets a free port, so there is no span to check.
    if (const Options& o = result.options; o.port != 0 && o.port + o.controllers - 1 > 65535) {
        result.outcome = ParsedCommandLine::Outcome::Error;
        result.error = std::to_string(o.controllers) + " controllers from port " +
                       std::to_string(o.port) + " run past 65535";
        return result;
    }
    // Every distinct set of overrides starts at some override's first controller, or at 1.
    std::vector<std::size_t> starts = {1};
    for (const auto& change : result.overrides) {
        starts.push_back(change.first);
        // The set of overrides also changes just past a range's end. With 10 controllers and
        // "--only 3-5", the starts are 1, 3 and 6, and each is checked once; duplicates are
        // checked twice, harmlessly.
        starts.push_back(change.last + 1);
    }
    for (const std::size_t number : starts) {
        // A start past the count, such as last + 1 when the range ends at the last controller,
        // names no controller.
        if (number > result.options.controllers) {
            continue;
        }
        if (auto problem = checkCombination(result.optionsFor(number)); !problem.empty()) {
            // Without overrides every controller shares one set, so naming one would mislead.
            if (!result.overrides.empty()) {
                problem += " (controller c" + std::to_string(number) + ")";
            }
            result.outcome = ParsedCommandLine::Outcome::Error;
            result.error = std::move(problem);
            return result;
        }
    }
    return result;
}

// The option list is generated from the table, so a new rule shows up here without further change;
// the rest is fixed text.
std::string usageText() {
    std::string text =
        "Usage: qm47-sim [OPTION]...\n"
        "A stand-in for the QM47 I/O controller: answers IAC AYT with a line of text, keeps the\n"
        "outputs of write-outputs frames (FF FA 2C 33 mask FF F0) and answers read-inputs\n"
        "requests (FF FA 2C 32 xx FF F0) with an input report (FF FA 2C 96 mask FF F0).\n"
        "One connection at a time per controller. The first line printed is\n"
        "'listening on HOST:PORT' (one per controller, in order, with --controllers); then one\n"
        "line per frame received (rx) and sent (tx). A frame is any Telnet command or\n"
        "subnegotiation; plain text is logged but not counted. Frame counts start again on\n"
        "every connection.\n\n"
        "Options:\n";
    for (const auto& s : optionRules()) {
        // Appended piece by piece: `"  " + std::string(...)` trips a false -Wrestrict in g++ 12
        // -O3.
        std::string left = "  ";
        left += s.name;
        if (!s.valueName.empty()) {
            left += ' ';
            left += s.valueName;
        }
        // Pads the name column to 24 characters, always leaving at least two spaces, which lines
        // the help text up with the fixed lines below. "  --port N" (10) becomes 24 wide.
        left.resize(std::max<std::size_t>(left.size() + 2, 24), ' ');
        text += left + std::string(s.help) + "\n";
    }
    text +=
        "  --help                print this text\n"
        "  --version             print the version\n\n"
        "Lines read on standard input (with --controllers, 'cK ' first names one controller;\n"
        "without it a command goes to all):\n"
        "  inputs MASK           set the inputs; answers 'inputs 0xNN'\n"
        "  toggle BIT            flip input BIT (0-7) of the mask\n"
        "  silent | close | reset  the connection goes silent, is closed or reset now\n"
        "  inputs?               answers 'inputs 0xNN'\n"
        "  outputs?              answers 'outputs 0xNN'\n"
        "  at T CMD | every T CMD | after T CMD   as in a script file\n"
        "Standard input may be closed; the simulator then just serves. SIGTERM or SIGINT end "
        "it.\n\n"
        "Script files (--script): one command a line, '#' starts a comment. 'at T' runs it T\n"
        "after the simulator started, 'every T' every T from then on, 'after T' T after each\n"
        "connection is accepted. A flapping input 3, and a controller that dies later:\n"
        "  every 500ms toggle 3\n"
        "  after 10s silent\n\n"
        "Replay (--replay): each connection gets the next session of the capture file (from a\n"
        "'connected to' line). Bytes the controller sent after the program's frames wait for\n"
        "the client to send the same kinds of frame (read request, write-outputs, AYT, text);\n"
        "other bytes keep their recorded gap to what the controller did before (from the\n"
        "start, their recorded offset); 'closed by the controller' and resets are played\n"
        "too. Each tx log line names its capture line.\n\n"
        "Examples:\n"
        "  qm47-sim --port 5000 --inputs 0x0F\n"
        "  qm47-sim --controllers 4 --port 5000 --targets-out rack.targets\n"
        "  qm47-sim --controllers 200 --only 7 --flood 100000000 --only 9 --silent-after 0\n"
        "  qm47-sim --latency 300ms --jitter 50ms\n"
        "  qm47-sim --script flapping.txt\n"
        "  qm47-sim --replay site.cap --speed 4\n";
    return text;
}

}  // namespace sim
