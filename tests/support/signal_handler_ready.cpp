#include "tests/support/signal_handler_ready.h"

#include <time.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace testsupport {

namespace {

// The name and the SigCgt mask of /proc/PID/status; false when the process is gone.
bool readStatus(pid_t pid, std::string& name, std::uint64_t& mask) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Name:")) {
            name = line.substr(line.find_first_not_of(" \t", 5));
        } else if (line.starts_with("SigCgt:")) {
            mask = std::stoull(line.substr(7), nullptr, 16);
            return true;
        }
    }
    return false;
}

}  // namespace

bool waitUntilSignalCaught(pid_t pid, int signal, std::chrono::milliseconds bound,
                           std::string_view program) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const std::uint64_t bit = std::uint64_t{1} << (signal - 1);
    for (;;) {
        std::string name;
        std::uint64_t mask = 0;
        if (!readStatus(pid, name, mask)) {
            return false;
        }
        if ((mask & bit) != 0 && (program.empty() || name == program)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // The program's start-up is the condition here, not a timer: look again shortly.
        const timespec pause{0, 5'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace testsupport
