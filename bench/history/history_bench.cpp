// The history of a long bench: 1,000,000 input changes (input 0 flapping every 10 ms, close to
// three hours). Three rows: painting the whole timeline zoomed out at 1,600 px against painting
// an empty one of the same size, goal one frame; the history's memory a change, goal 24 bytes;
// `qm47ctl capture --vcd` of the same history as a capture file against a bare loop that reads
// the file and writes the same VCD lines, goal 2x.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/measure.h"
#include "bench/support/process_run.h"
#include "history/history_model.h"
#include "protocol/capture_line.h"
#include "protocol/frames.h"
#include "tests/support/temp_dir.h"
#include "toolkit/qt/history_timeline.h"

namespace {

constexpr history::Micros kStart = 1'797'084'131'000'000;
constexpr history::Micros kEvery = 10'000;
constexpr int kWidth = 1600;

std::uint8_t maskOf(std::size_t change) {
    return (change % 2) == 0 ? 0xFE : 0xFF;
}

double paintMs(history::Model& model, int runs) {
    tkqt::HistoryTimeline timeline;
    timeline.resize(kWidth + tkqt::HistoryTimeline::kGutter, 400);
    timeline.setModel(&model);
    QImage image(timeline.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        // The thread's CPU time: seven engineers share two cores, and their load is not ours.
        const double start = bench::threadCpuUs();
        timeline.render(&image);
        times.push_back((bench::threadCpuUs() - start) / 1000);
    }
    return bench::percentile(times, 50);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::size_t changes = bench::fastMode() ? 200'000 : 1'000'000;
    const int runs = bench::fastMode() ? 5 : 15;

    const std::size_t heapBefore = bench::heapInUse();
    history::Model model(changes + 16);
    model.sessionStart(kStart, "connected to 127.0.0.1:4000");
    for (std::size_t i = 0; i < changes; ++i) {
        model.report(kStart + static_cast<history::Micros>(i + 1) * kEvery, maskOf(i));
    }
    const double perChange =
        static_cast<double>(bench::heapInUse() - heapBefore) / static_cast<double>(changes);

    history::Model empty;
    const double painted = paintMs(model, runs);
    const double bare = paintMs(empty, runs);
    bench::printRow("12a",
                    "History timeline, " + std::to_string(changes) +
                        " input changes painted whole at 1,600 px, CPU time (median of " +
                        std::to_string(runs) + ")",
                    bench::fixed(painted, 2) + " ms", bench::fixed(bare, 2) + " ms (no history)",
                    "<= 16 ms", bench::yesNo(painted <= 16));
    bench::printRow("12b", "History memory a change", bench::fixed(perChange, 1) + " bytes",
                    "24 bytes (one row)", "<= 24 bytes", bench::yesNo(perChange <= 24));

    // The same history as a capture file: a request and its report every 10 ms.
    testsupport::TempDir dir;
    const std::string path = dir.file("long.txt");
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        std::string text(protocol::kCaptureHeader);
        protocol::appendCaptureLine(text, kStart, protocol::CaptureDirection::event,
                                    "connected to 127.0.0.1:4000");
        for (std::size_t i = 0; i < changes; ++i) {
            const history::Micros at = kStart + static_cast<history::Micros>(i + 1) * kEvery;
            protocol::appendCaptureLine(text, at, protocol::CaptureDirection::received,
                                        protocol::inputReportFrame(maskOf(i)));
            if (text.size() > (1 << 20)) {
                std::fwrite(text.data(), 1, text.size(), file);
                text.clear();
            }
        }
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    std::vector<double> ours;
    std::vector<double> loop;
    for (int run = 0; run < 3; ++run) {
        const auto ctl = bench::runProcess({QM47_BIN_DIR "/qm47ctl", "capture", "--vcd", path});
        const auto baseline = bench::runProcess({QM47_BIN_DIR "/qm47_bare_vcd", path});
        if (!ctl || !baseline) {
            std::fputs("a process failed\n", stderr);
            return 1;
        }
        ours.push_back(ctl->wallUs / 1000);
        loop.push_back(baseline->wallUs / 1000);
    }
    const double ctlMs = *std::min_element(ours.begin(), ours.end());
    const double loopMs = *std::min_element(loop.begin(), loop.end());
    bench::printRow("12c",
                    "qm47ctl capture --vcd of " + std::to_string(changes) +
                        " changes, whole process (best of 3)",
                    bench::fixed(ctlMs, 0) + " ms", bench::fixed(loopMs, 0) + " ms (bare loop)",
                    "<= 2x baseline (" + bench::fixed(ctlMs / loopMs, 2) + "x)",
                    bench::yesNo(ctlMs <= 2 * loopMs));
    return 0;
}
