// Start-up and memory, as whole processes under QT_QPA_PLATFORM=offscreen: the program (the
// probe, started through the program's own wiring in app/qt_program.cpp) beside a minimal Qt
// program with as many widgets, alternated. For each: the time from just before exec to the
// window's first paint, and the child's peak resident memory. Medians of the runs.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/measure.h"
#include "bench/support/process_run.h"

namespace {

struct Start {
    double paintMs = 0;
    double peakMb = 0;
    long widgets = 0;
};

// Runs `program` once with the offscreen platform; nullopt when it did not report a paint.
std::optional<Start> startOnce(const std::string& program) {
    const auto run = bench::runProcess({program}, {{"QT_QPA_PLATFORM", "offscreen"}});
    if (!run) {
        return std::nullopt;
    }
    double paintedAt = 0;
    long widgets = 0;
    const char* paint = std::strstr(run->out.c_str(), "PAINT ");
    const char* count = std::strstr(run->out.c_str(), "WIDGETS ");
    if (paint == nullptr || count == nullptr || std::sscanf(paint, "PAINT %lf", &paintedAt) != 1 ||
        std::sscanf(count, "WIDGETS %ld", &widgets) != 1) {
        return std::nullopt;
    }
    return Start{(paintedAt - run->startedUs) / 1e3, run->peakMb, widgets};
}

}  // namespace

int main() {
    const int runs = bench::fastMode() ? 5 : 20;
    const std::string bin = QM47_BIN_DIR;
    const std::string program = bin + "/qm47_startup_probe";
    const std::string minimal = bin + "/qm47_startup_minimal";
    std::vector<double> programMs, minimalMs, programMb, minimalMb;
    long programWidgets = 0;
    long minimalWidgets = 0;
    // One run of each first, not counted: the files come into the page cache.
    for (int run = -1; run < runs; ++run) {
        const auto a = startOnce(program);
        const auto b = startOnce(minimal);
        if (!a || !b) {
            std::fprintf(stderr, "startup: %s did not paint\n", (!a ? program : minimal).c_str());
            return 1;
        }
        if (run < 0) {
            continue;
        }
        programMs.push_back(a->paintMs);
        programMb.push_back(a->peakMb);
        minimalMs.push_back(b->paintMs);
        minimalMb.push_back(b->peakMb);
        programWidgets = a->widgets;
        minimalWidgets = b->widgets;
    }
    const double pMs = bench::percentile(programMs, 50);
    const double mMs = bench::percentile(minimalMs, 50);
    const double pMb = bench::percentile(programMb, 50);
    const double mMb = bench::percentile(minimalMb, 50);
    std::fprintf(stderr,
                 "startup: program %.1f ms, %.1f MB, %ld widgets; minimal %.1f ms, %.1f MB, %ld "
                 "widgets (%d runs each)\n",
                 pMs, pMb, programWidgets, mMs, mMb, minimalWidgets, runs);
    const std::string runsText = " (median of " + std::to_string(runs) + ", " +
                                 std::to_string(programWidgets) + " / " +
                                 std::to_string(minimalWidgets) + " widgets)";
    bench::printRow("6", "start-up: exec to first paint, offscreen" + runsText,
                    bench::fixed(pMs, 1) + " ms", bench::fixed(mMs, 1) + " ms (minimal Qt)",
                    "<= 1.3x baseline (" + bench::fixed(pMs / mMs, 2) + "x)",
                    bench::yesNo(pMs <= 1.3 * mMs));
    bench::printRow("6", "start-up: peak resident memory", bench::fixed(pMb, 1) + " MB",
                    bench::fixed(mMb, 1) + " MB (minimal Qt)",
                    "<= 1.3x baseline (" + bench::fixed(pMb / mMb, 2) + "x)",
                    bench::yesNo(pMb <= 1.3 * mMb));
    return 0;
}
