// The simulator's rack: every controller it serves, its standard input and the stop signal, all
// driven by a single loop on one thread. Each turn reads and writes only what is ready (a
// flooding controller gets one refill a turn, a silent one costs nothing), so one controller
// never delays another beyond the kernel's fair share.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/controller.h"
#include "sim/options.h"
#include "sim/poller.h"

namespace sim {

class Server {
  public:
    explicit Server(const ParsedCommandLine& commandLine);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Reads the script and replay files: false with `error` ("FILE:LINE: why") when one is not
    // usable, which is the user's mistake.
    bool load(std::string& error);
    // Binds and listens, every controller; on failure `error` says why.
    bool open(std::string& error);
    const std::vector<std::unique_ptr<Controller>>& controllers() const { return controllers_; }
    // "ADDRESS:PORT NAME" for each controller, as qm47ctl run reads its targets.
    std::string targetsText() const;

    // Serves until `stopFd` becomes readable (the signal handler writes to it). Returns the
    // process exit code.
    int run(int stopFd);

  private:
    using Clock = std::chrono::steady_clock;

    void readStdin();
    void readStdinFile();
    void runCommand(std::string_view line);
    void log(std::string_view line) const;

    ParsedCommandLine commandLine_;
    Poller poller_;
    std::vector<Controller::Setup> setups_;
    std::vector<std::unique_ptr<Controller>> controllers_;
    std::vector<Clock::time_point> dues_;
    std::vector<bool> touched_;
    bool stdinOpen_ = true;
    std::string stdinLine_;
    bool stdinOverlong_ = false;
};

}  // namespace sim
