/*
 * Builds and runs the rack in three calls that must come in order: load, open, then run. load
 * reads and parses each distinct script and replay file once and gives the results to each
 * controller's setup. open raises the descriptor limit if needed, opens each controller, either
 * all on kernel-chosen ports or on consecutive ones, and can write a targets file. Each turn of
 * run steps every controller that I/O or a command touched, or whose due time has passed, then
 * waits on the poller until the earliest due time, at most a minute. Ready events are dispatched
 * by tag: the stop descriptor ends the loop, standard input feeds commands, and the rest go to the
 * controller at index tag / 2.
 */
#include "sim/server.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "sim/hex.h"
#include "sim/input_script.h"
#include "sim/replay_file.h"
#include "toolkit/posix/file_replace.h"

namespace sim {

namespace {

// Longer command lines are dropped whole, with one message per line.
constexpr std::size_t kStdinLineLimit = 1024;
// run reads controller tags as index = tag / 2, so these two values would land far past any
// controller; they are tested before that division.
constexpr std::uint64_t kStopTag = UINT64_MAX;
constexpr std::uint64_t kStdinTag = UINT64_MAX - 1;

// Binary mode keeps the bytes as they are, including any CR before a newline, which the parsers
// handle themselves.
std::optional<std::string> readWhole(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Only bad() is checked: an empty file still yields an empty string and is left to the parser
    // to reject.
    if (in.bad()) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    return std::move(text).str();
}

// A rack needs two descriptors a controller; the usual soft limit of 1024 is too few for
// 1000 of them, and the hard limit is ours to take.
bool enoughDescriptors(std::size_t controllers, std::string& error) {
    // Example: 1000 controllers need 2 × 1000 + 32 = 2032 descriptors.
    const rlim_t needed = static_cast<rlim_t>(2 * controllers + 32);
    rlimit limit{};
    // If getrlimit fails, nothing is raised and the call goes on as if the limit were enough.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed) {
        return true;
    }
    // An unlimited hard limit allows any soft value, so only a finite hard limit below the need is
    // an error.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) {
        error = std::to_string(controllers) + " controllers need " + std::to_string(needed) +
                " descriptors; the hard limit (ulimit -Hn) is " + std::to_string(limit.rlim_max);
        return false;
    }
    limit.rlim_cur = needed;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        error = std::string("cannot raise the descriptor limit: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

Server::Server(const ParsedCommandLine& commandLine) : commandLine_(commandLine) {}

bool Server::load(std::string& error) {
    std::map<std::string, std::vector<TimedCommand>> scripts;
    std::map<std::string, std::shared_ptr<const ReplayFile>> replays;
    const auto started = Clock::now();
    const std::size_t count = commandLine_.options.controllers;
    // Controllers are numbered from 1; a lone controller gets an empty name, a rack gets "c1" to
    // "cN".
    for (std::size_t number = 1; number <= count; ++number) {
        Controller::Setup setup;
        setup.number = number;
        setup.name = count > 1 ? "c" + std::to_string(number) : std::string();
        setup.options = commandLine_.optionsFor(number);
        setup.started = started;
        const std::string& scriptPath = setup.options.scriptPath;
        if (!scriptPath.empty()) {
            // Caching by path means that when many controllers share a file, it is read and parsed
            // only once; scripts are copied into each setup, while replays share one immutable
            // object.
            if (!scripts.contains(scriptPath)) {
                const auto text = readWhole(scriptPath, error);
                if (!text) {
                    return false;
                }
                auto parsed = parseScript(scriptPath, *text);
                if (auto* problem = std::get_if<std::string>(&parsed)) {
                    error = *problem;
                    return false;
                }
                scripts[scriptPath] = std::get<std::vector<TimedCommand>>(std::move(parsed));
            }
            setup.script = scripts[scriptPath];
        }
        const std::string& replayPath = setup.options.replayPath;
        if (!replayPath.empty()) {
            if (!replays.contains(replayPath)) {
                const auto text = readWhole(replayPath, error);
                if (!text) {
                    return false;
                }
                auto parsed = readReplayFile(replayPath, *text);
                if (auto* problem = std::get_if<std::string>(&parsed)) {
                    error = *problem;
                    return false;
                }
                const auto& file = std::get<ReplayFile>(parsed);
                if (!file.warning.empty()) {
                    // The cut-off warning is printed once for each file, not once for each
                    // controller that uses it.
                    std::fprintf(stderr, "qm47-sim: warning: %s\n", file.warning.c_str());
                }
                replays[replayPath] =
                    std::make_shared<const ReplayFile>(std::get<ReplayFile>(std::move(parsed)));
            }
            setup.replay = replays[replayPath];
        }
        setups_.push_back(std::move(setup));
    }
    return true;
}

bool Server::open(std::string& error) {
    const Options& o = commandLine_.options;
    if (!poller_.ok()) {
        error = std::string("epoll: ") + std::strerror(errno);
        return false;
    }
    if (!enoughDescriptors(setups_.size(), error)) {
        return false;
    }
    for (auto& setup : setups_) {
        // Port 0 lets the kernel choose for every controller; otherwise ports are consecutive, so
        // base 5000 puts controller 3 on 5002.
        const auto port = static_cast<std::uint16_t>(o.port == 0 ? 0 : o.port + setup.number - 1);
        auto controller = std::make_unique<Controller>(std::move(setup), poller_);
        if (!controller->open(port, error)) {
            std::string where = o.host;
            where += ':';
            where += std::to_string(port);
            where += ": ";
            // The host and port are put before the controller's own message so the user sees which
            // listener failed.
            error.insert(0, where);
            return false;
        }
        controllers_.push_back(std::move(controller));
    }
    // Each setup was moved into its controller above, so only moved-from entries are left to
    // clear.
    setups_.clear();
    // Starting every due at the earliest time makes each controller due, so all are stepped on the
    // first turn.
    dues_.assign(controllers_.size(), Clock::time_point::min());
    touched_.assign(controllers_.size(), false);
    if (!o.targetsOut.empty()) {
        if (const int e = posix::replaceFile(o.targetsOut, targetsText()); e != 0) {
            error = "cannot write " + o.targetsOut + ": " + std::strerror(e);
            return false;
        }
    }
    return true;
}

std::string Server::targetsText() const {
    std::string text;
    for (std::size_t i = 0; i < controllers_.size(); ++i) {
        // Names here come from the index, so even a lone controller is listed as c1.
        text += controllers_[i]->listening() + " c" + std::to_string(i + 1) + "\n";
    }
    return text;
}

void Server::log(std::string_view line) const {
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed at once so a reader on a pipe sees each line as it is written.
    std::fflush(stdout);
}

int Server::run(int stopFd) {
    poller_.watch(stopFd, kStopTag, EPOLLIN);
    // A watch failure is taken to mean stdin cannot be polled, and the whole input is consumed
    // before serving starts.
    if (!poller_.watch(STDIN_FILENO, kStdinTag, EPOLLIN)) {
        // A regular file or /dev/null cannot be watched, and never blocks: read it all now.
        readStdinFile();
    }
    while (true) {
        auto now = Clock::now();
        auto next = Clock::time_point::max();
        for (std::size_t i = 0; i < controllers_.size(); ++i) {
            // Only touched or due controllers are stepped; the rest keep their cached due time and
            // cost nothing this turn.
            if (touched_[i] || dues_[i] <= now) {
                touched_[i] = false;
                controllers_[i]->step(now);
                dues_[i] = controllers_[i]->due();
            }
            next = std::min(next, dues_[i]);
        }
        int timeout = -1;
        if (next != Clock::time_point::max()) {
            now = Clock::now();
            // Rounded up, so the loop does not wake just before the time and spin.
            const auto wait = next <= now
                                  ? std::chrono::milliseconds(0)
                                  : std::chrono::ceil<std::chrono::milliseconds>(next - now);
            // Capped at a minute, and -1 (no bound) only when no controller has a due time; for
            // example, a due time 1.2 ms away waits 2 ms.
            timeout = static_cast<int>(std::min<std::int64_t>(wait.count(), 60'000));
        }
        for (const epoll_event& event : poller_.wait(timeout)) {
            const std::uint64_t tag = event.data.u64;
            if (tag == kStopTag) {
                log("stopping");
                // The stop tag returns at once, leaving any other events from the same batch
                // unhandled.
                return 0;
            }
            if (tag == kStdinTag) {
                readStdin();
                continue;
            }
            // Tags that map past the last controller are ignored.
            const std::size_t index = static_cast<std::size_t>(tag / 2);
            if (index < controllers_.size()) {
                controllers_[index]->onReady(tag, event.events);
                touched_[index] = true;
            }
        }
    }
}

void Server::readStdinFile() {
    // Ends only when readStdin sees end of file or an error and clears stdinOpen_; EAGAIN would
    // retry without end, but a regular file does not return it.
    while (stdinOpen_) {
        readStdin();
    }
}

void Server::readStdin() {
    std::array<char, 4096> buffer;
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    // EAGAIN and EINTR are not end of input; the poller reports the descriptor again when there is
    // more.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    if (n <= 0) {
        stdinOpen_ = false;  // closed or at its end: serve on without it
        poller_.forget(STDIN_FILENO);
        return;
    }
    // Bytes after the last newline stay in stdinLine_ for the next read, so a final line with no
    // newline is never run.
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        const char ch = buffer[i];
        if (ch == '\n') {
            if (!stdinOverlong_) {
                runCommand(stdinLine_);
            }
            stdinLine_.clear();
            stdinOverlong_ = false;
        } else if (stdinLine_.size() < kStdinLineLimit) {
            stdinLine_ += ch;
        } else if (!stdinOverlong_) {
            stdinOverlong_ = true;
            std::fprintf(stderr, "qm47-sim: ignoring a command line longer than %zu bytes\n",
                         kStdinLineLimit);
        }
    }
}

void Server::runCommand(std::string_view line) {
    auto trim = [](std::string_view s) {
        const auto first = s.find_first_not_of(" \t\r");
        if (first == std::string_view::npos) {
            return std::string_view{};
        }
        return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
    };
    line = trim(line);
    if (line.empty()) {
        return;
    }
    // "c7 inputs 0x0F" speaks to one controller of a rack, "inputs 0x0F" to all.
    std::size_t first = 0;
    std::size_t last = controllers_.size();
    // A digit must follow the 'c', so a command word that merely starts with 'c' is not mistaken
    // for a controller prefix.
    if (line.size() > 1 && line[0] == 'c' && line[1] >= '0' && line[1] <= '9') {
        const auto end = std::min(line.find(' '), line.size());
        // Example: "c7 inputs 0x0F" gives end 2, the digits "7", first 6 and last 7, leaving
        // "inputs 0x0F".
        const auto number = parseNumber(line.substr(1, end - 1), controllers_.size());
        // Controllers are numbered from 1, so "c0" names none.
        if (!number || *number == 0) {
            std::fprintf(stderr, "qm47-sim: no controller '%.*s'\n", static_cast<int>(end),
                         line.data());
            return;
        }
        first = static_cast<std::size_t>(*number) - 1;
        last = first + 1;
        line = trim(line.substr(end));
    }
    // Each addressed controller reports through its own log, so rack output carries that
    // controller's name.
    if (line == "inputs?" || line == "outputs?") {
        for (std::size_t i = first; i < last; ++i) {
            const Controller& c = *controllers_[i];
            c.log(line == "inputs?" ? "inputs " + hexByte(c.inputs())
                                    : "outputs " + hexByte(c.outputs()));
        }
        return;
    }
    const ScriptLine parsed = parseScriptLine(line);
    if (!parsed.command) {
        std::fprintf(stderr, "qm47-sim: %s\n",
                     parsed.error.empty() ? "empty command" : parsed.error.c_str());
        return;
    }
    const TimedCommand& command = *parsed.command;
    for (std::size_t i = first; i < last; ++i) {
        // Now commands run at once, and timed ones are queued; either way the controller is marked
        // touched so the next turn steps it and reads its new due time.
        if (command.when == TimedCommand::When::Now) {
            controllers_[i]->run(command.command, {});
        } else {
            controllers_[i]->schedule(command);
        }
        touched_[i] = true;
    }
}

}  // namespace sim
