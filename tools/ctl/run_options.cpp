#include "ctl/run_options.h"

#include <set>

#include "ctl/argument_text.h"
#include "ctl/file_text.h"
#include "ctl/step_command.h"

namespace ctl {

namespace {

struct UsageError {
    std::string message;
};

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

bool names(std::string_view option, std::string_view name) {
    return option == name ||
           (option.starts_with(name) && option.size() > name.size() && option[name.size()] == '=');
}

std::string_view valueOf(std::string_view option, std::string_view name,
                         const std::vector<std::string_view>& args, std::size_t& next) {
    if (option.size() > name.size()) {
        return option.substr(name.size() + 1);
    }
    if (next == args.size()) {
        throw UsageError{std::string(name) + " needs a value"};
    }
    return args[next++];
}

Endpoint endpointOf(std::string_view text) {
    const auto endpoint = parseEndpoint(text);
    if (!endpoint) {
        throw UsageError{"bad address " + quoted(text) +
                         ": a dotted IPv4 address and a port, as 127.0.0.1:5000"};
    }
    return *endpoint;
}

}  // namespace

std::variant<std::vector<Target>, CheckFileError> parseTargets(const std::string& path,
                                                               std::string_view text) {
    std::vector<Target> targets;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::string_view line = takeLine(text);
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') {
            continue;
        }
        const auto addressEnd = std::min(line.find_first_of(" \t", first), line.size());
        const std::string_view address = line.substr(first, addressEnd - first);
        const auto endpoint = parseEndpoint(address);
        if (!endpoint) {
            return CheckFileError{path, lineNumber, first + 1,
                                  "bad address " + quoted(address) +
                                      ": a dotted IPv4 address and a port, as 127.0.0.1:5000"};
        }
        std::string_view name = line.substr(addressEnd);
        const auto nameStart = name.find_first_not_of(" \t");
        name = nameStart == std::string_view::npos ? std::string_view{} : name.substr(nameStart);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
            name.remove_suffix(1);
        }
        targets.push_back({name.empty() ? std::string(address) : std::string(name), *endpoint});
    }
    if (targets.empty()) {
        return CheckFileError{path, 0, 0, "no controller in the file"};
    }
    return targets;
}

