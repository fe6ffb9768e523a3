/*
 * Reads the command line into one of a few outcomes, and writes the usage and help texts from the
 * same option and command tables. A CommandLineParser walks the words once. Option words are
 * looked up in the global table, and the first other word picks the mode: "run", or a controller
 * address. After that, the words are check files in run mode, or commands with their operands and
 * options in line mode. Options given before the mode is known are applied at once, and their
 * place is checked only when the mode is chosen. parseCommandLine turns the parser's state, or the
 * exception that ended it, into a ParsedCommandLine; loadSendSources then reads the file and
 * standard-input sources of send commands before anything is sent.
 */
#include "ctl/command_line.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ctl/capture_command.h"
#include "ctl/exit_status.h"
#include "ctl/option_table.h"
#include "ctl/run_options.h"
#include "ctl/stream_reader.h"
#include "ctl/usage_error.h"

namespace ctl {

namespace {

// --help or --version, wherever it stands (but not as a text to send).
struct InfoRequest {
    // Which of the two texts was asked for; it travels as an exception, so parsing stops at that
    // word whatever follows it.
    ParsedCommandLine::Outcome outcome;
};

// Unknown until the first word that is not an option: "run" chooses Run, and any other word must
// be an address and chooses Line.
enum class Mode { Unknown, Line, Run };

// The first global entry that namesOption matches; null when none does, which takeGlobal reports
// as an unknown option.
const OptionEntry* globalOption(std::string_view word) {
    for (const OptionEntry& entry : globalOptions()) {
        if (namesOption(word, entry)) {
            return &entry;
        }
    }
    return nullptr;
}

// Commands match on their whole word only, so a prefix of a command word is an unknown command.
const CommandEntry* commandEntry(std::string_view word) {
    for (const CommandEntry& entry : commandEntries()) {
        if (entry.word == word) {
            return &entry;
        }
    }
    return nullptr;
}

// A global option given where it does not apply.
void checkPlace(const OptionEntry& entry, Mode mode) {
    // An entry's places are bits: run mode needs kOnRun and line mode needs kOnLine, so an entry
    // carrying both passes either check. The run message adds the entry's own reason when it has
    // one.
    if (mode == Mode::Run && (entry.places & kOnRun) == 0) {
        std::string message = "run takes no " + std::string(entry.name);
        if (!entry.notOnRun.empty()) {
            message += ": " + std::string(entry.notOnRun);
        }
        throw UsageError(message);
    }
    if (mode == Mode::Line && (entry.places & kOnLine) == 0) {
        throw UsageError(std::string(entry.name) + " is an option of run");
    }
}

class CommandLineParser {
  public:
    explicit CommandLineParser(const std::vector<std::string_view>& args) : rest_(args) {}

    // Throws UsageError or InfoRequest.
    void parse() {
        while (!rest_.atEnd()) {
            const auto word = rest_.take();
            // Only the first "--" ends the options. After it, option-looking words are never
            // global options, and "run" no longer names the mode, so startMode reads it as an
            // address.
            if (word == "--" && !optionsEnded_) {
                optionsEnded_ = true;
            } else if (!optionsEnded_ && isOption(word)) {
                takeGlobal(word, "");
            } else if (mode_ == Mode::Unknown) {
                startMode(word);
            } else if (mode_ == Mode::Run) {
                // In run mode every later word that is not an option is a check file, kept in the
                // order given.
                state_.run.files.emplace_back(word);
            } else {
                // In line mode each further word starts a command, which consumes its operands and
                // options from rest_.
                takeCommand(word);
            }
        }
        // These checks run only after every word was taken, so --help or --version anywhere still
        // wins over a missing command, file or target.
        if (mode_ == Mode::Line && commands_.empty()) {
            throw UsageError("no command after " + quoted(endpoint_.text));
        }
        if (mode_ == Mode::Run && state_.run.files.empty()) {
            throw UsageError("run needs a check FILE");
        }
        if (mode_ == Mode::Run && state_.run.targets.empty()) {
            throw UsageError("run needs a controller: --target ADDRESS:PORT or --targets FILE");
        }
    }

    Mode mode() const { return mode_; }
    ParseState& state() { return state_; }
    // Moves the commands out, so it yields them only once.
    Invocation invocation() { return Invocation{endpoint_, state_.settings, std::move(commands_)}; }

