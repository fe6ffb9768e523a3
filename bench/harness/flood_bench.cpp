// A flood drain: a controller sends 20 MB at once (text, commands, input reports) into the real
// window (hex output and the echo filter on, its view offscreen, the recording message boxes).
// After the one warning, the window reads, decodes and logs all of it, beside a bare loop in the
// same run that only reads the same flood from the same kind of socket, 255 bytes at a time.
// Meanwhile an operator thread posts a click (Space on the HEX box) every few milliseconds; the
// delay until its handler runs is the operator's. Also reported: the longest time the log went
// without a repaint, and the heap the window holds per received byte at the end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/support/flood_server.h"
#include "bench/support/measure.h"
#include "bench/support/qt_wait.h"
#include "bench/support/shown_window.h"
#include "toolkit/net/tcp_socket.h"
#include "toolkit/qt/qt_event_loop.h"

namespace {

using namespace std::chrono_literals;

// The window's thread at a real-time priority, the operator above it: other load on the machine
// must not decide a figure of milliseconds.
constexpr int kWindowPriority = 10;
constexpr int kOperatorPriority = 20;
constexpr std::size_t kChunk = 255;

// Microseconds to read `total` bytes 255 at a time with blocking recv(), from the first byte.
double bareDrain(std::uint16_t port, std::size_t total) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        ::close(fd);
        return -1;
    }
    char buffer[kChunk];
    std::size_t received = 0;
    double start = 0;
    while (received < total) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        if (received == 0) {
            start = bench::nowUs();
        }
        received += static_cast<std::size_t>(n);
    }
    const double took = bench::nowUs() - start;
    ::close(fd);
    return took;
}

// A hex line of the log: "XX " per byte. The flood's text never starts like that.
bool isHexLine(std::string_view line) {
    const auto hexDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    return line.size() >= 3 && line.size() % 3 == 0 && hexDigit(line[0]) && hexDigit(line[1]) &&
           line[2] == ' ';
}

