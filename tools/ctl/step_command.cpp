#include "ctl/step_command.h"

#include <string_view>

namespace ctl {

namespace {

// The word an error message quotes ('WORD'), so the column points at it; else the command.
std::size_t wordAtFault(const std::vector<std::string>& words, const std::string& message) {
    for (std::size_t i = words.size(); i-- > 1;) {
        if (message.find("'" + words[i] + "'") != std::string::npos) {
            return i;
        }
    }
    return 0;
}

// Whether parsing changed anything of the whole run: a step gave one of its options.
bool sameRunSettings(const Settings& a, const Settings& b) {
    return a.timeout == b.timeout && a.deadline == b.deadline && a.closeWait == b.closeWait &&
           a.json == b.json && a.quiet == b.quiet && a.verbose == b.verbose &&
           a.filterNop == b.filterNop && a.retries == b.retries && a.retryDelay == b.retryDelay;
}

}  // namespace

std::variant<Command, WordError> parseStepCommand(const std::vector<std::string>& words) {
    // The address only completes the line; "--" keeps a step from starting with an option.
    std::vector<std::string_view> args = {"127.0.0.1:1"};
    for (const auto& word : words) {
        args.push_back(word);
    }
    const ParsedCommandLine parsed = parseCommandLine(args);
    using Outcome = ParsedCommandLine::Outcome;
    switch (parsed.outcome) {
        case Outcome::Run:
            break;
        case Outcome::RunChecks:
        case Outcome::Help:
        case Outcome::Version:
        case Outcome::Usage:
            return WordError{0, "a step is one qm47ctl command with its arguments"};
        case Outcome::Error:
            return WordError{wordAtFault(words, parsed.error), parsed.error};
    }
    if (parsed.invocation.commands.size() != 1) {
        return WordError{0, "one command per step"};
    }
    if (!parsed.invocation.settings.capture.empty()) {
        return WordError{0,
                         "a check run takes no --capture: --junit REPORT.xml keeps each failed "
                         "test's wire trace"};
    }
    if (!sameRunSettings(parsed.invocation.settings, Settings{})) {
        return WordError{0,
                         "options of the whole run (--timeout, --json, ...) go on the run's "
                         "command line, not in a step"};
    }
    const Command& command = parsed.invocation.commands.front();
    if (command.kind == Command::Kind::Send && command.source != Command::Source::Argument) {
        return WordError{0, "a step sends its TEXT itself: no 'send -' or 'send --file'"};
    }
    return command;
}

Command stepCommand(const CheckStep& step) {
    if (step.pause) {
        Command pause;
        pause.kind = Command::Kind::Pause;
        pause.pause = *step.pause;
        return pause;
    }
    // Checked when the file was read.
    return std::get<Command>(parseStepCommand(step.words));
}

}  // namespace ctl