  private:
    // `forCommand`: the command whose own options did not name it, for the message.
    void takeGlobal(std::string_view word, std::string_view forCommand) {
        const OptionEntry* entry = globalOption(word);
        if (entry == nullptr) {
            // An unknown option inside a command is reported against that command, in run mode
            // against run, and before any mode with no place at all.
            const std::string_view where = !forCommand.empty()  ? forCommand
                                           : mode_ == Mode::Run ? "run"
                                                                : "";
            throw UsageError("unknown option " + quoted(word) +
                             (where.empty() ? "" : " for " + std::string(where)));
        }
        // Entries without an apply function are the info options; any such entry other than --help
        // is taken as --version.
        if (entry->apply == nullptr) {
            throw InfoRequest{entry->name == "--help" ? ParsedCommandLine::Outcome::Help
                                                      : ParsedCommandLine::Outcome::Version};
        }
        // Before the mode is known the place cannot be checked, so the entry is remembered for
        // startMode. The option is applied either way, so its setting is already in the state if a
        // later word fails.
        if (mode_ == Mode::Unknown) {
            unplaced_.push_back(entry);
        } else {
            checkPlace(*entry, mode_);
        }
        takeOption(*entry, word, rest_, state_);
    }

    void startMode(std::string_view word) {
        if (word == "run" && !optionsEnded_) {
            mode_ = Mode::Run;
        } else {
            // Any word that is not an endpoint is reported as a bad address, including a
            // misspelled "run" or "run" after "--".
            const auto endpoint = parseEndpoint(word);
            if (!endpoint) {
                throw UsageError("bad address " + quoted(word) +
                                 ": a dotted IPv4 address and a port, as 127.0.0.1:5000");
            }
            endpoint_ = *endpoint;
            mode_ = Mode::Line;
        }
        // Deferred options are checked against the mode just chosen, in the order given; for
        // example, an option without kOnRun given before "run" fails here with "run takes no" and
        // its name.
        for (const OptionEntry* entry : unplaced_) {
            checkPlace(*entry, mode_);
        }
    }

    // A command and its words: its fixed operands, then its own options (and global ones).
    void takeCommand(std::string_view word) {
        const CommandEntry* entry = commandEntry(word);
        if (entry == nullptr) {
            throw UsageError("unknown command " + quoted(word));
        }
        Command command;
        command.kind = entry->kind;
        // The command lives on this frame while state_.command points at it, so start and the
        // option handlers fill it through the state.
        state_.command = &command;
        state_.operandGiven = false;
        // start takes the command's fixed operands from rest_; the loop below then takes the
        // options that follow them.
        entry->start(state_, rest_);
        // Options end at the first word that is not an option, normally the next command, or at
        // "--", which the main loop then handles.
        while (!rest_.atEnd() && isOption(rest_.peek()) && rest_.peek() != "--") {
            const auto option = rest_.take();
            const OptionEntry* own = nullptr;
            // Every candidate is tried and a later match replaces an earlier one, so when two
            // entries name the word, the last one wins.
            for (const OptionEntry& candidate : entry->options) {
                own = namesOption(option, candidate) ? &candidate : own;
            }
            if (own != nullptr) {
                takeOption(*own, option, rest_, state_);
            } else if (!optionsEnded_) {
                takeGlobal(option, entry->word);
            } else {
                throw UsageError("unknown option " + quoted(option) + " for " +
                                 std::string(entry->word));
            }
        }
        // The pointer is cleared before the command is moved, so the state never points at a
        // moved-from object.
        state_.command = nullptr;
        commands_.push_back(std::move(command));
    }

