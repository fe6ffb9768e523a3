// Every option and command of qm47ctl, declared once: its name, its argument, its help and how
// the shell completes its argument, next to what it does to the parse. The parser, --help and
// the bash completion are all made from these tables, so none of them can miss one.
#pragma once

#include <string_view>
#include <vector>

#include "ctl/command_line.h"

namespace ctl {

// How the shell completes an option's argument.
enum class CompletionHint { None, Duration, File };

// Where a global option applies: the address form, `run`, or both.
enum Place : unsigned { kOnLine = 1U, kOnRun = 2U, kAnywhere = kOnLine | kOnRun };

// What the parse builds up; an option's or command's handler writes into it.
struct ParseState {
    Settings settings;
    RunRequest run;
    Command* command = nullptr;  // while a command's words are read
    // The command's main operand was given (write's MASK or --on, send's TEXT or --file).
    bool operandGiven = false;
};

// An option as it stood: its name as typed ("-t" or "--timeout") and its value.
struct OptionUse {
    std::string_view name;
    std::string_view value;  // empty for a flag
};

struct OptionEntry {
    std::string_view name;       // "--timeout"
    std::string_view shortName;  // "-t", or empty
    std::string_view argument;   // "DURATION"; empty for a flag
    CompletionHint completion = CompletionHint::None;
    unsigned places = kOnLine;  // a global option's; a command's own options ignore it
    std::string_view help;      // one paragraph; --help wraps it
    void (*apply)(ParseState&, const OptionUse&) = nullptr;
    // Why run refuses it, when the plain "run takes no --NAME" would leave the reader guessing.
    std::string_view notOnRun = {};
};

// Takes a command's fixed operands from the words after its name.
class Arguments;
using CommandStart = void (*)(ParseState&, Arguments&);

struct CommandEntry {
    std::string_view word;      // "wait-input"
    std::string_view operands;  // as the synopsis shows them: "BIT on|off"
    std::string_view summary;   // one line for the command list
    std::string_view detail;    // the paragraph of "Commands in detail"
    Command::Kind kind;
    CommandStart start;
    std::vector<OptionEntry> options;  // its own
    // The words the shell offers after the first operand ("on off"), if any.
    std::string_view secondOperandWords = {};
};

// Options of the whole command line (the address form and run), in the order --help lists them.
const std::vector<OptionEntry>& globalOptions();

// The commands of the address form, in the order --help lists them.
const std::vector<CommandEntry>& commandEntries();

// The words of a command line, taken one at a time.
class Arguments {
  public:
    explicit Arguments(const std::vector<std::string_view>& args) : args_(args) {}

    bool atEnd() const { return next_ == args_.size(); }
    std::string_view peek() const { return args_[next_]; }
    std::string_view take() { return args_[next_++]; }

  private:
    const std::vector<std::string_view>& args_;
    std::size_t next_ = 0;
};

// "--interval" and "--interval=250" both name --interval; "-t" names -t only as a word alone.
bool namesOption(std::string_view word, const OptionEntry& entry);

// "-" alone is an operand (standard input), not an option.
bool isOption(std::string_view word);

// Takes the option `entry` that `word` names, its value from the word or the next one, and
// applies it.
void takeOption(const OptionEntry& entry, std::string_view word, Arguments& args,
                ParseState& state);

}  // namespace ctl
