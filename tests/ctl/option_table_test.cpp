// qm47ctl's one option table: every option in it parses where it belongs, --help and the bash
// completion made at build time show each, and --help names nothing the table lacks.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "ctl/capture_command.h"
#include "ctl/command_line.h"
#include "ctl/option_table.h"
#include "tests/ctl/ctl_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using Outcome = ctl::ParsedCommandLine::Outcome;

constexpr std::string_view kSomeController = "127.0.0.1:1";

// A value each argument accepts; a new kind of argument must be added here.
std::string sampleFor(std::string_view argument) {
    static const std::map<std::string_view, std::string> samples = {
        {"DURATION", "1s"}, {"N", "2"},
        {"FILE", "x.txt"},  {"ADDRESS:PORT", "127.0.0.1:2"},
        {"LIST", "0,3"},    {"S", "1.5"},
        {"SIZE", "64KiB"},  {"REGEX", "a|b"},
        {"K/N", "2/3"},     {"NAME=VALUE", "A=b c"}};
    const auto found = samples.find(argument);
    if (found == samples.end()) {
        ADD_FAILURE() << "no sample value for " << argument;
        return "";
    }
    return found->second;
}

// What a command needs after its word besides the option.
std::vector<std::string> operandsOf(std::string_view command) {
    static const std::map<std::string_view, std::vector<std::string>> operands = {
        {"write", {"1"}}, {"wait-input", {"3", "on"}}, {"send", {"ab"}}};
    const auto found = operands.find(command);
    return found == operands.end() ? std::vector<std::string>{} : found->second;
}

// Builds the option as the user would type it: the name alone for a flag, or the name followed by
// a sample value. An option whose argument is N becomes {name, "2"}.
std::vector<std::string> withValue(const ctl::OptionEntry& option, std::string_view name) {
    std::vector<std::string> words = {std::string(name)};
    if (!option.argument.empty()) {
        words.push_back(sampleFor(option.argument));
    }
    return words;
}

// The views point into `words`, which stays alive for the whole parse.
ctl::ParsedCommandLine parse(const std::vector<std::string>& words) {
    const std::vector<std::string_view> args(words.begin(), words.end());
    return ctl::parseCommandLine(args);
}

// Used only to label SCOPED_TRACE output, so a failure shows the command line that was parsed,
// joined by single spaces.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// Each name of a global option, before the address or run and after it, where it belongs; and
// refused with a reason where it does not.
TEST(CtlOptionTable, EveryGlobalOptionParsesWhereItBelongs) {
    for (const ctl::OptionEntry& option : ctl::globalOptions()) {
        for (const std::string_view name : {option.name, option.shortName}) {
            if (name.empty()) {
                continue;
            }
            const auto words = withValue(option, name);
            const std::vector<std::string> address = {std::string(kSomeController), "read"};
            const std::vector<std::string> run = {"run", "a.check", "--target", "127.0.0.1:1"};
            // Four lines for each name: the option before or after the rest, on an address line or
            // on a run line. Inserting at begin() puts it ahead of the address or of "run".
            for (const bool before : {true, false}) {
                for (const bool onRun : {false, true}) {
                    std::vector<std::string> line = onRun ? run : address;
                    line.insert(before ? line.begin() : line.end(), words.begin(), words.end());
                    SCOPED_TRACE(joined(line));
                    const auto parsed = parse(line);
                    // `places` is a bit set. A run line checks kOnRun and an address line checks
                    // kOnLine, so an option that has only one of the bits must be refused on the
                    // other kind of line.
                    const bool belongs =
                        (option.places & (onRun ? ctl::kOnRun : ctl::kOnLine)) != 0;
                    // An entry with no apply function is expected to end the parse as Help or
                    // Version in all four placements. The comparison uses the long name even while
                    // the short name is being tried.
                    if (option.apply == nullptr) {
                        EXPECT_EQ(parsed.outcome,
                                  option.name == "--help" ? Outcome::Help : Outcome::Version);
                    } else if (belongs) {
                        EXPECT_EQ(parsed.outcome, onRun ? Outcome::RunChecks : Outcome::Run)
                            << parsed.error;
                    } else {
                        // The refusal must mention the long name, even when the user typed the
                        // short one.
                        EXPECT_EQ(parsed.outcome, Outcome::Error);
                        EXPECT_NE(parsed.error.find(option.name), std::string::npos)
                            << parsed.error;
                    }
                }
            }
        }
    }
}

