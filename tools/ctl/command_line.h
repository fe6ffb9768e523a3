// qm47ctl's command line: "[options] ADDRESS:PORT COMMAND [ARGS] [COMMAND [ARGS]]..." or
// "[options] run FILE... --target ADDRESS:PORT...". Every word is checked here, hex texts
// included, before any connection is made, so a usage error sends nothing. The options and
// commands themselves are declared in option_table.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ctl/check_result.h"
#include "ctl/endpoint.h"

namespace ctl {

// What applies to the whole run; these options may stand anywhere on the line.
struct Settings {
    std::chrono::milliseconds timeout{2000};            // the connect and every wait for an answer
    std::optional<std::chrono::milliseconds> deadline;  // the whole command line
    // How long the close waits for the controller to close its side after ours.
    std::chrono::milliseconds closeWait{200};
    bool json = false;
    bool quiet = false;
    bool verbose = false;
    bool filterNop = true;  // the window's "NVT echo filter"
    unsigned retries = 0;   // further connect attempts after a refused or timed-out one
    std::chrono::milliseconds retryDelay{1000};
    // --capture: the file (or the folder for an automatically named file) that records the
    // session; empty for none.
    std::string capture;
};

struct Command {
    // Pause only comes from a check file's "pause DURATION" step.
    enum class Kind { Ayt, Write, Read, Watch, WaitInput, Send, Pattern, Listen, Pause };
    Kind kind = Kind::Ayt;

    std::uint8_t mask = 0;                    // write
    bool bits = false;                        // read --bits
    std::chrono::milliseconds interval{250};  // watch and wait-input: the window's polling period
    std::optional<std::uint64_t> count;       // watch --count: lines to print
    bool changes = false;                     // watch --changes
    unsigned bit = 0;                         // wait-input BIT
    bool wantOn = true;                       // wait-input on|off: on is lit, the bit clear
    std::optional<std::chrono::milliseconds> within;  // wait-input --within (else the timeout)
    std::string bytes;                                // send: the bytes that go out
    // send - and send --file F: the bytes are read from there before connecting.
    enum class Source { Argument, StandardInput, File } source = Source::Argument;
    std::string file;
    std::optional<std::chrono::milliseconds> seconds;  // listen --seconds
    bool hex = false;                                  // listen --hex
    bool chunks = false;                               // listen --chunks
    std::chrono::milliseconds quietGap{300};           // ayt --quiet-gap
    std::chrono::milliseconds pause{0};                // pause
};

struct Invocation {
    Endpoint endpoint;
    Settings settings;
    std::vector<Command> commands;
};

// `run`'s words as given; run_options.h reads the files they name.
struct RunRequest {
    std::vector<std::string> files;  // check files, in order
    // --target and --targets in the order given: a controller, or the file that lists some.
    struct TargetSource {
        std::optional<Target> target;
        std::string file;
    };
    std::vector<TargetSource> targets;
    std::size_t jobs = 0;  // 0: the default
    std::optional<std::string> junitPath;
    bool tap = false;
    std::optional<std::size_t> traceLimit;  // bytes of wire trace a test keeps
    bool failFast = false;
    bool list = false;                  // print the tests that would run, run none
    std::optional<std::string> filter;  // a regex on "FILE: TEST"
    unsigned shard = 1;                 // run shard `shard` of `shards`: a stable part of the run
    unsigned shards = 1;
    // --var NAME=VALUE, taken before the environment for ${NAME}.
    std::vector<std::pair<std::string, std::string>> variables;
};

struct ParsedCommandLine {
    // Run: the address form; RunChecks: `run`.
    enum class Outcome { Run, RunChecks, Help, Version, Usage, Error };
    Outcome outcome = Outcome::Run;
    Invocation invocation;  // for RunChecks only its settings
    RunRequest run;
    std::string error;  // for Error
    bool json = false;  // --json stood before the error: report it as JSON
};

ParsedCommandLine parseCommandLine(const std::vector<std::string_view>& args);

// Reads the bytes of `send -` and `send --file F` into their commands; the reason when a
// source cannot be read (nothing has been sent then).
std::optional<std::string> loadSendSources(Invocation& invocation);

// The synopsis with the commands and options; helpText() adds every command's details and
// examples.
std::string usageText();
std::string helpText();

}  // namespace ctl
