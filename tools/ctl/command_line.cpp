#include "ctl/command_line.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "ctl/argument_text.h"
#include "ctl/exit_status.h"
#include "ctl/hex_diagnosis.h"
#include "ctl/run_options.h"
#include "ctl/stream_reader.h"
#include "protocol/hex_text.h"

namespace ctl {

namespace {

// A usage error on its way out of the parser.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

class Arguments {
  public:
    explicit Arguments(const std::vector<std::string_view>& args) : args_(args) {}

    bool atEnd() const { return next_ == args_.size(); }
    std::string_view peek() const { return args_[next_]; }
    std::string_view take() { return args_[next_++]; }

    // The value of option `name`: "--name=VALUE" inline, else the next argument.
    std::string_view valueOf(std::string_view option, std::string_view name,
                             std::string_view valueName) {
        if (option.size() > name.size()) {
            return option.substr(name.size() + 1);
        }
        if (atEnd()) {
            throw UsageError(std::string(name) + " needs a value " + std::string(valueName));
        }
        return take();
    }

  private:
    const std::vector<std::string_view>& args_;
    std::size_t next_ = 0;
};

// "--interval" and "--interval=250" both name --interval.
bool names(std::string_view option, std::string_view name) {
    return option == name ||
           (option.starts_with(name) && option.size() > name.size() && option[name.size()] == '=');
}

// "-" alone is an argument (send's standard input), not an option.
bool isOption(std::string_view arg) {
    return arg.size() > 1 && arg.front() == '-';
}

template <typename T>
T checked(std::optional<T> value, std::string_view name, std::string_view text,
          std::string_view rule) {
    if (!value) {
        throw UsageError("bad " + std::string(name) + " " + quoted(text) + ": " +
                         std::string(rule));
    }
    return *value;
}

// --help or --version, wherever it stands (but not as a text to send).
struct InfoRequest {
    ParsedCommandLine::Outcome outcome;
};

constexpr std::string_view kDurationRule =
    "a duration such as 250ms, 2s or 1.5s (a bare number is milliseconds), up to a day";

std::chrono::milliseconds durationOf(std::string_view option, Arguments& args,
                                     std::string_view name) {
    const auto value = args.valueOf(option, name, "DURATION");
    return checked(parseDuration(value), name, value, kDurationRule);
}

// Takes a global option; false when `option` is none.
bool takeGlobalOption(std::string_view option, Arguments& args, Settings& settings) {
    if (option == "--help" || option == "-h") {
        throw InfoRequest{ParsedCommandLine::Outcome::Help};
    }
    if (option == "--version" || option == "-V") {
        throw InfoRequest{ParsedCommandLine::Outcome::Version};
    }
    if (option == "-t") {
        settings.timeout = durationOf("-t", args, "-t");
    } else if (names(option, "--timeout")) {
        settings.timeout = durationOf(option, args, "--timeout");
    } else if (names(option, "--deadline")) {
        settings.deadline = durationOf(option, args, "--deadline");
    } else if (names(option, "--close-wait")) {
        settings.closeWait = durationOf(option, args, "--close-wait");
    } else if (names(option, "--retry-delay")) {
        settings.retryDelay = durationOf(option, args, "--retry-delay");
    } else if (names(option, "--retry")) {
        const auto value = args.valueOf(option, "--retry", "N");
        settings.retries = static_cast<unsigned>(
            checked(parseCount(value, 1000), "--retry", value, "a whole number, 1 to 1000"));
    } else if (option == "--json" || option == "-j") {
        settings.json = true;
    } else if (option == "--quiet" || option == "-q") {
        settings.quiet = true;
    } else if (option == "--verbose" || option == "-v") {
        settings.verbose = true;
    } else if (option == "--no-nvt-filter") {
        settings.filterNop = false;
    } else if (names(option, "--capture")) {
        const auto value = args.valueOf(option, "--capture", "FILE");
        if (!settings.capture.empty()) {
            throw UsageError("--capture given twice: one session, one capture file");
        }
        if (value.empty()) {
            throw UsageError("--capture needs a FILE or FOLDER name");
        }
        settings.capture = std::string(value);
    } else {
        return false;
    }
    return true;
}

Command just(Command::Kind kind) {
    Command command;
    command.kind = kind;
    return command;
}

constexpr std::string_view kMaskRule = "decimal, 0x hex or 0b binary, 0 to 255";

// A command's own options, each taking what follows it; called until it returns false.
using OptionTaker = std::function<bool(std::string_view option, Arguments&, Command&)>;

Command parseWrite(Arguments& args) {
    Command command = just(Command::Kind::Write);
    if (args.atEnd()) {
        throw UsageError("write needs a MASK or --on LIST");
    }
    const std::string_view arg = args.take();
    if (names(arg, "--on")) {
        const auto list = args.valueOf(arg, "--on", "LIST");
        command.mask = checked(parseOutputList(list), "output list", list,
                               "output numbers 0 to 7 separated by commas, as 0,3,7");
    } else {
        command.mask = checked(parseMask(arg), "mask", arg, kMaskRule);
    }
    return command;
}

Command parseWaitInput(Arguments& args) {
    Command command = just(Command::Kind::WaitInput);
    if (args.atEnd()) {
        throw UsageError("wait-input needs BIT and on or off");
    }
    const auto bit = args.take();
    command.bit = checked(parseBitNumber(bit), "input number", bit, "0 to 7");
    if (args.atEnd()) {
        throw UsageError("wait-input needs on or off after the input number");
    }
    const auto state = args.take();
    if (state != "on" && state != "off") {
        throw UsageError("bad input state " + quoted(state) + ": on or off");
    }
    command.wantOn = state == "on";
    return command;
}

Command parseSend(Arguments& args) {
    Command command = just(Command::Kind::Send);
    bool hex = false;
    while (!args.atEnd() &&
           (args.peek() == "--hex" || args.peek() == "--" || names(args.peek(), "--file"))) {
        const std::string_view option = args.take();
        if (option == "--") {
            break;
        }
        if (option == "--hex") {
            hex = true;
            continue;
        }
        command.source = Command::Source::File;
        command.file = std::string(args.valueOf(option, "--file", "FILE"));
        if (command.file.empty()) {
            throw UsageError("send --file needs a FILE name");
        }
        if (hex) {
            throw UsageError("send --file sends the file as it is: no --hex");
        }
        return command;
    }
    if (args.atEnd()) {
        throw UsageError("send needs a TEXT, - or --file FILE");
    }
    const std::string_view text = args.take();
    if (text == "-") {
        if (hex) {
            throw UsageError("send - sends standard input as it is: no --hex");
        }
        command.source = Command::Source::StandardInput;
        return command;
    }
    if (!hex) {
        command.bytes = std::string(text);
    } else if (!protocol::HexTextToBytes(std::string(text), command.bytes)) {
        throw UsageError("send --hex: " + explainHexError(text));
    }
    return command;
}

bool takeWatchOption(std::string_view option, Arguments& args, Command& command) {
    if (names(option, "--interval")) {
        command.interval = durationOf(option, args, "--interval");
    } else if (names(option, "--count")) {
        const auto value = args.valueOf(option, "--count", "N");
        command.count =
            checked(parseCount(value, UINT64_MAX), "--count", value, "a whole number, 1 or more");
    } else if (option == "--changes") {
        command.changes = true;
    } else {
        return false;
    }
    return true;
}

bool takeWaitInputOption(std::string_view option, Arguments& args, Command& command) {
    if (names(option, "--within")) {
        command.within = durationOf(option, args, "--within");
    } else if (names(option, "--interval")) {
        command.interval = durationOf(option, args, "--interval");
    } else {
        return false;
    }
    return true;
}

bool takeReadOption(std::string_view option, Arguments&, Command& command) {
    command.bits = command.bits || option == "--bits";
    return option == "--bits";
}

bool takeListenOption(std::string_view option, Arguments& args, Command& command) {
    if (names(option, "--seconds")) {
        const auto value = args.valueOf(option, "--seconds", "S");
        command.seconds = checked(parseSeconds(value), "--seconds", value,
                                  "seconds (1.5, .5) or a duration with its unit (500ms)");
    } else if (option == "--hex") {
        command.hex = true;
    } else if (option == "--chunks") {
        command.chunks = true;
    } else {
        return false;
    }
    return true;
}

bool takeAytOption(std::string_view option, Arguments& args, Command& command) {
    if (!names(option, "--quiet-gap")) {
        return false;
    }
    command.quietGap = durationOf(option, args, "--quiet-gap");
    return true;
}

bool takeNoOption(std::string_view, Arguments&, Command&) {
    return false;
}

struct CommandRule {
    std::string_view word;
    std::function<Command(Arguments&)> start;  // the command word's fixed arguments
    OptionTaker options;
};

const std::vector<CommandRule>& commandRules() {
    using K = Command::Kind;
    static const std::vector<CommandRule> rules = {
        {"ayt", [](Arguments&) { return just(K::Ayt); }, takeAytOption},
        {"write", parseWrite, takeNoOption},
        {"read", [](Arguments&) { return just(K::Read); }, takeReadOption},
        {"watch", [](Arguments&) { return just(K::Watch); }, takeWatchOption},
        {"wait-input", parseWaitInput, takeWaitInputOption},
        {"send", parseSend, takeNoOption},
        {"pattern", [](Arguments&) { return just(K::Pattern); }, takeNoOption},
        {"listen", [](Arguments&) { return just(K::Listen); }, takeListenOption},
    };
    return rules;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string_view>& args) {
    using Outcome = ParsedCommandLine::Outcome;
    ParsedCommandLine result;
    Settings& settings = result.invocation.settings;
    Arguments rest(args);
    bool optionsEnded = false;  // after "--", no global option
    try {
        std::optional<Endpoint> endpoint;
        while (!rest.atEnd() && !endpoint) {
            const auto arg = rest.take();
            if (arg == "--" && !optionsEnded) {
                optionsEnded = true;
            } else if (optionsEnded || !isOption(arg)) {
                endpoint = parseEndpoint(arg);
                if (!endpoint) {
                    throw UsageError("bad address " + quoted(arg) +
                                     ": a dotted IPv4 address and a port, as 127.0.0.1:5000");
                }
            } else if (!takeGlobalOption(arg, rest, settings)) {
                throw UsageError("unknown option " + quoted(arg));
            }
        }
        if (!endpoint) {
            result.outcome = Outcome::Usage;
            return result;
        }
        result.invocation.endpoint = *endpoint;
        while (!rest.atEnd()) {
            const auto word = rest.take();
            if (word == "--" && !optionsEnded) {
                optionsEnded = true;
                continue;
            }
            if (isOption(word) && !optionsEnded) {
                if (!takeGlobalOption(word, rest, settings)) {
                    throw UsageError("unknown option " + quoted(word));
                }
                continue;
            }
            const CommandRule* rule = nullptr;
            for (const auto& r : commandRules()) {
                if (r.word == word) {
                    rule = &r;
                }
            }
            if (rule == nullptr) {
                throw UsageError("unknown command " + quoted(word));
            }
            Command command = rule->start(rest);
            while (!rest.atEnd() && isOption(rest.peek())) {
                const auto option = rest.take();
                if (!rule->options(option, rest, command) &&
                    (optionsEnded || !takeGlobalOption(option, rest, settings))) {
                    throw UsageError("unknown option " + quoted(option) + " for " +
                                     std::string(word));
                }
            }
            result.invocation.commands.push_back(std::move(command));
        }
        if (result.invocation.commands.empty()) {
            throw UsageError("no command after " + quoted(endpoint->text));
        }
    } catch (const UsageError& error) {
        result.outcome = Outcome::Error;
        result.error = error.what();
        result.json = settings.json;
    } catch (const InfoRequest& request) {
        result.outcome = request.outcome;
    }
    return result;
}

std::optional<SourceFailure> loadSendSources(Invocation& invocation, posix::SignalPipe& stop,
                                             std::chrono::steady_clock::time_point deadline) {
    for (Command& command : invocation.commands) {
        if (command.source == Command::Source::Argument) {
            continue;
        }
        const bool standardInput = command.source == Command::Source::StandardInput;
        const std::string name = standardInput ? "standard input" : quoted(command.file);
        // Read whole before anything is sent, so an unreadable source sends nothing.
        StreamText read = readStream(standardInput ? std::string() : command.file, &stop, deadline);
        if (read.signal != 0) {
            return SourceFailure{{}, 0, read.signal};
        }
        if (read.late) {
            return SourceFailure{"the command line ran past its deadline while reading " + name,
                                 kExitNotInTime};
        }
        if (!read.text) {
            return SourceFailure{"send: cannot read " + name + ": " + read.error, kExitUsage};
        }
        command.bytes = std::move(*read.text);
    }
    return std::nullopt;
}

std::string usageText() {
    return "Usage: qm47ctl [OPTION]... ADDRESS:PORT COMMAND [ARGS] [COMMAND [ARGS]]...\n"
           "       qm47ctl run FILE... (--target ADDRESS:PORT)... [--junit REPORT.xml] [--tap]\n"
           "Talks to the QM47 I/O controller at ADDRESS:PORT over one connection: runs the\n"
           "commands in order, then closes the connection in order. ADDRESS is a dotted IPv4\n"
           "address (127.0.0.1), an IPv6 address in brackets ([::1]) or a host name.\n"
           "\n"
           "Commands:\n"
           "  ayt [--quiet-gap DURATION]\n"
           "                           send IAC AYT and print the answer\n"
           "  write MASK | --on LIST   set all eight outputs\n"
           "  read [--bits]            read the inputs once and print their mask\n"
           "  watch [--interval DURATION] [--count N] [--changes]\n"
           "                           poll the inputs and print a line per report\n"
           "  wait-input BIT on|off [--within DURATION] [--interval DURATION]\n"
           "                           poll until input BIT reads as asked\n"
           "  send [--hex] TEXT | send - | send --file FILE\n"
           "                           send TEXT, the bytes it spells in hex, standard input\n"
           "                           or a file, as they are\n"
           "  pattern                  the Pretty Pattern run: 24 frames, 200 ms apart\n"
           "  listen [--seconds S] [--hex | --chunks [--hex]]\n"
           "                           print what the controller sends\n"
           "\n"
           "Options:\n"
           "  -t, --timeout DURATION   bound the connect and every wait for an answer\n"
           "                           (default 2s)\n"
           "      --deadline DURATION  bound the whole command line: name lookup, connect, "
           "reading\n"
           "                           a file or standard input, every wait and the close\n"
           "      --close-wait DURATION\n"
           "                           how long the close waits for the controller to close its\n"
           "                           side after ours (default 200ms); a controller that keeps\n"
           "                           it open longer is no failure once it took every byte\n"
           "      --retry N            try a refused or timed-out connect up to N more times\n"
           "      --retry-delay DURATION\n"
           "                           the pause before each further attempt (default 1s)\n"
           "  -j, --json               one JSON object a line for every result, errors as a JSON\n"
           "                           object on standard error\n"
           "  -q, --quiet              print nothing on success (errors still go to standard\n"
           "                           error)\n"
           "  -v, --verbose            name on standard error each connect attempt, every\n"
           "                           frame that is not an input report, and each option\n"
           "                           request refused\n"
           "      --no-nvt-filter      keep bare NOP bytes (F1) in received text\n"
           "      --capture FILE       write the session to FILE as it happens (appended, in the\n"
           "                           window's capture format); a FOLDER gets a file named\n"
           "                           qm47-YYYYMMDD-HHMMSS-ADDRESS-PORT.cap\n"
           "  -h, --help               show this help and exit\n"
           "  -V, --version            show the version and exit\n"
           "  --                       end of the options\n"
           "Options may stand anywhere before the \"--\"; a DURATION is a number with a unit\n"
           "(250ms, 2s, 1.5s, 2min), a bare number is milliseconds.\n";
}

std::string helpText() {
    return usageText() +
           "\n"
           "Success means confirmed: qm47ctl exits 0 only when the controller's side\n"
           "acknowledged every byte it sent (the kernel holds none of them), every option\n"
           "request was answered before our side shut, and the connection ended in order (our\n"
           "side shut down first, then the controller's, or the close wait passed with its side\n"
           "open). A reset, or a close by the controller before ours, fails the run, whenever\n"
           "it comes; so do bytes it never took (\"the controller took only N of M bytes\") and\n"
           "an acknowledgement the kernel cannot confirm (\"could not confirm delivery\").\n"
           "\n"
           "An input report is the exact frame FF FA 2C 96 MASK FF F0, its MASK raw (0xFF\n"
           "included, unescaped, as the controller sends it). Anything else - an echoed\n"
           "write-outputs frame, another command byte, a broken frame - is no report; --verbose\n"
           "names it. An input is \"on\" when its bit in the report is clear (the window shows\n"
           "it lit) and \"off\" when the bit is set; masks print as the byte the controller\n"
           "sent. Telnet option requests are refused each time they ask (DO with WONT, WILL\n"
           "with DONT); a refusal is never answered, so no two peers loop (RFC 1143).\n"
           "\n"
           "Commands in detail:\n"
           "  ayt      The answer is one line: it ends at CR LF or LF (wherever TCP cut them),\n"
           "           at a CR the controller follows with the quiet gap (default 300ms), or,\n"
           "           without a line end, once the controller has been quiet that long.\n"
           "  write    Sends FF FA 2C 33 MASK FF F0. MASK is decimal, 0x hex or 0b binary;\n"
           "           --on lists the outputs to switch on, the rest go off (empty: all off).\n"
           "  read     Prints the mask of the first report after its request, as 0x3C;\n"
           "           --bits prints 'inputs 7..0: 0 0 1 1 1 1 0 0' instead.\n"
           "  watch    Polls every interval (default 250ms) and prints the time (UTC, ISO\n"
           "           8601) and the mask of each report; --changes prints only the first\n"
           "           and those that differ. Ends after N printed lines, or by a signal.\n"
           "  wait-input\n"
           "           Polls until input BIT (0-7) reads as asked: exit 0 when it does, 3 when\n"
           "           --within (default: the timeout) passes first.\n"
           "  send     Sends the bytes with nothing added; 'send --' ends send's options.\n"
           "           --hex: pairs of hex digits, each followed by one separator.\n"
           "  pattern  Lights output 0 alone, moves the lit output up one place every 200 ms\n"
           "           to output 7, then switches all off.\n"
           "  listen   Passes the text through as it comes (line ends as line ends, Telnet\n"
           "           commands left out, control bytes as visible symbols); --hex prints an\n"
           "           offset hex dump with a printable column; --chunks one line per\n"
           "           received chunk with its arrival time; --json the exact bytes. Ends\n"
           "           after S seconds, when the controller closes the connection (exit 0),\n"
           "           resets it (exit 1), or by a signal.\n"
           "\n"
           "Capture file: --capture FILE writes every event of the session to FILE as it\n"
           "happens, one line each, in the window's capture format: the UTC time with\n"
           "microseconds, then rx or tx with the byte count, every byte in hex and a printable\n"
           "column, or -- and the event in words (capture started, connecting, connected, not\n"
           "connected, closed by the controller, reset by the controller, closed in order,\n"
           "disconnected, failed: CAUSE, capture stopped). A new file starts with the format's\n"
           "header line; an existing one is appended to. A write that fails stops the capture\n"
           "with one line on standard error; the commands go on and the exit status is theirs.\n"
           "qm47ctl run takes no --capture: its --junit report holds each failed test's trace\n"
           "in the same format.\n"
           "\n" +
           runHelpText() +
           "\n"
           "*Exit status*\n"
           "  0    success, confirmed by an orderly close\n"
           "  1    a failure of the controller (a refusal, a reset, a close before ours, bytes\n"
           "       it never took), of the network or of standard output; the cause on\n"
           "       standard error. --help and --version exit 1 when their text cannot be\n"
           "       written\n"
           "  2    a usage error, a send source that cannot be read or a capture file that\n"
           "       cannot be opened (a FIFO without a reader among them); nothing was sent\n"
           "  3    something did not happen in time: wait-input's condition, a connection, a\n"
           "       name lookup, an answer or the controller taking our bytes within --timeout,\n"
           "       or the --deadline; so a script can tell a hang from a refusal\n"
           "SIGINT, SIGTERM and SIGHUP end the run (after an orderly close of at most the\n"
           "close wait), and then qm47ctl by the same signal, so a shell stops its loop or\n"
           "script too (status 130, 143, 129). A reader of the output that goes away ends it\n"
           "quietly by SIGPIPE.\n"
           "\n"
           "Examples:\n"
           "  $ qm47ctl 127.0.0.1:5000 ayt\n"
           "  $ qm47ctl 127.0.0.1:5000 write 0x81\n"
           "  $ qm47ctl 127.0.0.1:5000 write --on 0,3,7\n"
           "  $ qm47ctl 127.0.0.1:5000 read --bits\n"
           "  $ qm47ctl 127.0.0.1:5000 watch --changes --count 2\n"
           "  $ qm47ctl 127.0.0.1:5000 wait-input 3 on --within 10s\n"
           "  $ qm47ctl 127.0.0.1:5000 send --hex \"ff fa 2c 32 00 ff f0\"\n"
           "  $ qm47ctl 127.0.0.1:5000 pattern\n"
           "  $ qm47ctl 127.0.0.1:5000 listen --seconds 5 --hex\n"
           "  $ qm47ctl --json --deadline 5s [::1]:5000 write 1 read\n"
           "  $ qm47ctl --capture /var/log/qm47 127.0.0.1:5000 watch --changes\n"
           "  $ qm47ctl run docs/loop-back.check --targets rack.targets --junit report.xml\n"
           "\n"
           "*See also*\n"
           "  qm47(1), qm47-sim(1)\n";
}

}  // namespace ctl