// Each command's own options, placed after the command word. A plain option goes after the
// operands. An option named in the operand text takes the place shown by that text.
TEST(CtlOptionTable, EveryCommandOptionParsesAfterItsCommand) {
    for (const ctl::CommandEntry& command : ctl::commandEntries()) {
        for (const ctl::OptionEntry& option : command.options) {
            std::vector<std::string> line = {std::string(kSomeController),
                                             std::string(command.word)};
            const auto words = withValue(option, option.name);
            // An option the operands name stands in their place (send --hex TEXT, write --on).
            const bool inOperands = command.operands.find(option.name) != std::string_view::npos;
            const auto operands = operandsOf(command.word);
            if (inOperands) {
                line.insert(line.end(), words.begin(), words.end());
                if (option.argument.empty()) {
                    line.insert(line.end(), operands.begin(), operands.end());
                }
            } else {
                line.insert(line.end(), operands.begin(), operands.end());
                line.insert(line.end(), words.begin(), words.end());
            }
            SCOPED_TRACE(joined(line));
            const auto parsed = parse(line);
            // Being an ASSERT, this ends the whole test at the first option that fails, so later
            // options in the table are not tried.
            ASSERT_EQ(parsed.outcome, Outcome::Run) << parsed.error;
            ASSERT_EQ(parsed.invocation.commands.size(), 1U);
            EXPECT_EQ(parsed.invocation.commands[0].kind, command.kind);
        }
    }
}

