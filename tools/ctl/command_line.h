// qm47ctl's command line: "[options] ADDRESS:PORT COMMAND [ARGS] [COMMAND [ARGS]]...". Everything
// is checked here, hex texts included, before any connection is made, so a usage error sends
// nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/endpoint.h"

namespace ctl {

// What applies to the whole run; these options may stand anywhere on the line.
struct Settings {
    std::chrono::milliseconds timeout{2000};  // the connect and every wait for an answer
    bool json = false;
    bool quiet = false;
    bool filterNop = true;  // the window's "NVT echo filter"
};

struct Command {
    enum class Kind { Ayt, Write, Read, Watch, WaitInput, Send, Pattern, Listen };
    Kind kind = Kind::Ayt;

    std::uint8_t mask = 0;                    // write
    bool bits = false;                        // read --bits
    std::chrono::milliseconds interval{250};  // watch and wait-input: the window's polling period
    std::optional<std::uint64_t> count;       // watch --count: lines to print
    bool changes = false;                     // watch --changes
    unsigned bit = 0;                         // wait-input BIT
    bool wantOn = true;                       // wait-input on|off: on is lit, the bit clear
    std::optional<std::chrono::milliseconds> within;   // wait-input --within (else the timeout)
    std::string bytes;                                 // send: the bytes that go out
    std::optional<std::chrono::milliseconds> seconds;  // listen --seconds
    bool hex = false;                                  // listen --hex
};

struct Invocation {
    Endpoint endpoint;
    Settings settings;
    std::vector<Command> commands;
};

struct ParsedCommandLine {
    enum class Outcome { Run, Help, Version, Usage, Error };
    Outcome outcome = Outcome::Run;
    Invocation invocation;
    std::string error;  // for Error
};

ParsedCommandLine parseCommandLine(const std::vector<std::string_view>& args);

// The synopsis and the command list; helpText() adds every command's details and an example.
std::string usageText();
std::string helpText();

}  // namespace ctl
