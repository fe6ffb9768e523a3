// A long session: 24 hours of polling at 4 Hz with hex output on, on the virtual clock, through
// the real window (a scripted socket answers every read-inputs request with an input report)
// into the log model and its view offscreen, which draws and paints after every tick as it
// would at 4 Hz. Reported: the heap the session added by its end, and what a tick costs (CPU
// time: poll, report, log line, drawing) at the end of the day against what it costs in a window
// that has just started. The two windows tick in turns for an hour each, so both see the same
// machine, and the median tick of each counts. Once with the program's log, once with the
// baseline log.
//
// Then a soak: 1 GB of a chatty controller's text lines through the same window with the log's
// default limit (no settings key), drawn a frame at a time. Reported: the heap in use after
// 128 MB and at the end; a bounded log keeps the two within 1.1 of each other.
#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/measure.h"
#include "bench/support/shown_window.h"
#include "protocol/frames.h"
#include "tests/support/scripted_socket.h"
#include "tests/support/test_loop.h"

namespace {

using namespace std::chrono_literals;

// One window connected to a scripted controller, polling.
class PolledWindow {
  public:
    explicit PolledWindow(bench::LogKind kind)
        : window_(loop_, socket_, "IPAddress=127.0.0.1\nPort=2024\nHexOut=1", kind) {
        window_.waitPainted();
        TQM47f1& form = window_.form();
        form.buConnect.operatorClick();
        socket_.raiseConnected();
        socket_.onSend = [this](std::string_view bytes) {
            // The scripted socket records every send; a day of them is not the window's memory.
            socket_.calls.clear();
            socket_.sends.clear();
            if (bytes == protocol::kReadInputsRequest) {
                loop_.post([this] { socket_.raiseData(report_); });
            }
        };
        form.cbReadRepeatedly.operatorClick();
    }

    // One 250 ms tick: the request, the report, its log line, the drawing. Its CPU time in us.
    double tick() {
        const double start = bench::threadCpuUs();
        loop_.advance(250ms);
        window_.drawLog();
        QCoreApplication::processEvents();  // the repaint
        return bench::threadCpuUs() - start;
    }

    std::size_t logLines() { return window_.form().Memo.lines().size(); }

