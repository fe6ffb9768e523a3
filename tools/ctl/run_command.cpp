#include "ctl/run_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "ctl/junit_report.h"
#include "ctl/printer.h"
#include "ctl/run_options.h"
#include "ctl/run_output.h"

namespace ctl {

namespace {

// The report is written beside its final name and renamed over it, so a reader never sees half
// of one; the file is made before anything runs, so an unwritable place is found at once.
class ReportFile {
  public:
    bool create(const std::string& path, std::string& error) {
        path_ = path;
        temporary_ = path + ".XXXXXX";
        fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            error = path + ": cannot write it: " + std::strerror(errno);
        }
        return fd_ >= 0;
    }
    ~ReportFile() {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(temporary_.c_str());
        }
    }
    ReportFile() = default;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    bool commit(const std::string& text, std::string& error) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                error = path_ + ": cannot write it: " + std::strerror(errno);
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        const mode_t umask = ::umask(0);
        ::umask(umask);
        ::fchmod(fd_, 0666 & ~umask);
        if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
            fd_ = -1;
            error = path_ + ": cannot write it: " + std::strerror(errno);
            ::unlink(temporary_.c_str());
            return false;
        }
        fd_ = -1;
        if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
            error = path_ + ": cannot write it: " + std::strerror(errno);
            ::unlink(temporary_.c_str());
            return false;
        }
        return true;
    }

  private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
};

std::string summary(const std::vector<SuiteResult>& suites, std::size_t controllers) {
    std::size_t tests = 0;
    std::size_t failed = 0;
    for (const SuiteResult& suite : suites) {
        tests += suite.tests.size();
        failed += suite.failures();
    }
    return std::to_string(tests) + (tests == 1 ? " test" : " tests") + " on " +
           std::to_string(controllers) + (controllers == 1 ? " controller" : " controllers") +
           ": " + std::to_string(tests - failed) + " passed, " + std::to_string(failed) + " failed";
}

}  // namespace

int runCommand(const std::vector<std::string_view>& args, bool outputClosedAtStart) {
    auto parsed = parseRunOptions(args, processEnvironment());
    if (const auto* usage = std::get_if<RunUsage>(&parsed)) {
        std::fprintf(stderr, "qm47ctl: %s\n", usage->error.c_str());
        return 2;
    }
    const RunOptions& options = std::get<RunOptions>(parsed);
    ReportFile report;
    std::string error;
    if (options.junitPath && !report.create(*options.junitPath, error)) {
        std::fprintf(stderr, "qm47ctl: %s\n", error.c_str());
        return 2;
    }

    FilePrinter printer(stdout, false, outputClosedAtStart);
    bool printed = true;
    std::size_t points = 0;
    if (options.tap) {
        std::size_t total = 0;
        for (const CheckFile& file : options.plan.files) {
            total += file.tests.size();
        }
        total *= options.plan.targets.size();
        printed = printer.line("TAP version 13") && printer.line("1.." + std::to_string(total));
    }
    StopSignal stop;
    const auto suites =
        runChecks(options.plan, stop, [&](const SuiteResult& suite, const TestResult& test) {
            const std::string text =
                options.tap ? tapTestPoint(++points, suite, test) : plainTestLine(suite, test);
            printed = printer.line(text) && printed;
        });
    const std::string done = summary(suites, options.plan.targets.size());
    printed = printer.line(options.tap ? "# " + done : done) && printed;

    int status = 0;
    for (const SuiteResult& suite : suites) {
        status = suite.failures() > 0 ? 1 : status;
    }
    if (options.junitPath && !report.commit(junitReport(suites), error)) {
        std::fprintf(stderr, "qm47ctl: %s\n", error.c_str());
        status = 1;
    }
    int signal = stop.take();
    if (!printed && printer.errorNumber() == EPIPE) {
        signal = signal != 0 ? signal : SIGPIPE;  // quietly, as `yes | head` ends
    } else if (!printed) {
        std::fprintf(stderr, "qm47ctl: %s\n", printer.error().c_str());
        status = 1;
    }
    if (signal != 0) {
        // What ran is reported; then the shell learns that the signal ended the run, and stops
        // a loop or a `set -e` script too.
        std::fflush(nullptr);
        std::signal(signal, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        std::raise(signal);
        return 128 + signal;
    }
    return status;
}

}  // namespace ctl
