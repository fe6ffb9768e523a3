// qm47ctl run with the README's loop-back check file (docs/loop-back.check) on eight simulators at
// once (--jobs 8), against the slowest of the same check run on each simulator alone, in the same
// rounds. Wall time from fork to reaping the process; medians over the rounds.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/measure.h"
#include "bench/support/process_run.h"
#include "tests/support/sim_launcher.h"

namespace {

constexpr int kControllers = 8;

}  // namespace

int main() {
    const int rounds = bench::fastMode() ? 5 : 21;
    std::vector<std::unique_ptr<testsupport::SimProcess>> sims;
    const std::string checks = std::string(QM47_SOURCE_DIR) + "/docs/loop-back.check";
    const std::string ctl = std::string(QM47_BIN_DIR) + "/qm47ctl";
    std::vector<std::string> all = {ctl, "run", checks, "--jobs", std::to_string(kControllers)};
    std::vector<std::vector<std::string>> alone;
    for (int i = 0; i < kControllers; ++i) {
        sims.push_back(std::make_unique<testsupport::SimProcess>());
        if (!sims.back()->start({"--follow-outputs", "--quiet"},
                                testsupport::ChildProcess::Input::Closed)) {
            std::fprintf(stderr, "ctl run bench: %s\n", sims.back()->error().c_str());
            return 1;
        }
        const std::string target = "127.0.0.1:" + std::to_string(sims.back()->port());
        all.insert(all.end(), {"--target", target});
        alone.push_back({ctl, "run", checks, "--target", target});
    }
    std::vector<double> allUs;
    std::vector<double> slowestAloneUs;
    // One round first, not counted: the files come into the page cache.
    for (int round = -1; round < rounds; ++round) {
        double slowest = 0;
        for (const auto& args : alone) {
            const auto run = bench::runProcess(args);
            if (!run) {
                std::fprintf(stderr, "ctl run bench: the check failed on %s\n", args[4].c_str());
                return 1;
            }
            slowest = std::max(slowest, run->wallUs);
        }
        const auto run = bench::runProcess(all);
        if (!run) {
            std::fprintf(stderr, "ctl run bench: the check failed on the eight together\n");
            return 1;
        }
        if (round >= 0) {
            allUs.push_back(run->wallUs);
            slowestAloneUs.push_back(slowest);
        }
    }
    const double allMs = bench::percentile(allUs, 50) / 1e3;
    const double aloneMs = bench::percentile(slowestAloneUs, 50) / 1e3;
    std::fprintf(stderr,
                 "ctl run bench: eight at once %.2f ms, slowest alone %.2f ms (%d rounds)\n", allMs,
                 aloneMs, rounds);
    bench::printRow("10",
                    "qm47ctl run, the loop-back check file on 8 simulators with --jobs 8 (median "
                    "of " +
                        std::to_string(rounds) + ")",
                    bench::fixed(allMs, 2) + " ms",
                    bench::fixed(aloneMs, 2) + " ms (the slowest simulator alone)",
                    "<= 1.5x baseline (" + bench::fixed(allMs / aloneMs, 2) + "x)",
                    bench::yesNo(allMs <= 1.5 * aloneMs));
    return 0;
}
