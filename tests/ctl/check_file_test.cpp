// The check file's syntax: what a well-formed file means, and where a broken one is broken.

#include <gtest/gtest.h>

#include <map>

#include "ctl/check_file.h"
#include "ctl/step_command.h"

namespace {

using ctl::CheckFile;
using ctl::CheckFileError;
using namespace std::chrono_literals;

// Variable lookup for the parser: the transparent std::less<> lets find take a string_view
// directly, and the static map outlives every returned lambda, which therefore captures nothing.
// EMPTY is set to an empty value, so it differs from an unset name such as NOPE, which yields
// nullopt.
ctl::Environment fakeEnvironment() {
    static const std::map<std::string, std::string, std::less<>> variables = {
        {"MASK", "0x09"}, {"SPACED", "a b"}, {"EMPTY", ""}};
    return [](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) {
            return std::nullopt;
        }
        return found->second;
    };
}

// Adapts parseStepCommand to the StepCheck shape: only its WordError alternative is passed on, so
// command-level messages such as "unknown command 'raed'" come back through the check-file parser
// with their position.
ctl::StepCheck realCommands() {
    return [](const std::vector<std::string>& words) -> std::optional<ctl::WordError> {
        auto parsed = ctl::parseStepCommand(words);
        if (auto* error = std::get_if<ctl::WordError>(&parsed)) {
            return *error;
        }
        return std::nullopt;
    };
}

// "bench.check" is the name every error text starts with; checking against the real command
// grammar is the default.
std::variant<CheckFile, CheckFileError> parse(std::string_view text,
                                              const ctl::StepCheck& check = realCommands()) {
    return ctl::parseCheckFile("bench.check", text, fakeEnvironment(), check);
}

// The syntax alone: any words make a step.
std::optional<ctl::WordError> anyWords(const std::vector<std::string>&) {
    // Accepting every word list keeps the syntax test apart from the command grammar, so steps
    // such as "ayt" or "wait-input" need no valid arguments.
    return std::nullopt;
}

TEST(CheckFile, ReadsTestsStepsQuotingVariablesAndExpectations) {
    const auto parsed = parse(
        "# a comment; blank lines are ignored\r\n"
        "\n"
        "test loop-back of outputs 0 and 3  \n"
        "  write --on 0,3\n"
        "\twait-input 3 off --within 5s\n"
        "  read => ${MASK}\n"
        "  ayt => /simu(lator)?  x/\n"
        "  pause 1.5s\n"
        "    # a comment among steps\n"
        "test ${SPACED}\n"
        "  send 'it''s' \"say \\\"${SPACED}\\\" \\$5\" a\\ b ${SPACED} '${MASK}' ''\n"
        "  send \"=>\" x=>y => a => b\n",
        anyWords);
    // On failure, the streamed error text shows where parsing stopped.
    ASSERT_TRUE(std::holds_alternative<CheckFile>(parsed))
        << std::get<CheckFileError>(parsed).text();
    const CheckFile& file = std::get<CheckFile>(parsed);
    // The comment among the steps starts neither a test nor a step, so the file holds two tests
    // and the first has five steps.
    ASSERT_EQ(file.tests.size(), 2U);

    const auto& loop = file.tests[0];
    // Trailing blanks on the test line are trimmed from the name.
    EXPECT_EQ(loop.name, "loop-back of outputs 0 and 3");
    // Lines count from 1 and include the comment and the blank line; the CRLF ending still makes
    // one line.
    EXPECT_EQ(loop.line, 3U);
    ASSERT_EQ(loop.steps.size(), 5U);
    EXPECT_EQ(loop.steps[0].words, (std::vector<std::string>{"write", "--on", "0,3"}));
    // Columns are 1-based within the raw line, indentation included: 'w' sits at 3 after two
    // spaces, "--on" at 9, "0,3" at 14.
    EXPECT_EQ(loop.steps[0].columns, (std::vector<std::size_t>{3, 9, 14}));
    // A tab indents a step as well as spaces do.
    EXPECT_EQ(loop.steps[1].line, 5U);
    // source keeps the step as written, with ${MASK} unexpanded and without its indentation.
    EXPECT_EQ(loop.steps[2].source, "read => ${MASK}");
    EXPECT_EQ(loop.steps[2].expect.kind, ctl::Expectation::Kind::Equals);
    EXPECT_EQ(loop.steps[2].expect.text, "0x09");
    EXPECT_EQ(loop.steps[3].expect.kind, ctl::Expectation::Kind::Matches);
    // The stored pattern drops the slashes but keeps its inner spacing.
    EXPECT_EQ(loop.steps[3].expect.text, "simu(lator)?  x");
    // regex_search, not regex_match: the pattern need only occur somewhere in the answer.
    EXPECT_TRUE(std::regex_search("QM47 simulator  x", *loop.steps[3].expect.regex));
    // 1.5s becomes 1500 ms.
    EXPECT_EQ(loop.steps[4].pause, 1500ms);

    const auto& quoting = file.tests[1];
    // Variables expand in a test name too.
    EXPECT_EQ(quoting.name, "a b");
    ASSERT_EQ(quoting.steps.size(), 2U);
    // Variables never split a word; single quotes keep ${...} as it stands.
    EXPECT_EQ(quoting.steps[0].words, (std::vector<std::string>{"send", "its", "say \"a b\" $5",
                                                                "a b", "a b", "${MASK}", ""}));
    // Only a bare => word starts the expectation; what follows it is the value as written.
    EXPECT_EQ(quoting.steps[1].words, (std::vector<std::string>{"send", "=>", "x=>y"}));
    // The expectation value keeps its inner spaces and a later => as written.
    EXPECT_EQ(quoting.steps[1].expect.text, "a => b");
}