TEST(CtlOptionTable, OptionsStandAnywhereAndSayWhereTheyDoNotBelong) {
    struct Case {
        std::vector<std::string> words;
        Outcome outcome;
        std::string error;  // for Error
    };
    // The error text is compared exactly in every case, so each outcome other than Error must
    // leave the error empty.
    const std::vector<Case> cases = {
        {{"--timeout", "700", "run", "a.check", "--target", "127.0.0.1:1"}, Outcome::RunChecks, ""},
        {{"run", "a.check", "--timeout=700", "--target=127.0.0.1:1"}, Outcome::RunChecks, ""},
        {{"run", "--help"}, Outcome::Help, ""},
        {{"run", "a.check", "--json", "--target", "127.0.0.1:1"},
         Outcome::Error,
         "run takes no --json"},
        {{"--capture", "x", "run", "a.check", "--target", "127.0.0.1:1"},
         Outcome::Error,
         "run takes no --capture: --junit REPORT.xml keeps each failed test's wire trace, in the "
         "capture format"},
        {{"--tap", "127.0.0.1:1", "read"}, Outcome::Error, "--tap is an option of run"},
        {{"127.0.0.1:1", "read", "--jobs", "2"}, Outcome::Error, "--jobs is an option of run"},
        {{"run", "a.check", "--target", "127.0.0.1:1", "--fast"},
         Outcome::Error,
         "unknown option '--fast' for run"},
        {{"run", "a.check", "--target"}, Outcome::Error, "--target needs a value ADDRESS:PORT"},
        {{"127.0.0.1:1", "write", "1", "--on", "2"},
         Outcome::Error,
         "write takes one MASK or --on LIST"},
        {{"127.0.0.1:1", "write", "--json"},
         Outcome::Error,
         "bad mask '--json': "
         "decimal, 0x hex or 0b binary, 0 to 255"},
        {{"127.0.0.1:1", "send", "ab", "--hex"}, Outcome::Error, "--hex stands before send's TEXT"},
        {{"127.0.0.1:1", "send", "--file", "x", "--file", "y"},
         Outcome::Error,
         "send takes one TEXT, - or --file FILE"},
        {{"127.0.0.1:1", "send", "--help"}, Outcome::Run, ""},
        {{"127.0.0.1:1", "read", "--", "write", "1"}, Outcome::Run, ""},
        {{"127.0.0.1:1", "--", "read", "--json"},
         Outcome::Error,
         "unknown option '--json' for read"},
        {{"--", "run", "read"},
         Outcome::Error,
         "bad address 'run': a dotted IPv4 address and a port, as 127.0.0.1:5000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.words));
        const auto parsed = parse(c.words);
        EXPECT_EQ(parsed.outcome, c.outcome) << parsed.error;
        EXPECT_EQ(parsed.error, c.error);
    }
    // Depends on the order of the table: case 0 is the line with "--timeout 700". A bare number is
    // expected to be read as milliseconds.
    const auto timeout = parse(cases[0].words);
    EXPECT_EQ(timeout.invocation.settings.timeout, std::chrono::milliseconds(700));
    // Case 13 is "send --help". After send, --help is the TEXT to send, not a request for help, so
    // the parse ends as Run and the bytes are the word itself.
    EXPECT_EQ(parse(cases[13].words).invocation.commands.at(0).bytes, "--help");
}

// The shell offers the long names only, as is usual; --help names the short ones too.
std::set<std::string> everyOptionName(bool withShortNames) {
    // A set, so a name used by several commands is counted once.
    std::set<std::string> names;
    auto add = [&](const ctl::OptionEntry& option) {
        names.emplace(option.name);
        if (withShortNames && !option.shortName.empty()) {
            names.emplace(option.shortName);
        }
    };
    for (const auto& option : ctl::globalOptions()) {
        add(option);
    }
    for (const auto& command : ctl::commandEntries()) {
        for (const auto& option : command.options) {
            add(option);
        }
    }
    // Capture's options come from a table of their own, and help and completion must cover them
    // too.
    for (const auto& option : ctl::captureOptions()) {
        add(option);
    }
    return names;
}

// Runs the built program. The first half checks that each table entry appears in --help; the
// second half checks that --help names nothing else.
TEST(CtlOptionTable, HelpListsEveryOptionAndNothingElse) {
    const auto run = ctltest::runCtl({"--help"});
    ASSERT_EQ(run.exit, 0);
    std::string help;
    for (const auto& line : run.out) {
        help += line + "\n";
    }
    for (const auto& option : ctl::globalOptions()) {
        // A two-character short name makes "  -t, ", which is six characters. An entry without a
        // short name gets six spaces instead, so every long name starts in the same column.
        std::string label =
            option.shortName.empty() ? "      " : "  " + std::string(option.shortName) + ", ";
        label += std::string(option.name);
        label += option.argument.empty() ? "" : " " + std::string(option.argument);
        // The leading newline requires the label to start a line, not merely appear somewhere in a
        // sentence.
        EXPECT_NE(help.find("\n" + label), std::string::npos) << label;
    }
    for (const auto& command : ctl::commandEntries()) {
        // Command words are indented two spaces, and each command's options are indented eleven.
        EXPECT_NE(help.find("\n  " + std::string(command.word)), std::string::npos) << command.word;
        for (const auto& option : command.options) {
            const std::string label = "\n           " + std::string(option.name);
            EXPECT_NE(help.find(label), std::string::npos) << command.word << " " << option.name;
        }
    }
    const auto names = everyOptionName(true);
    // The character before the match may not be a letter, digit, underscore or hyphen. This stops
    // the "-input" inside "wait-input" from being read as an option name. Group 2 is the name
    // itself.
    const std::regex optionWord("(^|[^A-Za-z0-9_-])(--?[A-Za-z][A-Za-z0-9-]*)");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), optionWord);
         it != std::sregex_iterator(); ++it) {
        EXPECT_TRUE(names.count((*it)[2].str())) << "--help names " << (*it)[2].str();
    }
}