std::variant<RunOptions, RunUsage> parseRunOptions(const std::vector<std::string_view>& args,
                                                   const Environment& environment) {
    RunOptions options;
    CheckRunPlan& plan = options.plan;
    std::vector<std::string> files;
    try {
        bool optionsEnded = false;
        for (std::size_t next = 0; next < args.size();) {
            const std::string_view arg = args[next++];
            if (optionsEnded || !arg.starts_with("-") || arg == "-") {
                files.emplace_back(arg);
            } else if (arg == "--") {
                optionsEnded = true;
            } else if (names(arg, "--target")) {
                const auto value = valueOf(arg, "--target", args, next);
                plan.targets.push_back({std::string(value), endpointOf(value)});
            } else if (names(arg, "--targets")) {
                const std::string path(valueOf(arg, "--targets", args, next));
                std::string error;
                const auto text = readFileText(path, error);
                if (!text) {
                    std::string message = path;
                    message += ": cannot read it: ";
                    message += error;
                    throw UsageError{std::move(message)};
                }
                auto parsed = parseTargets(path, *text);
                if (const auto* failure = std::get_if<CheckFileError>(&parsed)) {
                    throw UsageError{failure->text()};
                }
                for (auto& target : std::get<std::vector<Target>>(parsed)) {
                    plan.targets.push_back(std::move(target));
                }
            } else if (names(arg, "--jobs")) {
                const auto value = valueOf(arg, "--jobs", args, next);
                const auto jobs = parseCount(value, 4096);
                if (!jobs) {
                    throw UsageError{"bad --jobs " + quoted(value) + ": a whole number, 1 to 4096"};
                }
                plan.jobs = static_cast<std::size_t>(*jobs);
            } else if (names(arg, "--junit")) {
                options.junitPath = std::string(valueOf(arg, "--junit", args, next));
            } else if (arg == "--tap") {
                options.tap = true;
            } else if (names(arg, "--timeout")) {
                const auto value = valueOf(arg, "--timeout", args, next);
                const auto timeout = parseDuration(value);
                if (!timeout) {
                    throw UsageError{"bad --timeout " + quoted(value) +
                                     ": as 500ms, 2s or 1.5s (a bare number is milliseconds)"};
                }
                plan.settings.timeout = *timeout;
            } else if (arg == "--no-nvt-filter") {
                plan.settings.filterNop = false;
            } else if (names(arg, "--capture")) {
                // Each test has a connection of its own, run side by side per controller: one
                // file would interleave them. The report keeps each failure's trace instead.
                throw UsageError{
                    "run takes no --capture: --junit REPORT.xml keeps each failed test's wire "
                    "trace, in the capture format"};
            } else {
                throw UsageError{"unknown option " + quoted(arg) + " for run"};
            }
        }
        if (files.empty()) {
            throw UsageError{"run needs a check FILE"};
        }
        if (plan.targets.empty()) {
            throw UsageError{"run needs a controller: --target ADDRESS:PORT or --targets FILE"};
        }
        std::set<std::string> seen;
        for (const Target& target : plan.targets) {
            if (!seen.insert(target.name).second) {
                throw UsageError{"controller " + quoted(target.name) +
                                 " named twice; give each its own name in a --targets file"};
            }
        }
        const StepCheck checkStep =
            [](const std::vector<std::string>& words) -> std::optional<WordError> {
            auto parsed = parseStepCommand(words);
            if (auto* error = std::get_if<WordError>(&parsed)) {
                return std::move(*error);
            }
            return std::nullopt;
        };
        for (const std::string& path : files) {
            auto loaded = loadCheckFile(path, environment, checkStep);
            if (const auto* failure = std::get_if<CheckFileError>(&loaded)) {
                throw UsageError{failure->text()};
            }
            plan.files.push_back(std::get<CheckFile>(std::move(loaded)));
        }
    } catch (const UsageError& error) {
        return RunUsage{error.message};
    }
    return options;
}

std::string runHelpText() {
    return "Check files (qm47ctl run):\n"
           "  run FILE... (--target HOST:PORT)... | --targets FILE [--jobs N]\n"
           "      [--junit REPORT.xml] [--tap] [--timeout DURATION] [--no-nvt-filter]\n"
           "           Runs the tests of each check FILE against every controller, at most N\n"
           "           controllers at once (default: all), each controller's tests in order,\n"
           "           each test on a connection of its own. Prints a line per test with its\n"
           "           time; a failure adds the step, what was expected, what came and the last\n"
           "           bytes received. --tap prints TAP version 13 instead; --junit writes a\n"
           "           JUnit XML report (one testsuite per controller and file, a failed test's\n"
           "           wire trace in system-out, in the capture file's format). --targets\n"
           "           names one controller a line: HOST:PORT and an optional name. Exit\n"
           "           status 0 when all pass, 1 when any fails, 2 for a usage or file error\n"
           "           (then nothing is sent); a signal ends every test at once, the report\n"
           "           is written, and then qm47ctl by the signal.\n"
           "  A check file, line by line ('#' starts a comment line; blank lines are ignored):\n"
           "    test NAME                   starts a test, named to the end of the line\n"
           "      COMMAND [ARGS]            a step, indented: a qm47ctl command, quoted as in sh\n"
           "      COMMAND [ARGS] => VALUE   its plain output must equal VALUE\n"
           "      COMMAND [ARGS] => /RE/    its plain output (at most 4096 bytes) must match RE\n"
           "                                (ECMAScript, no back-references)\n"
           "      pause DURATION            wait, reading on\n"
           "  ${NAME} takes a variable from the environment (an unset one is an error). A\n"
           "  syntax error is reported as FILE:LINE:COLUMN.\n";
}

}  // namespace ctl
