// A check file: bench tests written by hand, each a name and indented steps, a step being a
// qm47ctl command (quoted as in sh, `${NAME}` from the environment) with an optional expectation
// on its plain output, or a pause. This is the file's syntax only; whether a step's words make a
// command is asked of the caller, so an error anywhere is found before anything runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ctl {

struct Expectation {
    enum class Kind { None, Equals, Matches };
    Kind kind = Kind::None;
    std::string text;                         // VALUE, or the regex between the slashes
    std::shared_ptr<const std::regex> regex;  // Matches: ECMAScript, compiled once
};

struct CheckStep {
    std::size_t line = 0;
    std::string source;  // the step as written, blanks at either end dropped, for messages
    std::optional<std::chrono::milliseconds> pause;  // a pause step
    std::vector<std::string> words;                  // a command step, after quoting and ${NAME}
    std::vector<std::size_t> columns;                // where each word starts (1-based)
    Expectation expect;
};

struct CheckTest {
    std::string name;
    std::size_t line = 0;
    std::vector<CheckStep> steps;
};

struct CheckFile {
    std::string path;
    std::vector<CheckTest> tests;
};

struct CheckFileError {
    std::string path;
    std::size_t line = 0;
    std::size_t column = 0;
    std::string message;
    // "FILE:LINE:COLUMN: MESSAGE", as compilers say it, so editors jump there.
    std::string text() const;
};

// A variable's value, or nullopt when it is not set.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;
Environment processEnvironment();

// Whether a command step's words make a command: nullopt when they do, else the index of the
// word at fault and what is wrong.
struct WordError {
    std::size_t word = 0;
    std::string message;
};
using StepCheck = std::function<std::optional<WordError>(const std::vector<std::string>& words)>;

std::variant<CheckFile, CheckFileError> parseCheckFile(const std::string& path,
                                                       std::string_view text,
                                                       const Environment& environment,
                                                       const StepCheck& checkStep);

// Why the regex engine cannot compile `pattern` safely (it recurses once per group and per
// term, so deep nesting or a very long pattern would overflow the stack), or nullopt.
std::optional<std::string> regexTooDeep(std::string_view pattern);

// Reads and parses `path`, a FIFO until `readBy` at the latest; a file that cannot be read is an
// error at line 0.
std::variant<CheckFile, CheckFileError> loadCheckFile(
    const std::string& path, const Environment& environment, const StepCheck& checkStep,
    std::chrono::steady_clock::time_point readBy = std::chrono::steady_clock::time_point::max());

}  // namespace ctl
