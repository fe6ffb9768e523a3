// The receive path into the log: mixed lines (a 60-character text line and a 21-character hex
// line per chunk, as a chunk with hex output gives them) through the log model into the Qt view
// of the real window, offscreen and painting as it would. Chunks come in the socket's time
// slices; the loop runs between slices, so frames, timers and paints happen as in the program.
//
// The goals are ratios to the fair baseline: a QPlainTextEdit fed once a frame, on the same
// frame clock, with one insertPlainText of that frame's lines, as the program's log takes them.
// Both run twice: following the end, and with the operator scrolled back to the top. The
// plain text box fed one appendPlainText per line, as such a box is usually fed, is reported
// beside them.
#include <benchmark/benchmark.h>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "bench/support/measure.h"
#include "bench/support/qt_wait.h"
#include "bench/support/shown_window.h"
#include "tests/support/scripted_socket.h"
#include "toolkit/net/tcp_socket.h"
#include "toolkit/qt/log_widget.h"
#include "toolkit/qt/qt_event_loop.h"

namespace {

struct LogRun {
    std::size_t lines = 0;
    double seconds = 0;
    // CPU time of the first and the last tenth of the lines: the machine's other load does not
    // blur the comparison.
    double firstMs = 0;
    double lastMs = 0;
    double bytesPerLine = 0;
};

enum class Run {
    lineBaseline,
    frameBaseline,
    frameBaselineScrolledBack,
    program,
    scrolledBack,
    // One chunk per turn of the loop, as a controller slower than the window sends them: the
    // loop's own cost per turn, the same for both, is most of it.
    frameBaselineChunkATurn,
    programChunkATurn,
};
std::map<Run, LogRun> results;

bool scrolledBack(Run kind) {
    return kind == Run::scrolledBack || kind == Run::frameBaselineScrolledBack;
}

bool chunkATurn(Run kind) {
    return kind == Run::frameBaselineChunkATurn || kind == Run::programChunkATurn;
}

bench::LogKind logKindOf(Run kind) {
    switch (kind) {
        case Run::lineBaseline:
            return bench::LogKind::baseline;
        case Run::frameBaseline:
        case Run::frameBaselineScrolledBack:
        case Run::frameBaselineChunkATurn:
            return bench::LogKind::frameBaseline;
        case Run::program:
        case Run::scrolledBack:
        case Run::programChunkATurn:
            return bench::LogKind::program;
    }
    return bench::LogKind::program;
}

std::size_t lineCount() {
    return bench::fastMode() ? 40'000 : 100'000;
}

LogRun feedLog(Run kind, std::size_t lines) {
    tkqt::QtEventLoop loop;
    testsupport::ScriptedSocket socket(loop);
    bench::ShownWindow window(loop, socket, "HexOut=1", logKindOf(kind));
    window.waitPainted();
    tk::TMemo& memo = window.form().Memo;
    if (scrolledBack(kind)) {
        for (int i = 0; i < 50; ++i) {
            memo.append("an older line");
        }
        window.drawLog();
        if (QPlainTextEdit* box = window.baselineBox()) {
            box->moveCursor(QTextCursor::Start);
            box->verticalScrollBar()->setValue(0);
            window.baselineFollows = false;
        } else {
            auto* log = dynamic_cast<tkqt::LogWidget*>(window.view().widgetOf(memo));
            log->verticalScrollBar()->setValue(0);
            if (log->following()) {
                std::fprintf(stderr, "the log still follows after scrolling back\n");
            }
        }
    }

    const std::size_t tenth = lines / 10;
    const std::size_t heapBefore = bench::heapInUse();
    std::size_t appended = 0;
    std::size_t until = 0;
    char text[64];
    char hex[32];
    // Chunks come as the socket offers a backlog: back to back for one time slice, then the
    // loop runs (frames, timers, paints) before the next slice.
    std::function<void()> slice = [&] {
        const auto sliceStart = std::chrono::steady_clock::now();
        do {
            std::snprintf(text, sizeof text,
                          "QM47 text line %08zu abcdefghijklmnopqrstuvwxyz 012345678", appended);
            std::snprintf(hex, sizeof hex, "FF FA 2C 96 %02X FF F0 ",
                          static_cast<unsigned>(appended & 0xFF));
            memo.append(text);
            memo.append(hex);
            appended += 2;
        } while (appended < until && !chunkATurn(kind) &&
                 std::chrono::steady_clock::now() - sliceStart < tk::net::TcpSocket::kDrainSlice);
        if (appended < until) {
            loop.post(slice);
        }
    };
    // Feeds chunks until `count` lines are in, then waits until they are on screen, so each
    // measured stretch holds the whole cost of showing its own lines (frames included).
    auto feedUntil = [&](std::size_t count) {
        until = count;
        loop.post(slice);
        loop.runUntil([&] { return appended >= until; });
        window.drawLog();
        if (scrolledBack(kind)) {
            // Nothing new is in view, so nothing need be painted: the loop's waiting work done
            // is the end.
            bool idle = false;
            loop.post([&idle] { idle = true; });
            loop.runUntil([&idle] { return idle; });
            return bench::threadCpuUs();
        }
        const long paints = window.paints();
        bench::runUntil(
            loop, [&] { return window.paints() > paints; }, std::chrono::seconds(5));
        return bench::threadCpuUs();
    };
    const double start = bench::nowUs();
    const double cpuStart = bench::threadCpuUs();
    const double firstEnd = feedUntil(tenth);
    const double lastStart = feedUntil(lines - tenth);
    const double cpuEnd = feedUntil(lines);
    const double end = bench::nowUs();

    LogRun run;
    run.lines = lines;
    run.seconds = (end - start) / 1e6;
    run.firstMs = (firstEnd - cpuStart) / 1e3;
    run.lastMs = (cpuEnd - lastStart) / 1e3;
    run.bytesPerLine =
        static_cast<double>(bench::heapInUse() - heapBefore) / static_cast<double>(lines);
    return run;
}

void logBenchmark(benchmark::State& state, Run kind) {
    LogRun run;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop idiom
        run = feedLog(kind, lineCount());
    }
    results[kind] = run;
    state.counters["lines_per_s"] = static_cast<double>(run.lines) / run.seconds;
    state.counters["first_tenth_ms"] = run.firstMs;
    state.counters["last_tenth_ms"] = run.lastMs;
    state.counters["bytes_per_line"] = run.bytesPerLine;
}

