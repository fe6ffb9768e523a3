/*
 * Turns a check file's text into tests and steps line by line: an unindented 'test' line opens a
 * test, an indented line is a step read by LineReader with sh-style quoting and ${NAME} expansion,
 * and blank or '#' lines are skipped. Every syntax error is thrown as a ColumnError deep in the
 * reader and caught once in parseCheckFile, which adds the path and line number, so parsing stops
 * at the first error. The caller's StepCheck judges each command step's expanded words, and
 * regexTooDeep screens each /REGEX/ before it is compiled.
 */
#include "ctl/check_file.h"

#include <cstdlib>
#include <unordered_map>

#include "ctl/argument_text.h"
#include "ctl/file_text.h"

namespace ctl {

namespace {

// An error on its way out of the parser: the column and the words; the file and line are added
// where they are known.
struct ColumnError {
    std::size_t column;
    std::string message;
};

// Only space and tab count: any other character, '\r' included, is content.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// ASCII letters and '_' only; a digit may follow but not begin a name.
bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9');
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Reads a line left to right, keeping track of the column for messages.
class LineReader {
  public:
    LineReader(std::string_view line, const Environment& environment)
        : line_(line), environment_(environment) {}

    // The 1-based column of the character under the reader; past the end it is one more than the
    // line's length.
    std::size_t column() const { return at_ + 1; }
    bool atEnd() const { return at_ >= line_.size(); }
    char peek() const { return line_[at_]; }
    std::string_view rest() const { return line_.substr(at_); }
    void skip(std::size_t n = 1) { at_ += n; }
    void skipBlanks() {
        while (!atEnd() && isBlank(peek())) {
            ++at_;
        }
    }

    // At a '$': appends the variable's value, or the '$' itself when no name follows.
    void takeVariable(std::string& out) {
        const std::size_t start = column();
        skip();
        // A '$' at the end, or before anything but '{' or a name start, is kept literally: "$5"
        // appends '$' and leaves the '5' for the caller.
        if (atEnd() || (peek() != '{' && !isNameStart(peek()))) {
            out += '$';
            return;
        }
        if (peek() != '{') {
            throw ColumnError{start, "write a variable as ${NAME}"};
        }
        skip();
        std::string name;
        // The name is collected with no checks up to '}', blanks included, so "${A B}" reaches the
        // validity test below and fails there.
        while (!atEnd() && peek() != '}') {
            name += peek();
            skip();
        }
        if (atEnd()) {
            throw ColumnError{start, "no '}' closes '${'"};
        }
        skip();
        bool valid = !name.empty() && isNameStart(name.front());
        for (const char c : name) {
            valid = valid && isNameChar(c);
        }
        if (!valid) {
            throw ColumnError{start, "bad variable name '" + name + "'"};
        }
        const auto value = environment_(name);
        if (!value) {
            throw ColumnError{start, "variable " + name + " is not set"};
        }
        out += *value;
    }

    // One word as sh reads it, without field splitting or globbing: quotes, backslashes and
    // ${NAME}. The reader stands on its first character.
    std::string takeWord() {
        std::string word;
        while (!atEnd() && !isBlank(peek())) {
            const char c = peek();
            if (c == '\'') {
                const std::size_t start = column();
                skip();
                // Single quotes take everything up to the next quote literally, with no backslash
                // or ${NAME} inside.
                const auto end = line_.find('\'', at_);
                if (end == std::string_view::npos) {
                    throw ColumnError{start, "no closing ' for this quote"};
                }
                word += line_.substr(at_, end - at_);
                at_ = end + 1;
            } else if (c == '"') {
                takeDoubleQuoted(word);
            } else if (c == '\\') {
                skip();
                if (atEnd()) {
                    throw ColumnError{column() - 1, "a backslash ends the line"};
                }
                // Outside quotes a backslash makes any next character literal, a blank or a quote
                // included.
                word += peek();
                skip();
            } else if (c == '$') {
                takeVariable(word);
            } else {
                word += c;
                skip();
            }
        }
        return word;
    }

    // The rest of the line with ${NAME} replaced and nothing else read: an expectation's value or
    // a test's name.
    std::string takeRestExpanded() {
        // Quotes and backslashes stay as written here; only '$' is interpreted, so "it's ${X}"
        // keeps its apostrophe and expands X.
        std::string out;
        while (!atEnd()) {
            if (peek() == '$') {
                takeVariable(out);
            } else {
                out += peek();
                skip();
            }
        }
        return out;
    }

