/*
 * Measuring helpers shared by the benches: microsecond clocks, a heap figure, real-time
 * scheduling, the fast-mode switch, percentiles, the tab-separated ROW lines that report each
 * result, and reading a descriptor to its end.
 */
#include "bench/support/measure.h"

#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace bench {

namespace {

// The log keeps its text in blocks mapped on their own with huge-page advice, outside malloc's
// books: /proc/self/smaps marks such mappings "hg" in their VmFlags.
std::size_t hugePageAdvisedBytes() {
    // Sums the Size of every mapping whose VmFlags contain " hg". Each Size value is held until
    // that mapping's VmFlags line, which follows it. For example, "Size: 2048 kB" followed by hg
    // flags adds 2,097,152 bytes. The result is 0 when smaps cannot be opened.
    FILE* smaps = std::fopen("/proc/self/smaps", "re");
    if (smaps == nullptr) {
        return 0;
    }
    std::size_t total = 0;
    std::size_t size = 0;
    char line[512];
    while (std::fgets(line, sizeof line, smaps) != nullptr) {
        const std::string_view text(line);
        unsigned long kb = 0;
        if (std::sscanf(line, "Size: %lu kB", &kb) == 1) {
            size = static_cast<std::size_t>(kb) * 1024;
        } else if (text.rfind("VmFlags:", 0) == 0 && text.find(" hg") != std::string_view::npos) {
            total += size;
        }
    }
    std::fclose(smaps);
    return total;
}

}  // namespace

std::size_t heapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    // Adds bytes in use from malloc's arenas (uordblks), its mmapped blocks (hblkhd) and the
    // huge-page-advised mappings.
    return info.uordblks + info.hblkhd + hugePageAdvisedBytes();
}

double nowUs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Counts the calling thread's CPU time only, so other threads' work is left out.
double threadCpuUs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

bool preferRealTime(int priority) {
    const char* off = std::getenv("QM47_BENCH_NO_RT");
    if (off != nullptr && std::string_view(off) == "1") {
        return false;
    }
    const sched_param param{priority};
    // SCHED_RESET_ON_FORK keeps child processes out of the real-time class. The call returns false
    // when the kernel refuses the change, and the thread keeps its policy.
    return ::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

bool fastMode() {
    const char* fast = std::getenv("QM47_BENCH_FAST");
    return fast != nullptr && std::string_view(fast) == "1";
}

double percentile(std::vector<double>& values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Uses the nearest rank: ceil(p/100 × n), clamped to 1..n. For example, n = 10,000 and p = 99
    // give rank 9,900, the 9,900th smallest value.
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * values.size()));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void printRow(const std::string& item, const std::string& figure, const std::string& program,
              const std::string& baseline, const std::string& goal, const std::string& met) {
    std::printf("ROW\t%s\t%s\t%s\t%s\t%s\t%s\n", item.c_str(), figure.c_str(), program.c_str(),
                baseline.c_str(), goal.c_str(), met.c_str());
    std::fflush(stdout);
}

std::string fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string readToEnd(int fd) {
    std::string text;
    char buffer[256];
    // Reads until end of file, retrying on EINTR and stopping at any other error. fd is closed in
    // every case.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace bench
