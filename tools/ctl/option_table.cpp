/*
 * Holds the tables the command-line parser walks: the global options and, for each command, its
 * word, operand synopsis, help texts, kind, operand-reading start function and own options. Each
 * option entry gives its long and short names, argument word, completion hint, where it may stand,
 * help text and an `apply` function that writes the parsed value into `ParseState`. Value parsers
 * return an optional, and `checked` turns an empty one into a `UsageError` that names the option
 * and its rule. `takeOption` splits `NAME=VALUE` or takes the next word and then calls `apply`.
 * The `operandGiven` flag ties write's MASK to `--on` and send's TEXT to `--file`, so each command
 * gets exactly one operand.
 */
#include "ctl/option_table.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "ctl/argument_text.h"
#include "ctl/hex_diagnosis.h"
#include "ctl/usage_error.h"
#include "protocol/hex_text.h"

namespace ctl {

namespace {

// Builds "bad NAME TEXT: RULE" with the text quoted, so every option's error has the same shape
// and states the accepted form.
template <typename T>
T checked(std::optional<T> value, std::string_view name, std::string_view text,
          std::string_view rule) {
    if (!value) {
        throw UsageError("bad " + std::string(name) + " " + quoted(text) + ": " +
                         std::string(rule));
    }
    return *value;
}

constexpr std::string_view kDurationRule =
    "a duration such as 250ms, 2s or 1.5s (a bare number is milliseconds), up to a day";
constexpr std::string_view kMaskRule = "decimal, 0x hex or 0b binary, 0 to 255";

// "4096", "64KiB", "64k", "1MiB", "1M": bytes, 1 to 1 GiB.
std::optional<std::size_t> parseSize(std::string_view text) {
    // Only the first matching suffix is stripped. "KiB" and "MiB" are listed before "k", "K" and
    // "M"; the order matters for the bare suffixes that also end those longer ones. Example:
    // "64KiB" leaves "64" with unit 1024.
    std::uint64_t unit = 1;
    for (const auto& [suffix, factor] : {std::pair<std::string_view, std::uint64_t>{"KiB", 1024},
                                         {"MiB", 1024 * 1024},
                                         {"k", 1024},
                                         {"K", 1024},
                                         {"M", 1024 * 1024}}) {
        if (text.ends_with(suffix)) {
            text.remove_suffix(suffix.size());
            unit = factor;
            break;
        }
    }
    constexpr std::uint64_t kGiB = std::uint64_t{1024} * 1024 * 1024;
    // The count is bounded by 1 GiB before the multiply, so `count * unit` is at most 2^50 and
    // cannot wrap in 64 bits. Example: "1025MiB" gives 1025 * 1048576, above 1 GiB, so nullopt;
    // "64KiB" gives 65536.
    const auto count = parseCount(text, kGiB);
    if (!count || *count * unit > kGiB) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(*count * unit);
}

// Shared by every DURATION option, so all of them accept the same forms and report `kDurationRule`
// on failure.
std::chrono::milliseconds duration(const OptionUse& use) {
    return checked(parseDuration(use.value), use.name, use.value, kDurationRule);
}

// Used by `--target`, so a bad address is refused during parsing, before any connection is tried.
Endpoint endpointOf(std::string_view text) {
    const auto endpoint = parseEndpoint(text);
    if (!endpoint) {
        throw UsageError("bad address " + quoted(text) +
                         ": a dotted IPv4 address and a port, as 127.0.0.1:5000");
    }
    return *endpoint;
}

// The command whose options are being read; the parser sets it before any of them applies.
Command& command(ParseState& state) {
    // Dereferences without a check; only option functions that run after the parser has set the
    // command may call it.
    return *state.command;
}

// Linear search of the command table. A missing pair throws `logic_error` instead of `UsageError`
// because it means the table and a start function disagree, whatever the user typed.
const OptionEntry& ownOption(std::string_view word, std::string_view name) {
    for (const CommandEntry& entry : commandEntries()) {
        for (const OptionEntry& option : entry.options) {
            if (entry.word == word && option.name == name) {
                return option;
            }
        }
    }
    throw std::logic_error("no option " + std::string(name) + " of " + std::string(word));
}

// write's MASK or --on, send's TEXT or --file: one per command.
void takeOperand(ParseState& state, std::string_view what) {
    // The second operand of a command throws, with `what` as the whole message.
    if (state.operandGiven) {
        throw UsageError(std::string(what));
    }
    state.operandGiven = true;
}

// --- the commands' fixed operands ---

void startNothing(ParseState&, Arguments&) {}

// `--on` may stand where MASK goes; applying it calls `takeOperand`, so a later MASK or a second
// `--on` is refused.
void startWrite(ParseState& state, Arguments& args) {
    const OptionEntry& on = ownOption("write", "--on");
    if (!args.atEnd() && namesOption(args.peek(), on)) {
        const auto word = args.take();
        takeOption(on, word, args, state);
        return;
    }
    if (args.atEnd()) {
        throw UsageError("write needs a MASK or --on LIST");
    }
    const auto arg = args.take();
    // A bare MASK also sets `operandGiven`, so a later `--on` fails in `takeOperand`.
    command(state).mask = checked(parseMask(arg), "mask", arg, kMaskRule);
    state.operandGiven = true;
}

// Two positional words in a fixed order: an input number 0 to 7, then exactly "on" or "off"; any
// other state word is refused.
void startWaitInput(ParseState& state, Arguments& args) {
    if (args.atEnd()) {
        throw UsageError("wait-input needs BIT and on or off");
    }
    const auto bit = args.take();
    command(state).bit = checked(parseBitNumber(bit), "input number", bit, "0 to 7");
    if (args.atEnd()) {
        throw UsageError("wait-input needs on or off after the input number");
    }
    const auto wanted = args.take();
    if (wanted != "on" && wanted != "off") {
        throw UsageError("bad input state " + quoted(wanted) + ": on or off");
    }
    command(state).wantOn = wanted == "on";
}

// send's options stand before its TEXT, which is taken as it is, even when it looks like one.
void startSend(ParseState& state, Arguments& args) {
    const OptionEntry* own[] = {&ownOption("send", "--hex"), &ownOption("send", "--file")};
    // The loop stops at `--`, at the first word that names neither `--hex` nor `--file`, or once
    // `--file` has set `operandGiven`. So after `--` a TEXT such as "--hex" is sent as it is.
    while (!args.atEnd() && !state.operandGiven) {
        const auto word = args.peek();
        if (word == "--") {
            args.take();
            break;
        }
        const OptionEntry* entry = nullptr;
        // Keeps the last match; the two entries never name the same word, so at most one matches.
        for (const OptionEntry* option : own) {
            entry = namesOption(word, *option) ? option : entry;
        }
        if (entry == nullptr) {
            break;
        }
        args.take();
        takeOption(*entry, word, args, state);
    }
    Command& send = command(state);
    // `--hex` before `--file` is refused here. `--hex` after `--file` is left unread by the loop
    // above, and `sendHex` refuses it later because `operandGiven` is set.
    if (state.operandGiven) {  // --file
        if (send.hex) {
            throw UsageError("send --file sends the file as it is: no --hex");
        }
        return;
    }
    if (args.atEnd()) {
        throw UsageError("send needs a TEXT, - or --file FILE");
    }
    const std::string_view text = args.take();
    state.operandGiven = true;
    // "-" selects standard input, which is sent raw, so `--hex` cannot apply to it.
    if (text == "-") {
        if (send.hex) {
            throw UsageError("send - sends standard input as it is: no --hex");
        }
        send.source = Command::Source::StandardInput;
    } else if (!send.hex) {
        send.bytes = std::string(text);
    } else if (!protocol::HexTextToBytes(std::string(text), send.bytes)) {
        throw UsageError("send --hex: " + explainHexError(text));
    }
}

// After send's TEXT, --hex would change bytes already read.
void sendHex(ParseState& state, const OptionUse& use) {
    // Once TEXT, - or `--file` has been taken, the bytes are fixed, so a late `--hex` is an error
    // instead of being ignored.
    if (state.operandGiven) {
        throw UsageError(std::string(use.name) + " stands before send's TEXT");
    }
    command(state).hex = true;
}

}  // namespace

// A function-local static, built on the first call and shared by every later one.
const std::vector<OptionEntry>& globalOptions() {
    using H = CompletionHint;
    static const std::vector<OptionEntry> options = {
        {"--timeout", "-t", "DURATION", H::Duration, kAnywhere,
         "bound the connect and every wait for an answer (default 2s)",
         [](ParseState& s, const OptionUse& use) { s.settings.timeout = duration(use); }},
        {"--deadline", "", "DURATION", H::Duration, kAnywhere,
         "bound the whole command line: name lookup, connect, reading a file or standard input, "
         "every wait and the close; for run, the whole run: the tests it leaves err",
         [](ParseState& s, const OptionUse& use) { s.settings.deadline = duration(use); }},
        {"--close-wait", "", "DURATION", H::Duration, kAnywhere,
         "how long the close waits for the controller to close its side after ours (default "
         "200ms); a controller that keeps it open longer is no failure once it took every byte",
         [](ParseState& s, const OptionUse& use) { s.settings.closeWait = duration(use); }},
        {"--retry", "", "N", H::None, kAnywhere,
         "try a refused or timed-out connect up to N more times",
         [](ParseState& s, const OptionUse& use) {
             // Accepts 1 to 1000 extra attempts; the bound goes to `parseCount` and is repeated in
             // the rule text.
             s.settings.retries = static_cast<unsigned>(checked(
                 parseCount(use.value, 1000), use.name, use.value, "a whole number, 1 to 1000"));
         }},
        {"--retry-delay", "", "DURATION", H::Duration, kAnywhere,
         "the pause before each further attempt (default 1s)",
         [](ParseState& s, const OptionUse& use) { s.settings.retryDelay = duration(use); }},
        {"--json", "-j", "", H::None, kOnLine,
         "one JSON object a line for every result, errors as a JSON object on standard error",
         [](ParseState& s, const OptionUse&) { s.settings.json = true; }},
        {"--quiet", "-q", "", H::None, kOnLine,
         "print nothing on success (errors still go to standard error)",
         [](ParseState& s, const OptionUse&) { s.settings.quiet = true; }},
        {"--verbose", "-v", "", H::None, kOnLine,
         "name on standard error each connect attempt, every frame that is not an input "
         "report, and each option request refused",
         [](ParseState& s, const OptionUse&) { s.settings.verbose = true; }},
        {"--no-nvt-filter", "", "", H::None, kAnywhere, "keep bare NOP bytes (F1) in received text",
         [](ParseState& s, const OptionUse&) { s.settings.filterNop = false; }},
        {"--capture", "", "FILE", H::File, kOnLine,
         "write the session to FILE as it happens (appended, in the window's capture format); "
         "a FOLDER gets a file named qm47-YYYYMMDD-HHMMSSZ-ADDRESS-PORT.cap (UTC)",
         [](ParseState& s, const OptionUse& use) {
             // A second `--capture` is refused instead of replacing the first, and an empty value
             // such as `--capture=` is refused too.
             if (!s.settings.capture.empty()) {
                 throw UsageError("--capture given twice: one session, one capture file");
             }
             if (use.value.empty()) {
                 throw UsageError("--capture needs a FILE or FOLDER name");
             }
             s.settings.capture = std::string(use.value);
         },
         // Each test has a connection of its own, run side by side per controller: one file
         // would interleave them. The report keeps each failure's trace instead.
         "--junit REPORT.xml keeps each failed test's wire trace, in the capture format"},
        {"--target", "", "ADDRESS:PORT", H::None, kOnRun,
         "a controller to run the check files against; give it once per controller",
         [](ParseState& s, const OptionUse& use) {
             // Keeps the typed text beside the parsed endpoint; the address is checked here, at
             // parse time.
             s.run.targets.push_back({Target{std::string(use.value), endpointOf(use.value)}, {}});
         }},
        {"--targets", "", "FILE", H::File, kOnRun,
         "the controllers, one a line: ADDRESS:PORT and an optional name",
         [](ParseState& s, const OptionUse& use) {
             // Only the file name is kept, with no target yet; this option does not read the file.
             s.run.targets.push_back({std::nullopt, std::string(use.value)});
         }},
        {"--jobs", "", "N", H::None, kOnRun,
         "run at most N controllers at once (default: all of them, at most 64)",
         [](ParseState& s, const OptionUse& use) {
             // 1 to 4096; the default described in the help text applies when this option is
             // absent.
             s.run.jobs = static_cast<std::size_t>(checked(parseCount(use.value, 4096), use.name,
                                                           use.value, "a whole number, 1 to 4096"));
         }},
        {"--junit", "", "FILE", H::File, kOnRun,
         "write a JUnit XML report to FILE: one testsuite per controller and file, a failed "
         "test's wire trace in system-out, in the capture format",
         [](ParseState& s, const OptionUse& use) { s.run.junitPath = std::string(use.value); }},
        {"--tap", "", "", H::None, kOnRun, "print TAP version 13 instead of a line per test",
         [](ParseState& s, const OptionUse&) { s.run.tap = true; }},
        {"--trace-limit", "", "SIZE", H::None, kOnRun,
         "keep at most the last SIZE bytes of a failed test's wire trace for the report "
         "(default 64KiB; 1MiB, 4096, ...); a passed test keeps none",
         [](ParseState& s, const OptionUse& use) {
             // Goes through `parseSize`, so "64KiB" stores 65536 and "2GiB" is refused.
             s.run.traceLimit = checked(parseSize(use.value), use.name, use.value,
                                        "a size such as 4096, 64KiB or 1MiB, 1 byte to 1GiB");
         }},
        {"--fail-fast", "", "", H::None, kOnRun,
         "start no test after one failed or erred; the rest are reported as not run",
         [](ParseState& s, const OptionUse&) { s.run.failFast = true; }},
        {"--list", "", "", H::None, kOnRun,
         "print the tests that would run, one a line as CONTROLLER  FILE: TEST, and run none",
         [](ParseState& s, const OptionUse&) { s.run.list = true; }},
        {"--filter", "", "REGEX", H::None, kOnRun,
         "run only the tests whose \"FILE: TEST\" matches REGEX (ECMAScript, anywhere in it)",
         [](ParseState& s, const OptionUse& use) {
             // Only one regex is kept, so a second one is refused instead of silently replacing
             // the first.
             if (s.run.filter) {
                 throw UsageError("--filter given twice: join them as A|B");
             }
             s.run.filter = std::string(use.value);
         }},
        {"--shard", "", "K/N", H::None, kOnRun,
         "run the K-th of N parts of the run (controller and file pairs dealt in turn), so N "
         "CI jobs together run each test once",
         [](ParseState& s, const OptionUse& use) {
             // Split at the first '/': "2/3" gives K 2 and N 3. A missing slash, a part
             // `parseCount` rejects, or K above N gives a usage error.
             const auto slash = use.value.find('/');
             const auto k = slash == std::string_view::npos
                                ? std::nullopt
                                : parseCount(use.value.substr(0, slash), 100000);
             const auto n = slash == std::string_view::npos
                                ? std::nullopt
                                : parseCount(use.value.substr(slash + 1), 100000);
             if (!k || !n || *k > *n) {
                 throw UsageError("bad --shard " + quoted(use.value) +
                                  ": K/N with 1 <= K <= N, as 2/3");
             }
             s.run.shard = static_cast<unsigned>(*k);
             s.run.shards = static_cast<unsigned>(*n);
         }},
        {"--var", "", "NAME=VALUE", H::None, kOnRun,
         "set ${NAME} for the check files; it comes before the environment",
         [](ParseState& s, const OptionUse& use) {
             // The name ends at the first '=', and the value is everything after it, so "A=b=c"
             // sets A to "b=c". Without an '=', `valid` is false before the name is checked.
             const auto equals = use.value.find('=');
             const std::string_view name = use.value.substr(0, equals);
             bool valid = equals != std::string_view::npos && !name.empty() &&
                          !(name.front() >= '0' && name.front() <= '9');
             for (const char c : name) {
                 valid = valid && (c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                   (c >= '0' && c <= '9'));
             }
             if (!valid) {
                 throw UsageError("bad --var " + quoted(use.value) +
                                  ": NAME=VALUE, NAME of letters, digits and _");
             }
             // Appended in command-line order; a repeated name is stored again, not merged.
             s.run.variables.emplace_back(name, use.value.substr(equals + 1));
         }},
        // The parser answers these two itself, wherever they stand.
        {"--help", "-h", "", H::None, kAnywhere, "show this help and exit", nullptr},
        {"--version", "-V", "", H::None, kAnywhere, "show the version and exit", nullptr},
    };
    return options;
}

const std::vector<CommandEntry>& commandEntries() {
    using H = CompletionHint;
    using K = Command::Kind;
    // Each entry is the command word, operand synopsis, one-line summary, longer description,
    // kind, start function and own options; wait-input has one more string after its options.
    static const std::vector<CommandEntry> commands = {
        {"ayt",
         "",
         "send IAC AYT and print the answer",
         "The answer is one line: it ends at CR LF or LF (wherever TCP cut them), at a CR the "
         "controller follows with the quiet gap, or, without a line end, once the controller has "
         "been quiet that long.",
         K::Ayt,
         startNothing,
         {{"--quiet-gap", "", "DURATION", H::Duration, 0,
           "how long a quiet controller has ended its answer (default 300ms)",
           [](ParseState& s, const OptionUse& use) { command(s).quietGap = duration(use); }}}},
        {"write",
         "MASK | --on LIST",
         "set all eight outputs",
         "Sends FF FA 2C 33 MASK FF F0. MASK is decimal, 0x hex or 0b binary.",
         K::Write,
         startWrite,
         {{"--on", "", "LIST", H::None, 0,
           "the outputs to switch on, as 0,3,7; the rest go off (empty: all off)",
           [](ParseState& s, const OptionUse& use) {
               // `--on` fills the same operand slot as MASK and stores its list as a mask; an
               // empty list gives all outputs off.
               takeOperand(s, "write takes one MASK or --on LIST");
               command(s).mask = checked(parseOutputList(use.value), "output list", use.value,
                                         "output numbers 0 to 7 separated by commas, as 0,3,7");
           }}}},
        {"read",
         "",
         "read the inputs once and print their mask",
         "Prints the mask of the first report after its request, as 0x3C.",
         K::Read,
         startNothing,
         {{"--bits", "", "", H::None, 0, "print 'inputs 7..0: 0 0 1 1 1 1 0 0' instead",
           [](ParseState& s, const OptionUse&) { command(s).bits = true; }}}},
        {"watch",
         "",
         "poll the inputs and print a line per report",
         "Prints the time (UTC, ISO 8601) and the mask of each report. Ends after N printed "
         "lines, or by a signal.",
         K::Watch,
         startNothing,
         {{"--interval", "", "DURATION", H::Duration, 0, "the polling period (default 250ms)",
           [](ParseState& s, const OptionUse& use) { command(s).interval = duration(use); }},
          {"--count", "", "N", H::None, 0, "end after N printed lines",
           [](ParseState& s, const OptionUse& use) {
               // UINT64_MAX as the bound lets any count from 1 up fit the field.
               command(s).count = checked(parseCount(use.value, UINT64_MAX), use.name, use.value,
                                          "a whole number, 1 or more");
           }},
          {"--changes", "", "", H::None, 0, "print only the first report and those that differ",
           [](ParseState& s, const OptionUse&) { command(s).changes = true; }}}},
        {"wait-input",
         "BIT on|off",
         "poll until input BIT reads as asked",
         "Polls until input BIT (0-7) reads as asked: exit 0 when it does, 3 when the wait "
         "passes first.",
         K::WaitInput,
         startWaitInput,
         {{"--within", "", "DURATION", H::Duration, 0, "how long to wait (default: the timeout)",
           [](ParseState& s, const OptionUse& use) { command(s).within = duration(use); }},
          {"--interval", "", "DURATION", H::Duration, 0, "the polling period (default 250ms)",
           [](ParseState& s, const OptionUse& use) { command(s).interval = duration(use); }}},
         "on off"},
        {"send",
         "[--hex] TEXT | - | --file FILE",
         "send TEXT, the bytes it spells in hex, standard input or a file, as they are",
         "Sends the bytes with nothing added; 'send --' ends send's options.",
         K::Send,
         startSend,
         {{"--hex", "", "", H::None, 0,
           "TEXT is pairs of hex digits, each followed by one separator", sendHex},
          {"--file", "", "FILE", H::File, 0, "send the bytes of FILE",
           [](ParseState& s, const OptionUse& use) {
               // The operand check comes first, so a second operand is reported even when this
               // FILE name is empty.
               takeOperand(s, "send takes one TEXT, - or --file FILE");
               if (use.value.empty()) {
                   throw UsageError("send --file needs a FILE name");
               }
               command(s).source = Command::Source::File;
               command(s).file = std::string(use.value);
           }}}},
        {"pattern",
         "",
         "the Pretty Pattern run: 24 frames, 200 ms apart",
         "Lights output 0 alone, moves the lit output up one place every 200 ms to output 7, "
         "then switches all off.",
         K::Pattern,
         startNothing,
         {}},
        {"listen",
         "",
         "print what the controller sends",
         "Passes the text through as it comes (line ends as line ends, Telnet commands left "
         "out, control bytes as visible symbols); --json prints the exact bytes. Ends after S "
         "seconds, when the controller closes the connection (exit 0), resets it (exit 1), or "
         "by a signal.",
         K::Listen,
         startNothing,
         {{"--seconds", "", "S", H::None, 0, "end after S seconds (1.5, .5, or 500ms)",
           [](ParseState& s, const OptionUse& use) {
               // Uses `parseSeconds`, not `duration`, so this option has its own accepted forms
               // (1.5, .5 or 500ms) and rule text.
               command(s).seconds =
                   checked(parseSeconds(use.value), use.name, use.value,
                           "seconds (1.5, .5) or a duration with its unit (500ms)");
           }},
          {"--hex", "", "", H::None, 0, "print an offset hex dump with a printable column",
           [](ParseState& s, const OptionUse&) { command(s).hex = true; }},
          {"--chunks", "", "", H::None, 0,
           "print one line per received chunk with its arrival time",
           [](ParseState& s, const OptionUse&) { command(s).chunks = true; }}}},
    };
    return commands;
}

// A short name must match exactly, with no "=VALUE". A long name matches exactly or as
// "NAME=VALUE", and the latter only for options that take an argument. So "--timeout=2s" names
// `--timeout`, while "--json=1" and "--timeoutx" name nothing.
bool namesOption(std::string_view word, const OptionEntry& entry) {
    if (!entry.shortName.empty() && word == entry.shortName) {
        return true;
    }
    const std::string_view name = entry.name;
    return word == name || (!entry.argument.empty() && word.starts_with(name) &&
                            word.size() > name.size() && word[name.size()] == '=');
}

// A lone "-" is no option, so send can take it as its TEXT meaning standard input.
bool isOption(std::string_view word) {
    return word.size() > 1 && word.front() == '-';
}

// "--deadline=5s" splits at the first '=' into name "--deadline" and value "5s". "--deadline 5s"
// takes the next word as the value, even if it begins with '-'. A flag without '=' gets an empty
// value.
void takeOption(const OptionEntry& entry, std::string_view word, Arguments& args,
                ParseState& state) {
    OptionUse use{word, {}};
    if (const auto equals = word.find('='); equals != std::string_view::npos) {
        use = {word.substr(0, equals), word.substr(equals + 1)};
    } else if (!entry.argument.empty()) {
        if (args.atEnd()) {
            // A value-taking option as the last word is refused with its argument name, such as
            // "--timeout needs a value DURATION".
            throw UsageError(std::string(word) + " needs a value " + std::string(entry.argument));
        }
        use.value = args.take();
    }
    entry.apply(state, use);
}

}  // namespace ctl