  private:
    void takeDoubleQuoted(std::string& word) {
        const std::size_t start = column();
        skip();
        while (true) {
            if (atEnd()) {
                throw ColumnError{start, "no closing \" for this quote"};
            }
            const char c = peek();
            if (c == '"') {
                skip();
                return;
            }
            // Inside double quotes a backslash escapes only '"', '\' and '$'; before any other
            // character it is kept, so "\n" stays two characters.
            if (c == '\\' && at_ + 1 < line_.size() &&
                (line_[at_ + 1] == '"' || line_[at_ + 1] == '\\' || line_[at_ + 1] == '$')) {
                word += line_[at_ + 1];
                skip(2);
            } else if (c == '$') {
                takeVariable(word);
            } else {
                word += c;
                skip();
            }
        }
    }

    std::string_view line_;
    std::size_t at_ = 0;
    const Environment& environment_;
};

bool startsExpectation(std::string_view rest) {
    // "=>" counts only at the end or before a blank, so "=>x" is an ordinary word.
    return rest.starts_with("=>") && (rest.size() == 2 || isBlank(rest[2]));
}

Expectation parseExpectation(LineReader& reader) {
    const std::size_t arrowColumn = reader.column();
    reader.skip(2);
    reader.skipBlanks();
    const std::size_t valueColumn = reader.column();
    std::string value(trimmed(reader.takeRestExpanded()));
    Expectation expect;
    if (value.empty()) {
        throw ColumnError{arrowColumn, "=> needs a VALUE or a /REGEX/"};
    }
    // A value that does not start with '/' is compared as plain text.
    if (value.front() != '/') {
        expect.kind = Expectation::Kind::Equals;
        expect.text = std::move(value);
        return expect;
    }
    // A lone "/" or an unclosed "/abc" is refused; "//" gives an empty pattern.
    if (value.size() < 2 || value.back() != '/') {
        throw ColumnError{valueColumn, "a /REGEX/ ends with '/'"};
    }
    expect.kind = Expectation::Kind::Matches;
    expect.text = value.substr(1, value.size() - 2);
    // The size and nesting screen runs before construction, because the engine recurses while
    // compiling.
    if (const auto tooDeep = regexTooDeep(expect.text)) {
        throw ColumnError{valueColumn, "bad regex: " + *tooDeep};
    }
    try {
        // libstdc++'s polynomial mode matches without recursing once per character, so a long
        // answer from the controller cannot overflow the stack; it refuses back-references.
        expect.regex = std::make_shared<const std::regex>(
            expect.text, std::regex::ECMAScript | std::regex_constants::__polynomial);
    } catch (const std::regex_error& error) {
        throw ColumnError{valueColumn, std::string("bad regex: ") + error.what()};
    }
    return expect;
}

CheckStep parseStep(std::string_view line, const Environment& environment,
                    const StepCheck& checkStep) {
    CheckStep step;
    step.source = std::string(trimmed(line));
    LineReader reader(line, environment);
    reader.skipBlanks();
    while (true) {
        reader.skipBlanks();
        if (reader.atEnd()) {
            break;
        }
        // Checked only where a word would start, so "=>" inside a quoted word or glued to one is
        // not an expectation.
        if (startsExpectation(reader.rest())) {
            if (step.words.empty()) {
                throw ColumnError{reader.column(), "=> follows a command"};
            }
            step.expect = parseExpectation(reader);
            break;
        }
        step.columns.push_back(reader.column());
        step.words.push_back(reader.takeWord());
    }
    // words holds at least one entry here: the line has content, and a leading "=>" throws above.
    if (step.words.front() == "pause") {
        if (step.expect.kind != Expectation::Kind::None) {
            throw ColumnError{step.columns.front(), "a pause has no output to expect"};
        }
        if (step.words.size() != 2) {
            throw ColumnError{step.columns.front(), "pause takes one DURATION, as 200ms or 2s"};
        }
        // An empty result from parseDuration is reported at the duration word's column.
        step.pause = parseDuration(step.words[1]);
        if (!step.pause) {
            throw ColumnError{step.columns[1], "bad duration '" + step.words[1] +
                                                   "': as 200ms, 2s or 1.5s, at most a day"};
        }
        return step;
    }
    // A pause skips this check; every other step is judged on its expanded words.
    if (const auto error = checkStep(step.words)) {
        // An index past the last word falls back to the first word's column.
        const std::size_t word = error->word < step.columns.size() ? error->word : 0;
        throw ColumnError{step.columns[word], error->message};
    }
    return step;
}

}  // namespace

std::optional<std::string> regexTooDeep(std::string_view pattern) {
    // Counts how deeply '(' groups nest, not how many there are: "(a)(b)" has depth 1, while 33
    // nested opens fail.
    constexpr std::size_t kMaxLength = 4096;
    constexpr std::size_t kMaxDepth = 32;
    if (pattern.size() > kMaxLength) {
        return "longer than " + std::to_string(kMaxLength) + " characters";
    }
    std::size_t depth = 0;
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            // An escaped character is skipped, so "\(" opens no group.
            ++i;
        } else if (inClass) {
            // Inside a bracket class only ']' matters, so "[(]" opens no group either.
            inClass = c != ']';
        } else if (c == '[') {
            inClass = true;
        } else if (c == '(' && ++depth > kMaxDepth) {
            return "groups nested deeper than " + std::to_string(kMaxDepth);
        } else if (c == ')' && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

std::string CheckFileError::text() const {
    if (line == 0) {
        return path + ": " + message;
    }
    return path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

Environment processEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    };
}

std::variant<CheckFile, CheckFileError> parseCheckFile(const std::string& path,
                                                       std::string_view text,
                                                       const Environment& environment,
                                                       const StepCheck& checkStep) {
    CheckFile file;
    file.path = path;
    std::size_t lineNumber = 0;
    // Catches a duplicate test name and says where the first one was.
    std::unordered_map<std::string, std::size_t> lines;  // each test's name and line
    try {
        while (!text.empty()) {
            ++lineNumber;
            const std::string_view line = takeLine(text);
            const std::string_view content = trimmed(line);
            // Blank and '#' lines are skipped whether indented or not.
            if (content.empty() || content.front() == '#') {
                continue;
            }
            // Any leading space or tab makes a step line; an unindented line must be a test
            // header.
            if (isBlank(line.front())) {
                if (file.tests.empty()) {
                    throw ColumnError{line.size() - trimmed(line).size() + 1,
                                      "a step before the first 'test NAME' line"};
                }
                CheckStep step = parseStep(line, environment, checkStep);
                step.line = lineNumber;
                file.tests.back().steps.push_back(std::move(step));
                continue;
            }
            // The header is "test" at column 1 followed by a blank or the end, so "testing" is
            // refused and a bare "test" fails below for its empty name.
            if (!line.starts_with("test") || (line.size() > 4 && !isBlank(line[4]))) {
                throw ColumnError{1, "expected 'test NAME' or an indented step"};
            }
            LineReader reader(line, environment);
            reader.skip(4);
            reader.skipBlanks();
            CheckTest test;
            const std::size_t nameColumn = reader.column();
            // The name expands ${NAME} but keeps quotes as written.
            test.name = std::string(trimmed(reader.takeRestExpanded()));
            test.line = lineNumber;
            if (test.name.empty()) {
                throw ColumnError{5, "a test needs a name"};
            }
            // Reports name a test by its file and name: two of one name could not be told apart.
            if (const auto [earlier, fresh] = lines.emplace(test.name, lineNumber); !fresh) {
                throw ColumnError{nameColumn, "test '" + test.name +
                                                  "' is named twice (first on line " +
                                                  std::to_string(earlier->second) + ")"};
            }
            // A test's lack of steps can only be seen when the next header arrives; lineNumber is
            // set back so the error points at that test's own header.
            if (!file.tests.empty() && file.tests.back().steps.empty()) {
                lineNumber = file.tests.back().line;
                throw ColumnError{1, "test '" + file.tests.back().name + "' has no steps"};
            }
            file.tests.push_back(std::move(test));
        }
        if (file.tests.empty()) {
            lineNumber = 1;
            throw ColumnError{1, "no test in the file"};
        }
        // The last test has no following header, so it is checked here.
        if (file.tests.back().steps.empty()) {
            lineNumber = file.tests.back().line;
            throw ColumnError{1, "test '" + file.tests.back().name + "' has no steps"};
        }
    } catch (const ColumnError& error) {
        // The line number reported is the one being read, or a test header's line set back above.
        return CheckFileError{path, lineNumber, error.column, error.message};
    }
    return file;
}

std::variant<CheckFile, CheckFileError> loadCheckFile(
    const std::string& path, const Environment& environment, const StepCheck& checkStep,
    std::chrono::steady_clock::time_point readBy) {
    std::string error;
    const auto text = readFileText(path, error, readBy);
    if (!text) {
        return CheckFileError{path, 0, 0, "cannot read it: " + error};
    }
    return parseCheckFile(path, *text, environment, checkStep);
}

}  // namespace ctl
