/*
 * Starts a program as a child process with its standard output on a pipe. It reads that output to
 * the end, then reaps the child for its exit status, wall time and peak resident memory.
 */
#include "bench/support/process_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "bench/support/measure.h"

namespace bench {

std::optional<ProcessRun> runProcess(
    const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& environment) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the program the child execs. The stdout copy made by
    // dup2 does not carry the flag, so only that copy stays open in the program.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    ProcessRun run;
    run.startedUs = nowUs();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        for (const auto& [name, value] : environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The output is read before waiting, because a child blocked on a full pipe would never exit.
    // The parent closed its write end above, so end of file comes once the child's stdout closes.
    run.out = readToEnd(out[0]);
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    run.wallUs = nowUs() - run.startedUs;
    // ru_maxrss is counted in kilobytes on Linux, so 2048 gives 2 MB.
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024;
    return run;
}

}  // namespace bench
