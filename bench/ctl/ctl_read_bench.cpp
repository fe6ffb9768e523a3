// qm47ctl read as a whole process against the simulator on 127.0.0.1, beside a bare client
// process that does only the exchange (bare_client.cpp), alternated in the same run. Wall time
// from fork to reaping the child, with its output read; medians.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/measure.h"
#include "bench/support/process_run.h"
#include "tests/support/sim_launcher.h"

namespace {

// Runs `args` once; its wall time in microseconds when it printed `expected` and exited 0.
std::optional<double> runOnce(const std::vector<std::string>& args, const std::string& expected) {
    const auto run = bench::runProcess(args);
    if (!run || run->out != expected + "\n") {
        return std::nullopt;
    }
    return run->wallUs;
}

}  // namespace

int main() {
    const int runs = bench::fastMode() ? 15 : 61;
    testsupport::SimProcess sim;
    if (!sim.start({"--inputs", "0x3C", "--quiet"}, testsupport::ChildProcess::Input::Closed)) {
        std::fprintf(stderr, "ctl bench: %s\n", sim.error().c_str());
        return 1;
    }
    const std::string bin = QM47_BIN_DIR;
    const std::string port = std::to_string(sim.port());
    const std::vector<std::string> ctl{bin + "/qm47ctl", "127.0.0.1:" + port, "read"};
    const std::vector<std::string> bare{bin + "/qm47_ctl_bare_client", port};
    std::vector<double> ctlUs;
    std::vector<double> bareUs;
    // One run of each first, not counted: the files come into the page cache.
    for (int run = -1; run < runs; ++run) {
        const auto a = runOnce(ctl, "0x3C");
        const auto b = runOnce(bare, "0x3C");
        if (!a || !b) {
            std::fprintf(stderr, "ctl bench: %s did not read 0x3C\n", (!a ? ctl : bare)[0].c_str());
            return 1;
        }
        if (run >= 0) {
            ctlUs.push_back(*a);
            bareUs.push_back(*b);
        }
    }
    const double ctlMs = bench::percentile(ctlUs, 50) / 1e3;
    const double bareMs = bench::percentile(bareUs, 50) / 1e3;
    std::fprintf(stderr, "ctl bench: qm47ctl read %.2f ms, bare client %.2f ms (%d runs each)\n",
                 ctlMs, bareMs, runs);
    bench::printRow("9",
                    "qm47ctl read, whole process against the simulator (median of " +
                        std::to_string(runs) + ")",
                    bench::fixed(ctlMs, 2) + " ms", bench::fixed(bareMs, 2) + " ms (bare client)",
                    "<= 1.5x baseline (" + bench::fixed(ctlMs / bareMs, 2) + "x)",
                    bench::yesNo(ctlMs <= 1.5 * bareMs));
    return 0;
}