// Posts a click (Space pressed and released) to a widget every few milliseconds and notes when.
class Operator {
  public:
    explicit Operator(QWidget* target) : target_(target) {
        thread_ = std::thread([this] {
            bench::preferRealTime(kOperatorPriority);
            while (!stop_) {
                {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    posted_.push_back(bench::nowUs());
                }
                QCoreApplication::postEvent(
                    target_, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
                QCoreApplication::postEvent(
                    target_, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
                std::this_thread::sleep_for(5ms);
            }
        });
    }
    ~Operator() { stop(); }
    Operator(const Operator&) = delete;
    Operator& operator=(const Operator&) = delete;

    void stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // Called by the click's handler, on the window's thread: the delay of the oldest click.
    void handled() {
        const double now = bench::nowUs();
        const std::lock_guard<std::mutex> lock(mutex_);
        if (handled_ < posted_.size()) {
            delaysUs.push_back(now - posted_[handled_++]);
        }
    }

    std::vector<double> delaysUs;  // the window's thread only, after stop()

  private:
    QWidget* target_;
    std::mutex mutex_;
    std::vector<double> posted_;
    std::size_t handled_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Notes when the log and the indicators were painted.
class PaintTimes : public QObject {
  public:
    std::vector<double> at;

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            at.push_back(bench::nowUs());
        }
        return false;
    }
};

struct WindowDrain {
    double us = -1;
    std::size_t boxes = 0;
    double heapPerByte = 0;
    std::vector<double> clickDelaysUs;
    double worstPaintGapUs = 0;
    std::size_t clicks = 0;
};

// With `capture`, the window writes every event to that file during the drain.
WindowDrain windowDrain(const bench::FloodServer& server, const std::string& capture = {}) {
    const std::size_t total = server.stream().size();
    tkqt::QtEventLoop loop;
    tk::net::TcpSocket socket(loop);
    bench::ShownWindow window(
        loop, socket,
        "IPAddress=127.0.0.1\nPort=" + std::to_string(server.port()) + "\nHexOut=1\nFilterEcho=1",
        bench::LogKind::program);
    window.waitPainted();
    TQM47f1& form = window.form();
    WindowDrain result;

    PaintTimes paints;
    QWidget* log = window.view().widgetOf(form.Memo);
    log->installEventFilter(&paints);
    for (QWidget* child : log->findChildren<QWidget*>()) {
        child->installEventFilter(&paints);
    }

    // Counted in lines since the log began: the bounded log drops its oldest lines during a long
    // flood, and the check runs often enough that none goes before it is counted.
    std::uint64_t counted = form.Memo.lines().dropped() + form.Memo.lines().size();
    std::size_t dumped = 0;
    const auto allLogged = [&] {
        const auto& lines = form.Memo.lines();
        const std::uint64_t first = form.Memo.lines().dropped();
        counted = std::max(counted, first);
        for (; counted < first + lines.size(); ++counted) {
            const std::string_view line = lines[static_cast<std::size_t>(counted - first)];
            if (isHexLine(line)) {
                dumped += line.size() / 3;
            }
        }
        return dumped >= total;
    };

    double start = 0;
    window.boxes().whileOpen = [&](const testsupport::RecordedBox&) { start = bench::nowUs(); };
    const std::size_t heapBefore = bench::heapInUse();
    QInputDevice::primaryKeyboard();  // made here: the operator's key events refer to it
    Operator clicks(window.view().widgetOf(form.SendHex));
    form.SendHex.OnClick = [&clicks](tk::TObject*) { clicks.handled(); };
    if (!capture.empty() && !form.StartCapture(capture)) {
        std::fprintf(stderr, "flood: cannot capture to %s\n", capture.c_str());
        return result;
    }
    form.buConnect.operatorClick();
    const bool done = bench::runUntil(loop, allLogged, 300s);
    if (!capture.empty()) {
        // Until the file holds it all, not only the log: the capture's thread may be behind.
        form.StopCapture();
    }
    const double end = bench::nowUs();
    clicks.stop();
    if (!done || start == 0) {
        std::fprintf(stderr, "flood: the window logged %zu of %zu bytes\n", dumped, total);
        return result;
    }
    result.us = end - start;
    result.boxes = window.boxes().countOf(tk::BoxKind::plain);
    result.heapPerByte =
        static_cast<double>(bench::heapInUse() - heapBefore) / static_cast<double>(total);
    result.clickDelaysUs = clicks.delaysUs;
    double last = start;
    for (const double at : paints.at) {
        if (at > start && at < end) {
            result.worstPaintGapUs = std::max(result.worstPaintGapUs, at - last);
            last = at;
        }
    }
    result.worstPaintGapUs = std::max(result.worstPaintGapUs, end - last);
    log->removeEventFilter(&paints);
    for (QWidget* child : log->findChildren<QWidget*>()) {
        child->removeEventFilter(&paints);
    }
    return result;
}

}  // namespace

