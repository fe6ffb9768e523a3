// qm47ctl run with the README's loop-back check file (docs/loop-back.check) on eight simulators at
// once (--jobs 8), against the slowest of the same check run on each simulator alone, in the same
// rounds. Wall time from fork to reaping the process; medians over the rounds.
// The scale row: the same check on a rack of 1,000 controllers in one simulator process with the
// default --jobs, its cost per controller against that on a rack of 8, with qm47ctl's peak
// threads and peak memory.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/measure.h"
#include "bench/support/process_run.h"
#include "tests/support/sim_launcher.h"
#include "tests/support/temp_dir.h"

namespace {

// Simulators started for the --jobs rounds and controllers in the small rack; the scale row
// divides that rack's wall time by it.
constexpr int kControllers = 8;

// The most threads any qm47ctl child of ours has, sampled until `done`.
int peakChildThreads(const std::atomic<bool>& done) {
    // Rescans every /proc entry each 20 ms and keeps the largest Threads value among processes
    // whose parent is this bench and whose Name is qm47ctl, so the simulators are not counted.
    int peak = 0;
    const std::string parent = std::to_string(::getpid());
    while (!done) {
        DIR* proc = ::opendir("/proc");
        // If opendir fails, proc stays null, the inner loop ends at once and the scan is retried
        // after the sleep.
        while (const dirent* entry = proc == nullptr ? nullptr : ::readdir(proc)) {
            // A process gone since readdir, or an entry with no status file, gives a stream that
            // reads no lines, so ours stays false.
            std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
            std::string line;
            std::string name;
            bool ours = false;
            int threads = 0;
            while (std::getline(status, line)) {
                if (line.starts_with("Name:")) {
                    // Skips the spaces or tab after the five-character key before the value is
                    // kept or compared.
                    name = line.substr(line.find_first_not_of(" \t", 5));
                } else if (line.starts_with("PPid:")) {
                    ours = line.substr(line.find_first_not_of(" \t", 5)) == parent;
                } else if (line.starts_with("Threads:")) {
                    // stoi skips the whitespace left after the eight-character key.
                    threads = std::stoi(line.substr(8));
                }
            }
            if (ours && name == "qm47ctl") {
                peak = std::max(peak, threads);
            }
        }
        if (proc != nullptr) {
            ::closedir(proc);
        }
        // A child whose thread count peaks and falls within one period can go unseen.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return peak;
}

// wallMs is the median over rounds; peakMb and peakThreads are the highest seen in any round.
struct ScaleRun {
    double wallMs = 0;
    double peakMb = 0;
    int peakThreads = 0;
};

// The check on a rack of `count` controllers, default --jobs; the median of `rounds` runs.
std::optional<ScaleRun> scaleRun(int count, int rounds, const std::string& ctl,
                                 const std::string& checks) {
    testsupport::TempDir dir;
    const std::string targets = dir.file("rack.targets");
    testsupport::SimProcess rack;
    // The same `targets` path is given to the rack as --targets-out and to each round's qm47ctl as
    // --targets.
    if (!rack.start({"--controllers", std::to_string(count), "--follow-outputs", "--quiet",
                     "--targets-out", targets},
                    testsupport::ChildProcess::Input::Closed)) {
        std::fprintf(stderr, "ctl run bench: %s\n", rack.error().c_str());
        return std::nullopt;
    }
    std::vector<double> wallUs;
    ScaleRun result;
    for (int round = 0; round < rounds; ++round) {
        std::atomic<bool> done{false};
        int threads = 0;
        // The sampler starts before the run and is stopped only after runProcess returns, so it
        // covers the child's whole life; threads is read only after join, so no lock is needed.
        std::thread sampler([&] { threads = peakChildThreads(done); });
        const auto run = bench::runProcess({ctl, "run", checks, "--targets", targets});
        done = true;
        sampler.join();
        if (!run) {
            std::fprintf(stderr, "ctl run bench: the check failed on a rack of %d\n", count);
            return std::nullopt;
        }
        wallUs.push_back(run->wallUs);
        // Any round can raise the peaks; a failed round returns nullopt, discarding the rounds
        // already measured.
        result.peakMb = std::max(result.peakMb, run->peakMb);
        result.peakThreads = std::max(result.peakThreads, threads);
    }
    result.wallMs = bench::percentile(wallUs, 50) / 1e3;
    return result;
}

}  // namespace

int main() {
    const int rounds = bench::fastMode() ? 5 : 21;
    std::vector<std::unique_ptr<testsupport::SimProcess>> sims;
    const std::string checks = std::string(QM47_SOURCE_DIR) + "/docs/loop-back.check";
    const std::string ctl = std::string(QM47_BIN_DIR) + "/qm47ctl";
    // One command over every simulator, their --target pairs appended in the loop; alone gets one
    // command per simulator.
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
        // Index 4 of each lone command is its address, which the failure message below prints.
        alone.push_back({ctl, "run", checks, "--target", target});
    }
    std::vector<double> allUs;
    std::vector<double> slowestAloneUs;
    // One round first, not counted: the files come into the page cache.
    for (int round = -1; round < rounds; ++round) {
        // The baseline is the slowest of the eight lone runs in the same round, so each
        // together-run is set beside lone runs made just before it.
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
    // The median of the per-round slowest values, not the slowest of all rounds.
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

    constexpr int kRack = 1000;
    const int scaleRounds = bench::fastMode() ? 1 : 3;
    // The small rack's cost per controller is the baseline: if 8 controllers take 40 ms, that is 5
    // ms each, so the rack of 1,000 must finish within 7,500 ms.
    const auto small = scaleRun(kControllers, scaleRounds, ctl, checks);
    const auto big = scaleRun(kRack, scaleRounds, ctl, checks);
    // Either rack failing exits with 1 after the --jobs row has already been printed.
    if (!small || !big) {
        return 1;
    }
    const double perBig = big->wallMs / kRack;
    const double perSmall = small->wallMs / kControllers;
    std::fprintf(
        stderr, "ctl run bench: rack of %d %.0f ms, rack of %d %.0f ms; peak %d threads, %.1f MB\n",
        kRack, big->wallMs, kControllers, small->wallMs, big->peakThreads, big->peakMb);
    // Passes only when all three hold, each taken from the rack of 1,000: cost per controller, at
    // most 70 threads and at most 64 MB.
    bench::printRow(
        "10",
        "qm47ctl run, the loop-back check on a rack of 1,000 controllers, default "
        "--jobs: cost per controller (peak " +
            std::to_string(big->peakThreads) + " threads, " + bench::fixed(big->peakMb, 1) + " MB)",
        bench::fixed(perBig, 2) + " ms", bench::fixed(perSmall, 2) + " ms (a rack of 8)",
        "<= 1.5x baseline (" + bench::fixed(perBig / perSmall, 2) + "x), <= 70 threads, <= 64 MB",
        bench::yesNo(perBig <= 1.5 * perSmall && big->peakThreads <= 70 && big->peakMb <= 64));
    return 0;
}
