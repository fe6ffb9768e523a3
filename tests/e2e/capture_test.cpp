// The capture file against the simulator: what it logged both ways is in the file, in order;
// a kill mid-session leaves only whole lines; a target that cannot be written gives the box and
// the session goes on.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/capture_line.h"
#include "tests/e2e/real_window_fixture.h"
#include "tests/protocol/byte_strings.h"
#include "tests/support/sim_launcher.h"

namespace testsupport {
namespace {

using namespace std::chrono_literals;
using protocol::CaptureDirection;

// Holds a capture file as read back: the first line kept as the header, every later line either
// parsed into a record or counted as torn. Reading goes on past a bad line.
struct CaptureFile {
    std::string header;
    std::vector<protocol::CaptureRecord> records;
    std::size_t tornLines = 0;
    bool endsWithNewline = true;

    static CaptureFile read(const std::string& path) {
        CaptureFile file;
        const std::string text = TempDir::read(path);
        // Empty text counts as ending with a newline. Otherwise the last byte must be '\n', since
        // getline below would accept a final line without one.
        file.endsWithNewline = text.empty() || text.back() == '\n';
        std::istringstream lines(text);
        std::string line;
        // getline drops the newline, which is why the tests append "\n" before comparing the
        // header with kCaptureHeader.
        std::getline(lines, file.header);
        while (std::getline(lines, line)) {
            if (auto record = protocol::parseCaptureLine(line)) {
                file.records.push_back(std::move(*record));
            } else {
                ++file.tornLines;
            }
        }
        return file;
    }