// The completion script the build made, sourced by bash with the two helpers bash-completion
// would give it.
std::vector<std::string> complete(const std::string& line) {
    testsupport::TempDir dir;
    // Replacement versions of the two bash-completion helpers. _init_completion fills words,
    // cword, cur and prev from COMP_WORDS. _filedir replies with the literal word FILES, which is
    // what the cases expect wherever file names would be completed. The macro is a string literal
    // joined into the script at compile time.
    const std::string script =
        "_init_completion() { words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD;"
        " cur=${words[cword]}; prev=${words[cword - 1]}; }\n"
        "_filedir() { COMPREPLY=(FILES); }\n"
        "source '" QM47CTL_COMPLETION
        "'\n"
        "read -ra COMP_WORDS <<< \"$1\"\n"
        "[[ $1 == *' ' ]] && COMP_WORDS+=('')\n"
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
        "_qm47ctl\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    // A trailing space in `line` adds an empty word, so the completion is for a new word rather
    // than for the last one typed.
    testsupport::TempDir::write(dir.file("complete.sh"), script);
    const auto run = ctltest::runProgram("/bin/bash", {dir.file("complete.sh"), line});
    EXPECT_EQ(run.exit, 0) << line;
    // gtest builds the message only when the check fails, so front() is read only when err holds
    // at least one line.
    EXPECT_TRUE(run.err.empty()) << run.err.front();
    std::vector<std::string> offered;
    // With an empty COMPREPLY, printf still prints one empty line. Dropping empty lines makes "no
    // offer" come back as an empty list.
    std::copy_if(run.out.begin(), run.out.end(), std::back_inserter(offered),
                 [](const std::string& word) { return !word.empty(); });
    return offered;
}

TEST(CtlOptionTable, TheGeneratedCompletionOffersWhatTheParserTakes) {
    struct Case {
        std::string line;
        std::set<std::string> offered;
    };
    // The results are compared as sets, so the order and any duplicates in COMPREPLY do not
    // matter. "write --on" is expected to offer nothing at all.
    const std::vector<Case> cases = {
        {"qm47ctl ", {"run", "capture"}},
        {"qm47ctl capture --v", {"--vcd"}},
        {"qm47ctl capture --csv ", {"FILES"}},
        {"qm47ctl --timeout ", {"250ms", "500ms", "1s", "2s", "5s", "10s"}},
        {"qm47ctl --timeout 700 run x.check --ta", {"--target", "--targets", "--tap"}},
        {"qm47ctl run --junit ", {"FILES"}},
        {"qm47ctl run a.check ", {"FILES"}},
        {"qm47ctl -t 1s 127.0.0.1:5000 ",
         {"ayt", "write", "read", "watch", "wait-input", "send", "pattern", "listen"}},
        {"qm47ctl 127.0.0.1:5000 watch --c", {"--count", "--changes", "--close-wait", "--capture"}},
        {"qm47ctl 127.0.0.1:5000 wait-input 3 ", {"on", "off"}},
        {"qm47ctl 127.0.0.1:5000 send --file ", {"FILES"}},
        {"qm47ctl 127.0.0.1:5000 write --on ", {}},
    };
    for (const Case& c : cases) {
        const auto offered = complete(c.line);
        EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), c.offered) << c.line;
    }
    const std::string script = testsupport::TempDir::read(QM47CTL_COMPLETION);
    ASSERT_FALSE(script.empty());
    // Long names only, matching what completion offers. Each name must sit between a space, quote,
    // pipe or parenthesis, so "--targets" in the script does not count as "--target".
    for (const auto& name : everyOptionName(false)) {
        EXPECT_TRUE(std::regex_search(script, std::regex("[ '|]" + name + "[ '|)]"))) << name;
    }
}

}  // namespace