int main() {
    if (!bench::preferRealTime(kWindowPriority)) {
        std::fprintf(stderr, "flood: no real-time priority; other load may decide the delays\n");
    }
    bench::OffscreenApp app;
    const std::size_t size = (bench::fastMode() ? 5 : 20) * std::size_t{1} << 20;
    const bench::FloodServer server(bench::mixedFlood(size));

    // The bare loop before and after the window; the faster one is the baseline.
    const double bareBefore = bareDrain(server.port(), size);
    const WindowDrain drain = windowDrain(server);
    const double bareAfter = bareDrain(server.port(), size);
    const double bare = std::min(bareBefore, bareAfter);
    // The same drain with a capture running: what writing the session down costs. The first
    // drain met a cold heap (fresh memory for the log); later ones reuse what it freed, so the
    // capture is compared with drains after it, alternated, the faster of each kind.
    char folder[] = "/tmp/qm47-flood-XXXXXX";
    const bool haveFolder = ::mkdtemp(folder) != nullptr;
    const std::string captureFile = std::string(folder) + "/flood.cap";
    long long captureBytes = -1;
    WindowDrain warm;
    WindowDrain captured;
    const auto faster = [](const WindowDrain& best, WindowDrain next) {
        return best.us <= 0 || (next.us > 0 && next.us < best.us) ? next : best;
    };
    for (int round = 0; haveFolder && round < 2; ++round) {
        warm = faster(warm, windowDrain(server));
        captured = faster(captured, windowDrain(server, captureFile));
        struct stat st {};
        captureBytes =
            ::stat(captureFile.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
        ::unlink(captureFile.c_str());
    }
    if (haveFolder) {
        ::rmdir(folder);
    }
    std::vector<double> delays = drain.clickDelaysUs;
    const double p50 = bench::percentile(delays, 50);
    const double p99 = bench::percentile(delays, 99);
    std::fprintf(stderr,
                 "flood: %zu MB, window %.0f ms (%zu boxes), bare %.0f / %.0f ms, %zu clicks, "
                 "worst click %.2f ms, worst paint gap %.1f ms, %.1f heap bytes per byte\n",
                 size >> 20, drain.us / 1e3, drain.boxes, bareBefore / 1e3, bareAfter / 1e3,
                 delays.size(), delays.empty() ? 0.0 : delays.back() / 1e3,
                 drain.worstPaintGapUs / 1e3, drain.heapPerByte);

    const bool ok = drain.us > 0 && bare > 0;
    const double ratio = ok ? drain.us / bare : 0;
    const auto mbPerS = [size](double us) { return static_cast<double>(size) / us; };
    bench::printRow(
        "8",
        "flood drain, " + std::to_string(size >> 20) +
            " MB mixed stream with the hex line, after the one warning: read, decode and log",
        ok ? bench::fixed(drain.us / 1e3, 0) + " ms (" + bench::fixed(mbPerS(drain.us), 1) +
                 " MB/s, " + std::to_string(drain.boxes) + " box)"
           : "-",
        bare > 0 ? bench::fixed(bare / 1e3, 0) + " ms (" + bench::fixed(mbPerS(bare), 1) +
                       " MB/s, bare loop reading 255 bytes at a time)"
                 : "-",
        "<= 2x baseline (" + bench::fixed(ratio, 2) + "x)", bench::yesNo(ok && ratio <= 2));
    bench::printRow(
        "8",
        "flood: delay of a click posted to the window during the drain (" +
            std::to_string(delays.size()) +
            " clicks); longest time without a "
            "repaint of the log " +
            bench::fixed(drain.worstPaintGapUs / 1e3, 1) + " ms",
        delays.empty() ? "-"
                       : "p50 " + bench::fixed(p50 / 1e3, 2) + " ms, p99 " +
                             bench::fixed(p99 / 1e3, 2) + " ms",
        "-", "p99 <= 20 ms, repaint gap <= 50 ms",
        bench::yesNo(!delays.empty() && p99 <= 20'000 && drain.worstPaintGapUs <= 50'000));
    const bool capturedOk = warm.us > 0 && captured.us > 0;
    const double captureRatio = capturedOk ? captured.us / warm.us : 0;
    bench::printRow(
        "8",
        "flood drain as above with a capture file running (" +
            bench::fixed(static_cast<double>(captureBytes) / (1 << 20), 0) +
            " MB written by its thread, until the file holds it all; faster of two, alternated)",
        capturedOk ? bench::fixed(captured.us / 1e3, 0) + " ms" : "-",
        warm.us > 0 ? bench::fixed(warm.us / 1e3, 0) +
                          " ms (the same drain without capture, after the first)"
                    : "-",
        "<= 1.2x baseline (" + bench::fixed(captureRatio, 2) + "x)",
        bench::yesNo(capturedOk && captureRatio <= 1.2));
    bench::printRow("8", "flood: heap the window holds per received byte at the end of the drain",
                    ok ? bench::fixed(drain.heapPerByte, 1) + " B" : "-", "-",
                    "reported (log text and hex line: 4 B)", "-");
    return 0;
}