    // Joins the bytes of every record in one direction, in file order, so the result can be
    // compared with the simulator's own log of the stream.
    std::string bytes(CaptureDirection direction) const {
        std::string all;
        for (const auto& record : records) {
            all += record.direction == direction ? record.bytes : std::string();
        }
        return all;
    }
    // The event text must match exactly; a partial match is not enough.
    bool hasEvent(const std::string& words) const {
        for (const auto& record : records) {
            if (record.direction == CaptureDirection::event && record.bytes == words) {
                return true;
            }
        }
        return false;
    }
    // Timestamps may repeat but may never go backwards.
    bool monotonic() const {
        for (std::size_t i = 1; i < records.size(); ++i) {
            if (records[i].unixMicros < records[i - 1].unixMicros) {
                return false;
            }
        }
        return true;
    }
};

// The bytes of every "rx XX XX ..." (or "tx ...") line of the simulator's log, in order.
std::string simBytes(const std::vector<std::string>& lines, const std::string& prefix) {
    std::string all;
    for (const std::string& line : lines) {
        if (line.rfind(prefix + " ", 0) != 0) {
            continue;
        }
        // Collects the two-hex-digit tokens that follow the prefix, each ended by a space or by
        // the end of the line. It stops at the first token that does not fit, so "rx FF F6 x"
        // yields "FF F6".
        std::size_t at = prefix.size() + 1;
        std::string spelled;
        while (at + 2 <= line.size() && std::isxdigit(static_cast<unsigned char>(line[at])) &&
               std::isxdigit(static_cast<unsigned char>(line[at + 1])) &&
               (at + 2 == line.size() || line[at + 2] == ' ')) {
            spelled += (spelled.empty() ? "" : " ") + line.substr(at, 2);
            at += 3;
        }
        all += test_bytes::bytes(spelled);
    }
    return all;
}

// Skips every name that starts with '.', which covers "." and "..". A folder that cannot be opened
// gives an empty list.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

class CaptureTest : public RealWindowTest {
  protected:
    SimProcess sim;
};

TEST_F(CaptureTest, EveryByteBothWaysInOrderUpToTheReset) {
    // Frames received: AYT, then a read, then four writes of the pattern... the tenth resets.
    ASSERT_TRUE(sim.start({"--inputs", "0x0F", "--reset-after", "10"})) << sim.error();
    TempDir::write(dir.file("qm47.ini"), "[Settings]\nIPAddress=127.0.0.1\nPort=" +
                                             std::to_string(sim.port()) + "\nHexOut=1\n");
    form = std::make_unique<TQM47f1>(app, socket, dir.file("qm47"));
    form->create();
    const std::string folder = dir.file("captures");
    // The folder must be newly made and empty, so the single file found later can only be the
    // capture.
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_TRUE(form->StartCapture(folder));
    form->buConnect.operatorClick();
    ASSERT_TRUE(waitLive());
    form->buReadInputs.operatorClick();
    ASSERT_TRUE(waitFor([&] { return indicatorColours() == coloursFor(0x0F); }));
    form->SendTxt.setText("hello \xFF\x01");
    form->SendBtn.operatorClick();
    form->cbReadRepeatedly.operatorClick();
    // Each check moves the fake clock on by 250 ms, letting the repeated reads keep frames flowing
    // until the reset closes the socket.
    ASSERT_TRUE(waitFor([&] {
        loop.advance(250ms);
        return socket.state() == tk::net::wsClosed;
    }));
    EXPECT_TRUE(logHas("Socket error: 10054"));
    form->cbReadRepeatedly.operatorClick();
    form->StopCapture();
    sim.stop();

    const auto names = filesIn(folder);
    ASSERT_EQ(names.size(), 1U);
    EXPECT_EQ(names[0].rfind("qm47-", 0), 0U);
    EXPECT_NE(names[0].find("-127.0.0.1-" + std::to_string(sim.port()) + ".cap"),
              std::string::npos);
    const CaptureFile file = CaptureFile::read(folder + "/" + names[0]);
    EXPECT_EQ(file.header + "\n", protocol::kCaptureHeader);
    EXPECT_EQ(file.tornLines, 0U);
    EXPECT_TRUE(file.endsWithNewline);
    EXPECT_TRUE(file.monotonic());
    // A request queued as the reset came is in the file but never reached the simulator.
    const std::string simReceived = simBytes(sim.lines(), "rx");
    // What the simulator received must be the start of what the file logged as sent. The remainder
    // may be at most 7 bytes, the length of one read request from script_server.h.
    EXPECT_EQ(file.bytes(CaptureDirection::sent).substr(0, simReceived.size()), simReceived);
    EXPECT_LE(file.bytes(CaptureDirection::sent).size() - simReceived.size(), 7U);
    EXPECT_EQ(file.bytes(CaptureDirection::received), simBytes(sim.lines(), "tx"));
    EXPECT_EQ(file.bytes(CaptureDirection::sent).substr(0, 2), "\xFF\xF6") << "the probe first";
    EXPECT_NE(file.bytes(CaptureDirection::sent).find("hello \xFF\x01"), std::string::npos);
    EXPECT_NE(file.bytes(CaptureDirection::received).find("\xFF\xFA\x2C\x96\x0F\xFF\xF0"),
              std::string::npos);
    const std::string endpoint = "127.0.0.1:" + std::to_string(sim.port());
    // Each event must appear as a record of its own with exactly this text.
    const std::vector<std::string> events = {
        "capture started", "connecting to " + endpoint, "connected to " + endpoint,
        "socket error 10054: Reset by the controller", "capture stopped"};
    for (const std::string& event : events) {
        EXPECT_TRUE(file.hasEvent(event)) << event;
    }
}

TEST_F(CaptureTest, UnwritableTargetGivesTheBoxAndTheSessionGoesOn) {
    ASSERT_TRUE(sim.start({"--inputs", "0x0F"})) << sim.error();
    startAndConnect(sim.port());
    ASSERT_TRUE(waitLive());
    // "plain" is a regular file, so a path below it cannot be opened. The failure is expected to
    // surface as an error box naming both the path and "Not a directory".
    TempDir::write(dir.file("plain"), "x");
    const std::string target = dir.file("plain/session.cap");
    EXPECT_FALSE(form->StartCapture(target));
    ASSERT_EQ(boxes.count(), 1U);
    EXPECT_EQ(boxes.boxes().at(0).kind, tk::BoxKind::error);
    EXPECT_NE(boxes.boxes().at(0).text.find(target), std::string::npos);
    EXPECT_NE(boxes.boxes().at(0).text.find("Not a directory"), std::string::npos);
    EXPECT_FALSE(form->capturing());
    // The connection still works after the failed start: a read still updates the indicators, and
    // the button still offers to disconnect.
    form->buReadInputs.operatorClick();
    EXPECT_TRUE(waitFor([&] { return indicatorColours() == coloursFor(0x0F); }));
    EXPECT_EQ(form->buConnect.caption(), "&Disconnect");
}

// The window in a child process, capturing a chatty session on the real wall clock, killed
// without warning: every line it wrote is whole.
TEST_F(CaptureTest, KilledMidSessionLeavesOnlyWholeLines) {
    ASSERT_TRUE(sim.start({"--text-every", "2", "--quiet"})) << sim.error();
    const std::string path = dir.file("killed.cap");
    // The child process builds its own application, socket and window, running on a loop whose
    // wall clock is the real one. 2000 turns of at least 5 ms each keep it busy far longer than
    // the parent waits.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct WallLoop : TestLoop {
            std::chrono::system_clock::time_point wallNow() const override {
                return std::chrono::system_clock::now();
            }
        } childLoop;
        RecordingBoxes childBoxes;
        tk::Application childApp(childLoop, childBoxes);
        tk::net::TcpSocket childSocket(childLoop);
        TempDir::write(dir.file("qm47.ini"), "[Settings]\nIPAddress=127.0.0.1\nPort=" +
                                                 std::to_string(sim.port()) + "\n");
        TQM47f1 window(childApp, childSocket, dir.file("qm47"));
        window.create();
        window.StartCapture(path);
        window.buConnect.operatorClick();
        window.cbReadRepeatedly.setChecked(true);
        for (int turn = 0; turn < 2000; ++turn) {
            childLoop.advance(5ms);
            childLoop.runUntil([] { return false; }, 5ms);
        }
        ::_exit(3);  // not reached: the parent kills it long before
    }
    // Counts newlines, header included, by reading the file afresh on every call while the child
    // is still writing.
    const auto lines = [&] {
        const std::string text = TempDir::read(path);
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    EXPECT_TRUE(loop.runUntil([&] { return lines() > 200; }, 10s));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const CaptureFile file = CaptureFile::read(path);
    EXPECT_EQ(file.header + "\n", protocol::kCaptureHeader);
    EXPECT_GE(file.records.size(), 200U) << "the header is one of the lines counted";
    EXPECT_EQ(file.tornLines, 0U);
    EXPECT_TRUE(file.endsWithNewline);
    EXPECT_TRUE(file.monotonic());
    EXPECT_FALSE(file.bytes(CaptureDirection::received).empty());
    EXPECT_FALSE(file.bytes(CaptureDirection::sent).empty());
}

}  // namespace
}  // namespace testsupport
