#include "ctl/command_line.h"

#include <functional>
#include <stdexcept>

#include "ctl/argument_text.h"
#include "ctl/hex_diagnosis.h"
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

bool isOption(std::string_view arg) {
    return arg.starts_with("--") || arg == "-h";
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

// Takes a global option; false when `option` is none.
bool takeGlobalOption(std::string_view option, Arguments& args, Settings& settings) {
    if (option == "--help" || option == "-h") {
        throw InfoRequest{ParsedCommandLine::Outcome::Help};
    }
    if (option == "--version") {
        throw InfoRequest{ParsedCommandLine::Outcome::Version};
    }
    if (names(option, "--timeout")) {
        const auto value = args.valueOf(option, "--timeout", "MS");
        settings.timeout =
            checked(parseMilliseconds(value), "--timeout", value, "milliseconds, 1 to 86400000");
    } else if (option == "--json") {
        settings.json = true;
    } else if (option == "--quiet") {
        settings.quiet = true;
    } else if (option == "--no-nvt-filter") {
        settings.filterNop = false;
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
constexpr std::string_view kMsRule = "milliseconds, 1 to 86400000";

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
    while (!args.atEnd() && (args.peek() == "--hex" || args.peek() == "--")) {
        const bool endOfOptions = args.take() == "--";
        if (endOfOptions) {
            break;
        }
        hex = true;
    }
    if (args.atEnd()) {
        throw UsageError("send needs a TEXT");
    }
    const std::string_view text = args.take();
    if (!hex) {
        command.bytes = std::string(text);
    } else if (!protocol::HexTextToBytes(std::string(text), command.bytes)) {
        throw UsageError("send --hex: " + explainHexError(text));
    }
    return command;
}

bool takeWatchOption(std::string_view option, Arguments& args, Command& command) {
    if (names(option, "--interval")) {
        const auto value = args.valueOf(option, "--interval", "MS");
        command.interval = checked(parseMilliseconds(value), "--interval", value, kMsRule);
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
        const auto value = args.valueOf(option, "--within", "MS");
        command.within = checked(parseMilliseconds(value), "--within", value, kMsRule);
    } else if (names(option, "--interval")) {
        const auto value = args.valueOf(option, "--interval", "MS");
        command.interval = checked(parseMilliseconds(value), "--interval", value, kMsRule);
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
                                  "seconds, more than 0, up to three decimals");
    } else if (option == "--hex") {
        command.hex = true;
    } else {
        return false;
    }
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
        {"ayt", [](Arguments&) { return just(K::Ayt); }, takeNoOption},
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
    try {
        std::optional<Endpoint> endpoint;
        while (!rest.atEnd() && !endpoint) {
            const auto arg = rest.take();
            if (!isOption(arg)) {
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
            if (isOption(word)) {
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
                    !takeGlobalOption(option, rest, settings)) {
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
    } catch (const InfoRequest& request) {
        result.outcome = request.outcome;
    }
    return result;
}

std::string usageText() {
    return "Usage: qm47ctl [options] ADDRESS:PORT COMMAND [ARGS] [COMMAND [ARGS]]...\n"
           "Talks to the QM47 I/O controller at ADDRESS:PORT (a dotted IPv4 address, no name\n"
           "lookup) over one connection: runs the commands in order, then closes it.\n"
           "\n"
           "Commands:\n"
           "  ayt                      send IAC AYT and print the text that comes back\n"
           "  write MASK | --on LIST   set all eight outputs\n"
           "  read [--bits]            read the inputs once and print their mask\n"
           "  watch [--interval MS] [--count N] [--changes]\n"
           "                           poll the inputs and print a line per report\n"
           "  wait-input BIT on|off [--within MS] [--interval MS]\n"
           "                           poll until input BIT reads as asked\n"
           "  send [--hex] TEXT        send TEXT as it stands, or the bytes it spells in hex\n"
           "  pattern                  the Pretty Pattern run: 24 frames, 200 ms apart\n"
           "  listen [--seconds S] [--hex]\n"
           "                           print what the controller sends\n"
           "\n"
           "Options (anywhere on the line):\n"
           "  --timeout MS     bound the connect and every wait for an answer (default 2000)\n"
           "  --json           one JSON object a line for ayt, read, watch, wait-input, listen\n"
           "  --quiet          print nothing on success (errors still go to standard error)\n"
           "  --no-nvt-filter  keep bare NOP bytes (F1) in received text\n"
           "  --help, --version\n";
}

std::string helpText() {
    return usageText() +
           "\n"
           "An input is \"on\" when the controller reports its bit clear (the window shows it\n"
           "lit) and \"off\" when the bit is set. Masks print as the byte the controller sent.\n"
           "\n"
           "ayt\n"
           "  Waits for the first text, then until 300 ms pass without more (or the timeout).\n"
           "    qm47ctl 127.0.0.1:5000 ayt\n"
           "write MASK | write --on LIST\n"
           "  Sends the write-outputs frame FF FA 2C 33 MASK FF F0. MASK is decimal, 0x hex or\n"
           "  0b binary; --on lists the outputs to switch on, the rest go off (empty: all off).\n"
           "    qm47ctl 127.0.0.1:5000 write 0x81\n"
           "    qm47ctl 127.0.0.1:5000 write --on 0,3,7\n"
           "read [--bits]\n"
           "  Sends the read-inputs request and prints the mask of the first input report after\n"
           "  it, as 0x3C; --bits prints 'inputs 7..0: 0 0 1 1 1 1 0 0' instead.\n"
           "    qm47ctl 127.0.0.1:5000 read --bits\n"
           "watch [--interval MS] [--count N] [--changes]\n"
           "  Polls every MS (default 250) and prints the time (UTC, ISO 8601) and the mask of\n"
           "  each report; --changes prints only the first and those that differ from the one\n"
           "  before. Ends after N printed lines, or on SIGINT or SIGTERM (exit 0).\n"
           "    qm47ctl 127.0.0.1:5000 watch --changes --count 2\n"
           "wait-input BIT on|off [--within MS] [--interval MS]\n"
           "  Polls (every 250 ms unless --interval says otherwise) until input BIT (0-7) reads\n"
           "  as asked: exit 0 when it does, 1 when --within (default: the timeout) passes first.\n"
           "    qm47ctl 127.0.0.1:5000 wait-input 3 on --within 10000\n"
           "send TEXT | send --hex HEXTEXT\n"
           "  Sends TEXT byte for byte, with nothing added (TEXT may start with --; 'send --'\n"
           "  ends send's options). --hex: pairs of hex digits, each followed by one separator.\n"
           "    qm47ctl 127.0.0.1:5000 send --hex \"ff fa 2c 32 00 ff f0\"\n"
           "pattern\n"
           "  Lights output 0 alone, moves the lit output up one place every 200 ms to output 7,\n"
           "  then switches all off.\n"
           "    qm47ctl 127.0.0.1:5000 pattern\n"
           "listen [--seconds S] [--hex]\n"
           "  Prints each received chunk's text with Telnet commands stripped (control\n"
           "  characters other than line ends show as symbols; --json gives the exact bytes,\n"
           "  0x80-0xFF as \\u0080-\\u00FF), --hex adds its hex line. Ends after S seconds, when\n"
           "  the controller closes the connection, or on SIGINT or SIGTERM.\n"
           "    qm47ctl 127.0.0.1:5000 listen --seconds 5 --hex --json\n"
           "\n"
           "exit status: 0 success, 1 a failure of the controller or the network, 2 a usage\n"
           "error (nothing is sent), 128+N when signal N stopped a command other than watch or\n"
           "listen.\n";
}

}  // namespace ctl