// Each row pairs a file text with its exact message; the column points at the offending character,
// such as the opening quote at 8 in "send 'abc", the backslash at 11 in "send abc\", or the first
// character after "test" at 5 when the name is blank.
TEST(CheckFile, AnErrorNamesTheFileLineAndColumn) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"", "bench.check:1:1: no test in the file"},
        {"# only a comment\n", "bench.check:1:1: no test in the file"},
        {"  read\n", "bench.check:1:3: a step before the first 'test NAME' line"},
        {"test a\n  read\nread\n", "bench.check:3:1: expected 'test NAME' or an indented step"},
        {"testing\n  read\n", "bench.check:1:1: expected 'test NAME' or an indented step"},
        {"test   \n  read\n", "bench.check:1:5: a test needs a name"},
        {"test a\ntest b\n  read\n", "bench.check:1:1: test 'a' has no steps"},
        {"test a\n  read\ntest b\n", "bench.check:3:1: test 'b' has no steps"},
        {"test a\n  raed\n", "bench.check:2:3: unknown command 'raed'"},
        {"test a\n  write 256\n",
         "bench.check:2:9: bad mask '256': decimal, 0x hex or 0b binary, 0 to 255"},
        {"test a\n  read --bist\n", "bench.check:2:8: unknown option '--bist' for read"},
        {"test a\n  read read\n", "bench.check:2:3: one command per step"},
        {"test a\n  --help\n", "bench.check:2:3: a step is one qm47ctl command with its arguments"},
        {"test a\n  read --timeout 1s\n",
         "bench.check:2:3: options of the whole run (--timeout, --json, ...) go on the run's "
         "command line, not in a step"},
        {"test a\n  read --capture a.cap\n",
         "bench.check:2:3: a check run takes no --capture: --junit REPORT.xml keeps each failed "
         "test's wire trace"},
        {"test a\n  send -\n",
         "bench.check:2:3: a step sends its TEXT itself: no 'send -' or 'send --file'"},
        {"test a\n  send 'abc\n", "bench.check:2:8: no closing ' for this quote"},
        {"test a\n  send x\"abc\n", "bench.check:2:9: no closing \" for this quote"},
        {"test a\n  send abc\\\n", "bench.check:2:11: a backslash ends the line"},
        {"test a\n  send ${NOPE}\n", "bench.check:2:8: variable NOPE is not set"},
        {"test a\n  send $MASK\n", "bench.check:2:8: write a variable as ${NAME}"},
        {"test a\n  send ${1X}\n", "bench.check:2:8: bad variable name '1X'"},
        {"test a\n  send ${MASK\n", "bench.check:2:8: no '}' closes '${'"},
        {"test ${NOPE}\n  read\n", "bench.check:1:6: variable NOPE is not set"},
        {"test a\n  read =>   \n", "bench.check:2:8: => needs a VALUE or a /REGEX/"},
        {"test a\n  => 0x09\n", "bench.check:2:3: => follows a command"},
        {"test a\n  read => /0x0\n", "bench.check:2:11: a /REGEX/ ends with '/'"},
        {"test a\n  read => ${NOPE}\n", "bench.check:2:11: variable NOPE is not set"},
        {"test a\n  pause\n", "bench.check:2:3: pause takes one DURATION, as 200ms or 2s"},
        {"test a\n  pause 2s 3s\n", "bench.check:2:3: pause takes one DURATION, as 200ms or 2s"},
        {"test a\n  pause soon\n",
         "bench.check:2:9: bad duration 'soon': as 200ms, 2s or 1.5s, at most a day"},
        {"test a\n  pause 2s => x\n", "bench.check:2:3: a pause has no output to expect"},
    };
    // Every row must fail, with exactly that text; the input is streamed so a failing row can be
    // told apart.
    for (const auto& [text, message] : cases) {
        const auto parsed = parse(text);
        ASSERT_TRUE(std::holds_alternative<CheckFileError>(parsed)) << text;
        EXPECT_EQ(std::get<CheckFileError>(parsed).text(), message) << text;
    }
    // A regex std::regex refuses says so, at the regex; back-references are refused, as they
    // would need a match that recurses once per character of the controller's answer.
    for (const std::string_view text :
         {"test a\n  read => /(/\n", "test a\n  read => /(a)\\1/\n"}) {
        // Only the prefix up to "bad regex: " is fixed; the rest of the message comes from the
        // regex library's own wording.
        const auto parsed = parse(text);
        ASSERT_TRUE(std::holds_alternative<CheckFileError>(parsed)) << text;
        EXPECT_TRUE(
            std::get<CheckFileError>(parsed).text().starts_with("bench.check:2:11: bad regex: "))
            << std::get<CheckFileError>(parsed).text();
    }
}

// loadCheckFile with a path that does not exist: the error has no line or column, just the path
// and the system's reason.
TEST(CheckFile, AFileThatCannotBeReadSaysWhy) {
    const auto loaded =
        ctl::loadCheckFile("/nonexistent/bench.check", fakeEnvironment(), realCommands());
    ASSERT_TRUE(std::holds_alternative<CheckFileError>(loaded));
    EXPECT_EQ(std::get<CheckFileError>(loaded).text(),
              "/nonexistent/bench.check: cannot read it: No such file or directory");
}

}  // namespace
