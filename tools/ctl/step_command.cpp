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

}  // namespace

std::variant<StepCommand, WordError> parseStepCommand(const std::vector<std::string>& words,
                                                      const Settings& base) {
    // The run's settings go first, so the step's own options come later and win; the address
    // only completes the line.
    const std::string timeout = std::to_string(base.timeout.count());
    std::vector<std::string_view> args = {"--timeout", timeout, "127.0.0.1:1"};
    if (!base.filterNop) {
        args.insert(args.begin(), "--no-nvt-filter");
    }
    for (const auto& word : words) {
        args.push_back(word);
    }
    const ParsedCommandLine parsed = parseCommandLine(args);
    using Outcome = ParsedCommandLine::Outcome;
    switch (parsed.outcome) {
        case Outcome::Run:
            break;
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
    return StepCommand{parsed.invocation.commands.front(), parsed.invocation.settings};
}

}  // namespace ctl