  private:
    testsupport::TestLoop loop_;
    testsupport::ScriptedSocket socket_{loop_};
    bench::ShownWindow window_;
    const std::string report_ = protocol::inputReportFrame(0x0F);
};

struct Session {
    std::size_t lines = 0;
    double heapMb = 0;
    double startUs = 0;  // a tick's median cost in a window that has just started
    double endUs = 0;    // and at the end of the day
};

Session runSession(bench::LogKind kind, std::size_t ticks) {
    Session session;
    PolledWindow day(kind);
    const std::size_t linesBefore = day.logLines();
    const std::size_t heapBefore = bench::heapInUse();
    for (std::size_t tick = 0; tick < ticks; ++tick) {
        day.tick();
    }
    session.lines = day.logLines() - linesBefore;
    session.heapMb = static_cast<double>(bench::heapInUse() - heapBefore) / (1 << 20);

    PolledWindow fresh(kind);
    std::vector<double> start;
    std::vector<double> end;
    for (std::size_t tick = 0; tick < ticks / 24; ++tick) {
        start.push_back(fresh.tick());
        end.push_back(day.tick());
    }
    session.startUs = bench::percentile(start, 50);
    session.endUs = bench::percentile(end, 50);
    std::fprintf(stderr,
                 "long session %-8s: %zu ticks, %zu log lines, heap +%.1f MB, a tick %.1f us at "
                 "the start, %.1f us at the end\n",
                 bench::logKindName(kind), ticks, session.lines, session.heapMb, session.startUs,
                 session.endUs);
    return session;
}

std::string costText(const Session& s) {
    return bench::fixed(s.endUs / s.startUs, 2) + " (" + bench::fixed(s.endUs, 0) + " / " +
           bench::fixed(s.startUs, 0) + " us a tick)";
}

std::string heapText(const Session& s) {
    return bench::fixed(s.heapMb, 1) + " MB (" +
           bench::fixed(s.heapMb * (1 << 20) / static_cast<double>(s.lines), 0) + " B a line)";
}

// A chatty controller's text: lines of about 50 bytes in 200-byte chunks (well under the size
// that brings the window's "packets" warning).
std::string chattyChunk() {
    std::string chunk;
    for (int n = 0; chunk.size() + 52 <= 200; ++n) {
        chunk += "T=23." + std::to_string(n) + " C, inputs 0x0F, uptime 0012345678 s, ok\r\n";
    }
    return chunk;
}

struct Soak {
    double heapAt128Mb = 0;
    double heapAtEnd = 0;
    std::size_t kept = 0;
    std::uint64_t dropped = 0;
};

Soak runSoak(std::size_t totalBytes) {
    testsupport::TestLoop loop;
    testsupport::ScriptedSocket socket{loop};
    bench::ShownWindow window(loop, socket, "IPAddress=127.0.0.1\nPort=2024\nHexOut=0",
                              bench::LogKind::program);
    window.waitPainted();
    TQM47f1& form = window.form();
    form.buConnect.operatorClick();
    socket.raiseConnected();
    const std::string chunk = chattyChunk();
    constexpr std::size_t kMarkBytes = std::size_t{128} << 20;
    constexpr std::size_t kFrameBytes = std::size_t{64} << 10;  // a frame of a busy controller
    Soak soak;
    for (std::size_t sent = 0; sent < totalBytes;) {
        for (std::size_t frame = 0; frame < kFrameBytes; frame += chunk.size()) {
            socket.raiseData(chunk);
            sent += chunk.size();
        }
        window.drawLog();
        QCoreApplication::processEvents();
        if (soak.heapAt128Mb == 0 && sent >= kMarkBytes) {
            soak.heapAt128Mb = static_cast<double>(bench::heapInUse()) / (1 << 20);
        }
    }
    soak.heapAtEnd = static_cast<double>(bench::heapInUse()) / (1 << 20);
    soak.kept = form.Memo.lines().size();
    soak.dropped = form.Memo.lines().dropped();
    std::fprintf(stderr,
                 "soak: %zu MB of text lines, heap %.1f MB at 128 MB, %.1f MB at the end; %zu "
                 "lines kept, %llu dropped\n",
                 totalBytes >> 20, soak.heapAt128Mb, soak.heapAtEnd, soak.kept,
                 static_cast<unsigned long long>(soak.dropped));
    return soak;
}

}  // namespace

int main() {
    // 24 h of 4 Hz; the fast run takes 36 minutes of it.
    const std::size_t ticks = bench::fastMode() ? 8'640 : 345'600;
    bench::OffscreenApp app;
    const Session baseline = runSession(bench::LogKind::baseline, ticks);
    const Session program = runSession(bench::LogKind::program, ticks);
    const std::string span = bench::fastMode() ? "36 min" : "24 h";
    const double growth = program.endUs / program.startUs;
    bench::printRow("7",
                    "long session, " + span + " of 4 Hz polling (" + std::to_string(ticks) +
                        " requests and reports): tick cost, end / start",
                    costText(program), costText(baseline), "flat (<= 1.2)",
                    bench::yesNo(growth <= 1.2));
    bench::printRow("7", "long session: heap added by the end", heapText(program),
                    heapText(baseline), "reported (lower is better)",
                    program.heapMb <= baseline.heapMb ? "lower" : "higher");

    // 1 GB of text; the fast run sends 256 MB.
    const Soak soak = runSoak(bench::fastMode() ? std::size_t{256} << 20 : std::size_t{1} << 30);
    const double soakRatio = soak.heapAtEnd / soak.heapAt128Mb;
    bench::printRow("7",
                    std::string("soak, ") + (bench::fastMode() ? "256 MB" : "1 GB") +
                        " of chatty text, default log limit: heap at the end / heap at 128 MB",
                    bench::fixed(soakRatio, 2) + " (" + bench::fixed(soak.heapAtEnd, 0) + " / " +
                        bench::fixed(soak.heapAt128Mb, 0) + " MB)",
                    "-", "<= 1.1", bench::yesNo(soakRatio <= 1.1));
    return 0;
}