void BM_LineBaselineLog(benchmark::State& state) {
    logBenchmark(state, Run::lineBaseline);
}

void BM_FrameBaselineLog(benchmark::State& state) {
    logBenchmark(state, Run::frameBaseline);
}

void BM_FrameBaselineLogScrolledBack(benchmark::State& state) {
    logBenchmark(state, Run::frameBaselineScrolledBack);
}

void BM_ProgramLog(benchmark::State& state) {
    logBenchmark(state, Run::program);
}

void BM_ProgramLogScrolledBack(benchmark::State& state) {
    logBenchmark(state, Run::scrolledBack);
}

BENCHMARK(BM_LineBaselineLog)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameBaselineLog)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameBaselineLogScrolledBack)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramLog)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramLogScrolledBack)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(logBenchmark, FrameBaselineLogChunkATurn, Run::frameBaselineChunkATurn)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(logBenchmark, ProgramLogChunkATurn, Run::programChunkATurn)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

double rate(const LogRun& run) {
    return static_cast<double>(run.lines) / run.seconds;
}

std::string tenths(const LogRun& run) {
    return bench::fixed(run.lastMs / run.firstMs, 2) + " (" + bench::fixed(run.lastMs, 0) + " / " +
           bench::fixed(run.firstMs, 0) + " ms)";
}

// The three goals against the frame baseline, for one way of watching the log.
void printGoalRows(const std::string& watching, const LogRun& program, const LogRun& baseline) {
    const std::string lines = std::to_string(program.lines / 1000) + " k";
    const double speed = rate(program) / rate(baseline);
    bench::printRow("2", "log, " + lines + " lines in 2-line chunks, " + watching + ": lines/s",
                    bench::fixed(rate(program), 0), bench::fixed(rate(baseline), 0),
                    ">= 3x frame baseline (" + bench::fixed(speed, 1) + "x)",
                    bench::yesNo(speed >= 3));
    const double growth = program.lastMs / program.firstMs;
    bench::printRow("2", "log, " + watching + ": last tenth / first tenth of the lines, CPU cost",
                    tenths(program), tenths(baseline), "<= 1.5", bench::yesNo(growth <= 1.5));
    const double heap = program.bytesPerLine / baseline.bytesPerLine;
    bench::printRow(
        "2", "log, " + watching + ": heap per line (model + view)",
        bench::fixed(program.bytesPerLine, 0) + " B", bench::fixed(baseline.bytesPerLine, 0) + " B",
        "<= 1/5 frame baseline (" + bench::fixed(heap, 2) + ")", bench::yesNo(heap <= 0.2));
}

void printRows() {
    if (results.size() != 7) {
        return;
    }
    const LogRun& program = results[Run::program];
    printGoalRows("following", program, results[Run::frameBaseline]);
    printGoalRows("scrolled back (no follow)", results[Run::scrolledBack],
                  results[Run::frameBaselineScrolledBack]);
    const LogRun& perLine = results[Run::lineBaseline];
    bench::printRow("2", "log, following: against a plain text box fed one appendPlainText a line",
                    bench::fixed(rate(program), 0) + " lines/s, " +
                        bench::fixed(program.bytesPerLine, 0) + " B/line",
                    bench::fixed(rate(perLine), 0) + " lines/s, " +
                        bench::fixed(perLine.bytesPerLine, 0) + " B/line",
                    "reported (" + bench::fixed(rate(program) / rate(perLine), 1) + "x)", "-");
    const LogRun& turnProgram = results[Run::programChunkATurn];
    const LogRun& turnBaseline = results[Run::frameBaselineChunkATurn];
    bench::printRow("2",
                    "log, following, one 2-line chunk per turn of the loop (a slow controller): "
                    "lines/s",
                    bench::fixed(rate(turnProgram), 0), bench::fixed(rate(turnBaseline), 0),
                    "reported (" + bench::fixed(rate(turnProgram) / rate(turnBaseline), 1) + "x)",
                    "-");
}

}  // namespace

int main(int argc, char** argv) {
    bench::OffscreenApp app;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRows();
    return 0;
}
