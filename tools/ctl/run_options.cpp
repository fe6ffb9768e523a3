/*
 * Builds the plan of a `qm47ctl run` from its request: controllers from --target and --targets
 * files, check files from paths or standard input, an optional --filter pattern, and the share of
 * the work this shard takes. loadRun does all of this inside one try block, so any problem leaves
 * as a UsageError that carries its exit status. Files are read under the settings' deadline, and a
 * failure that comes once the deadline has passed gets kExitNotInTime instead of kExitUsage. The
 * plan pairs each controller with each file and keeps only the tests that were selected.
 */
#include "ctl/run_options.h"

#include <regex>
#include <set>
#include <utility>

#include "ctl/exit_status.h"
#include "ctl/file_text.h"
#include "ctl/step_command.h"

namespace ctl {

std::variant<std::vector<Target>, CheckFileError> parseTargets(const std::string& path,
                                                               std::string_view text) {
    std::vector<Target> targets;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::string_view line = takeLine(text);
        const auto first = line.find_first_not_of(" \t");
        // Only a '#' as the first non-blank character starts a comment; a '#' after the address
        // becomes part of the name.
        if (first == std::string_view::npos || line[first] == '#') {
            continue;
        }
        // find_first_of gives npos when the address runs to the end of the line; min clamps that
        // to line.size().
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

std::variant<RunOptions, UsageError> loadRun(const RunRequest& request, const Settings& settings,
                                             const Environment& environment) {
    RunOptions options;
    CheckRunPlan& plan = options.plan;
    plan.settings = settings;
    // The files are read under --deadline too: a FIFO nobody writes must not hold the run.
    const ReadBy readBy =
        settings.deadline ? std::chrono::steady_clock::now() + *settings.deadline : kNoReadBound;
    // A file that the deadline cut short did not come in time: 3, as every wait past it.
    const auto unreadable = [readBy](const std::string& words) {
        // The clock is read when the failure is made, so a read that failed once the deadline had
        // passed counts as not in time (status 3), and any earlier failure counts as a usage
        // error.
        return UsageError(words,
                          std::chrono::steady_clock::now() >= readBy ? kExitNotInTime : kExitUsage);
    };
    plan.jobs = request.jobs;
    plan.traceLimit = request.traceLimit.value_or(kDefaultTraceLimit);
    // Traces are kept only when a JUnit report will be written.
    plan.keepTraces = request.junitPath.has_value();
    plan.failFast = request.failFast;
    options.junitPath = request.junitPath;
    options.tap = request.tap;
    options.list = request.list;
    // A name set by --var hides the process environment; any other name falls back to
    // `environment`.
    const Environment variables = [&](std::string_view name) -> std::optional<std::string> {
        // The last --var of a name wins, as the last assignment in sh does.
        for (auto it = request.variables.rbegin(); it != request.variables.rend(); ++it) {
            if (it->first == name) {
                return it->second;
            }
        }
        return environment(name);
    };
    try {
        std::optional<std::regex> filter;
        if (request.filter) {
            // The nesting check runs before compiling, so a pattern nested too deep is refused
            // with its own message and never reaches std::regex.
            if (const auto nesting = regexTooDeep(*request.filter)) {
                throw UsageError("bad --filter " + quoted(*request.filter) + ": " + *nesting);
            }
            try {
                // The __polynomial flag refuses back-references, as the help text states, and a
                // pattern that uses one fails here with the library's message.
                filter.emplace(*request.filter,
                               std::regex::ECMAScript | std::regex_constants::__polynomial);
            } catch (const std::regex_error& error) {
                throw UsageError("bad --filter " + quoted(*request.filter) + ": " + error.what());
            }
        }
        for (const auto& source : request.targets) {
            // An address given with --target goes in as it is; a --targets file is read under the
            // deadline and parsed, and its controllers are appended in file order.
            if (source.target) {
                plan.targets.push_back(*source.target);
                continue;
            }
            std::string error;
            const auto text = readFileText(source.file, error, readBy);
            if (!text) {
                throw unreadable(source.file + ": cannot read it: " + error);
            }
            auto parsed = parseTargets(source.file, *text);
            if (const auto* failure = std::get_if<CheckFileError>(&parsed)) {
                throw UsageError(failure->text());
            }
            for (auto& target : std::get<std::vector<Target>>(parsed)) {
                plan.targets.push_back(std::move(target));
            }
        }
        // Two nameless lines with the same address collide here too, since each of them is named
        // by its address.
        std::set<std::string> seen;
        for (const Target& target : plan.targets) {
            if (!seen.insert(target.name).second) {
                throw UsageError("controller " + quoted(target.name) +
                                 " named twice; give each its own name in a --targets file");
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
        bool readStandardInput = false;
        for (const std::string& path : request.files) {
            std::variant<CheckFile, CheckFileError> loaded;
            if (path == "-") {
                // exchange returns the old flag and sets it, so the first "-" passes and a second
                // one throws.
                if (std::exchange(readStandardInput, true)) {
                    throw UsageError("run reads standard input (-) once");
                }
                std::string error;
                const auto text = readStandardInputText(error, readBy);
                if (!text) {
                    throw unreadable("standard input: cannot read it: " + error);
                }
                // Standard input is parsed under the path "-", so its syntax errors report "-" as
                // the file.
                loaded = parseCheckFile(path, *text, variables, checkStep);
            } else {
                loaded = loadCheckFile(path, variables, checkStep, readBy);
            }
            if (const auto* failure = std::get_if<CheckFileError>(&loaded)) {
                // Errors from loadCheckFile also pass through unreadable, so one that arrives
                // after the deadline gets status 3.
                throw unreadable(failure->text());
            }
            plan.files.push_back(std::get<CheckFile>(std::move(loaded)));
        }
        // Controller by controller, each file: the pairs are dealt to the shards in turn.
        std::size_t pair = 0;
        // With 2 controllers, 3 files and shard 2 of 2, the pairs are numbered 0 to 5 in
        // controller order and this shard takes pairs 1, 3 and 5: controller 0 with file 1, and
        // controller 1 with files 0 and 2. The counter moves on for skipped pairs too.
        for (std::size_t t = 0; t < plan.targets.size(); ++t) {
            for (std::size_t f = 0; f < plan.files.size(); ++f, ++pair) {
                if (pair % request.shards != request.shard - 1) {
                    continue;
                }
                PlannedSuite suite{t, f, {}};
                const CheckFile& file = plan.files[f];
                for (std::size_t i = 0; i < file.tests.size(); ++i) {
                    // The filter searches "PATH: NAME", so a pattern can pick out a file, a test
                    // or both; regex_search matches anywhere unless the pattern is anchored.
                    if (!filter ||
                        std::regex_search(file.path + ": " + file.tests[i].name, *filter)) {
                        suite.tests.push_back(i);
                    }
                }
                // A pair whose tests the filter all dropped adds no suite.
                if (!suite.tests.empty()) {
                    plan.suites.push_back(std::move(suite));
                }
            }
        }
    } catch (const UsageError& error) {
        // Every UsageError thrown above lands here, and the partly built plan is discarded with
        // `options`.
        return error;
    }
    return options;
}

// `options` is the option list made elsewhere, placed between the run synopsis and the check file
// syntax.
std::string runHelpText(std::string_view options) {
    return "Check files (qm47ctl run):\n"
           "  run FILE... (--target ADDRESS:PORT | --targets FILE)... [OPTION]...\n"
           "           Runs the tests of each check FILE (- reads standard input) against every\n"
           "           controller, each controller's tests in order, each test on a connection\n"
           "           of its own. Prints a line per test with its time; a failure (FAIL: the\n"
           "           controller did wrong) or an error (ERR: the test could not be tried)\n"
           "           adds the step, what was expected, what came and the last bytes\n"
           "           received. Exit status 0 when all pass, 1 when any fails or errs, 2 for\n"
           "           a usage or file error, 3 for a file --deadline cut short (then nothing\n"
           "           is sent); a signal ends every test at once, the reports say so, and\n"
           "           then qm47ctl ends by the signal.\n" +
           std::string(options) +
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