    Arguments rest_;
    Mode mode_ = Mode::Unknown;
    bool optionsEnded_ = false;                 // after "--", no global option
    std::vector<const OptionEntry*> unplaced_;  // given before the mode was known
    ParseState state_;
    Endpoint endpoint_;
    std::vector<Command> commands_;
};

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string_view>& args) {
    using Outcome = ParsedCommandLine::Outcome;
    ParsedCommandLine result;
    CommandLineParser parser(args);
    try {
        parser.parse();
        switch (parser.mode()) {
            // No mode means the line held only options, or nothing at all, which asks for the
            // usage text.
            case Mode::Unknown:
                result.outcome = Outcome::Usage;
                break;
            case Mode::Line:
                result.outcome = Outcome::Run;
                result.invocation = parser.invocation();
                break;
            case Mode::Run:
                result.outcome = Outcome::RunChecks;
                // Run mode passes on only the settings and the run state; it has no endpoint or
                // commands.
                result.invocation.settings = parser.state().settings;
                result.run = std::move(parser.state().run);
                break;
        }
    } catch (const UsageError& error) {
        result.outcome = Outcome::Error;
        result.error = error.what();
        // The json setting travels with the error, as far as the options taken before the failing
        // word set it, so the error can be reported in that form.
        result.json = parser.state().settings.json;
    } catch (const InfoRequest& request) {
        // An info request carries no invocation, so everything else the line said is dropped.
        result.outcome = request.outcome;
    }
    return result;
}

std::optional<SourceFailure> loadSendSources(Invocation& invocation, posix::SignalPipe& stop,
                                             std::chrono::steady_clock::time_point deadline) {
    // Sources are read in command order, and the first one that fails ends the loop with its
    // cause; sources of later commands stay unread.
    for (Command& command : invocation.commands) {
        if (command.source == Command::Source::Argument) {
            continue;
        }
        const bool standardInput = command.source == Command::Source::StandardInput;
        const std::string name = standardInput ? "standard input" : quoted(command.file);
        // Read whole before anything is sent, so an unreadable source sends nothing.
        StreamText read = readStream(standardInput ? std::string() : command.file, &stop, deadline);
        if (read.signal != 0) {
            // A signal carries no message and no exit status, only the signal number, for the
            // caller to act on.
            return SourceFailure{{}, 0, read.signal};
        }
        if (read.late) {
            // Running out of time maps to kExitNotInTime, and an unreadable source maps to
            // kExitUsage, matching the exit statuses the help text lists.
            return SourceFailure{"the command line ran past its deadline while reading " + name,
                                 kExitNotInTime};
        }
        if (!read.text) {
            return SourceFailure{"send: cannot read " + name + ": " + read.error, kExitUsage};
        }
        // Only a source that was read successfully gives its command bytes.
        command.bytes = std::move(*read.text);
    }
    return std::nullopt;
}

namespace {

constexpr std::size_t kHelpWidth = 79;
constexpr std::size_t kHelpColumn = 27;  // where an option's help starts

// `text` in lines of at most kHelpWidth, each later one after `indent` blanks; the first starts
// at `column`, its indent already written.
std::string wrapped(std::string_view text, std::size_t indent, std::size_t column) {
    std::string out;
    while (!text.empty()) {
        // Width left on this line. The line is cut at its last space within that width, or, when
        // there is none, at the first space in the text, so a word longer than the room stands
        // whole on an overlong line. For example, at column 27 the room is 52: a 60-character text
        // with spaces at 40 and 55 is cut at 40, and the rest starts the next line after 27
        // blanks.
        const std::size_t room = kHelpWidth - column;
        std::size_t cut = text.size();
        if (cut > room) {
            cut = text.rfind(' ', room);
            cut = cut == std::string_view::npos || cut == 0 ? text.find(' ') : cut;
            // With no space left at all, find gives npos, and the whole rest becomes the last
            // line.
            cut = std::min(cut, text.size());
        }
        out += std::string(text.substr(0, cut)) + "\n";
        text.remove_prefix(cut);
        // Spaces at the cut are dropped, so the next line starts with a word.
        while (text.starts_with(' ')) {
            text.remove_prefix(1);
        }
        // No indent follows the last line, so the text always ends in a newline with no trailing
        // blanks.
        if (!text.empty()) {
            out += std::string(indent, ' ');
        }
        column = indent;
    }
    return out;
}

// "  -t, --timeout DURATION   bound the connect...": the label, then the help at its column
// (on a line of its own when the label reaches it).
std::string helpEntry(std::string label, std::string_view help, std::size_t margin = 2) {
    label.insert(0, margin, ' ');
    // A label that leaves no blank before the help column puts the help on a line of its own;
    // otherwise the label is padded. For example, "  -t, --timeout DURATION" is 24 characters and
    // is padded to 27.
    if (label.size() + 1 > kHelpColumn) {
        label += "\n" + std::string(kHelpColumn, ' ');
    } else {
        label.resize(kHelpColumn, ' ');
    }
    return label + wrapped(help, kHelpColumn, kHelpColumn);
}

std::string optionLabel(const OptionEntry& option) {
    // Four blanks stand for a missing short name, the width of "-t, ", so the long names line up
    // in one column.
    std::string label = option.shortName.empty() ? "    " : std::string(option.shortName) + ", ";
    label += option.name;
    if (!option.argument.empty()) {
        label += " " + std::string(option.argument);
    }
    return label;
}

// "watch [--interval DURATION] [--count N] [--changes]": options its operands do not name.
std::string commandSynopsis(const CommandEntry& command) {
    std::string text(command.word);
    if (!command.operands.empty()) {
        text += " " + std::string(command.operands);
    }
    for (const OptionEntry& option : command.options) {
        // An option that the operands text already mentions, even inside a longer word, is not
        // repeated in brackets.
        if (command.operands.find(option.name) != std::string_view::npos) {
            continue;
        }
        text += " [" + std::string(option.name);
        if (!option.argument.empty()) {
            text += " " + std::string(option.argument);
        }
        text += "]";
    }
    return text;
}

std::string optionList(unsigned places) {
    std::string text;
    for (const OptionEntry& option : globalOptions()) {
        // An option is listed when its places hold every bit of `places`.
        if ((option.places & places) == places) {
            text += helpEntry(optionLabel(option), option.help);
        }
    }
    return text;
}

std::string runOnlyOptionList() {
    std::string text;
    for (const OptionEntry& option : globalOptions()) {
        // Only options for run alone are listed; those whose places equal kAnywhere are named in
        // the heading by sharedWithRun instead.
        if (option.places == kOnRun) {
            text += helpEntry(optionLabel(option), option.help);
        }
    }
    return text;
}

std::string sharedWithRun() {
    std::string names;
    for (const OptionEntry& option : globalOptions()) {
        if (option.places == kAnywhere) {
            names += (names.empty() ? "" : ", ") + std::string(option.name);
        }
    }
    return names;
}

}  // namespace

std::string usageText() {
    std::string text =
        "Usage: qm47ctl [OPTION]... ADDRESS:PORT COMMAND [ARGS] [COMMAND [ARGS]]...\n"
        "       qm47ctl [OPTION]... run FILE... (--target ADDRESS:PORT | --targets FILE)...\n"
        "       qm47ctl capture [--events|--inputs|--csv|--json|--vcd] FILE...\n"
        "Talks to the QM47 I/O controller at ADDRESS:PORT over one connection: runs the\n"
        "commands in order, then closes the connection in order. ADDRESS is a dotted IPv4\n"
        "address (127.0.0.1), an IPv6 address in brackets ([::1]) or a host name.\n"
        "\n"
        "Commands:\n";
    // The command and option lists come from the same tables the parser reads, so the usage text
    // and the parser describe the same words.
    for (const CommandEntry& command : commandEntries()) {
        text += helpEntry(commandSynopsis(command), command.summary);
    }
    text += "\nOptions:\n" + optionList(kOnLine) +
            "  --                       end of the options\n"
            "Options may stand anywhere before the \"--\"; a DURATION is a number with a unit\n"
            "(250ms, 2s, 1.5s, 2min), a bare number is milliseconds.\n";
    return text;
}

std::string helpText() {
    std::string details;
    for (const CommandEntry& command : commandEntries()) {
        details += "  " + std::string(command.word);
        // The command word stands at column 2 and its detail at column 11. A word of nine or more
        // characters leaves no blank, so the detail starts on the next line; for example, a
        // ten-character word gives 12, which is not below 11.
        details += command.word.size() + 2 < 11 ? std::string(11 - command.word.size() - 2, ' ')
                                                : "\n" + std::string(11, ' ');
        details += wrapped(command.detail, 11, 11);
        for (const OptionEntry& option : command.options) {
            // substr(4) drops optionLabel's short-name slot, and the short name with it if there
            // is one; the margin of 11 lines the option up under the command's detail.
            details += helpEntry(optionLabel(option).substr(4), option.help, 11);
        }
    }
    // The run heading names the options that run shares with line mode and lists only run's own
    // options; the whole section is passed to runHelpText.
    const std::string run =
        "Options of run (with " + sharedWithRun() + "):\n" + runOnlyOptionList();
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
           "Commands in detail:\n" +
           details +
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
           runHelpText(run) + "\n" + captureHelpText() +
           "\n"
           "*Exit status*\n"
           "  0    success, confirmed by an orderly close\n"
           "  1    a failure of the controller (a refusal, a reset, a close while a command\n"
           "       waits, bytes it never took), of the network or of standard output; the\n"
           "       cause on standard error. --help and --version exit 1 when their text\n"
           "       cannot be written\n"
           "  2    a usage error, a send source that cannot be read or a capture file that\n"
           "       cannot be opened (a FIFO without a reader among them); nothing was sent\n"
           "  3    something did not happen in time: wait-input's condition, a connection, a\n"
           "       name lookup, an answer or the controller taking our bytes within --timeout,\n"
           "       or the --deadline (run's files too); so a script can tell a hang from a\n"
           "       refusal\n"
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
           "  $ qm47ctl capture --inputs session.cap\n"
           "  $ qm47ctl capture --vcd session.cap > session.vcd && gtkwave session.vcd\n"
           "\n"
           "*See also*\n"
           "  qm47(1), qm47-sim(1)\n";
}

}  // namespace ctl
