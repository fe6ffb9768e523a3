// qm47ctl --capture: the session as its file holds it, read back with the capture reader.
#include <gtest/gtest.h>

#include <dirent.h>

#include <functional>
#include <regex>

#include "ctl_fixture.h"
#include "protocol/capture_line.h"
#include "script_server.h"
#include "tests/support/temp_dir.h"

namespace {

using ctltest::runCtl;
using ctltest::ScriptPeer;
using ctltest::ScriptServer;
using testsupport::TempDir;

// What readCapture makes of a file: whether it opened with the header, the lines that parsed as
// records in file order, and every other line as raw text.
struct Capture {
    bool headed = false;  // the first line is the format's header
    std::vector<protocol::CaptureRecord> records;
    std::vector<std::string> unreadable;  // lines the reader refused
};

// Splits the text after any header at each newline. A line counts as a record only when
// parseCaptureLine accepts it and a newline ends it. A last line cut short by a failed write
// therefore goes to unreadable, even if what remains of it parses.
Capture readCapture(const std::string& path) {
    const std::string text = TempDir::read(path);
    Capture capture;
    capture.headed = text.starts_with(protocol::kCaptureHeader);
    std::size_t at = capture.headed ? protocol::kCaptureHeader.size() : 0;
    while (at < text.size()) {
        // find gives npos when no newline is left; min turns that into text.size(), so the last
        // piece runs to the end of the file.
        const auto end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        if (auto record = protocol::parseCaptureLine(line); record && end < text.size()) {
            capture.records.push_back(std::move(*record));
        } else {
            capture.unreadable.push_back(line);
        }
        // Steps past the newline. A file that ends in a newline leaves at equal to text.size() and
        // adds no empty line; an unterminated last line leaves at one past the end, which also
        // ends the loop.
        at = end + 1;
    }
    return capture;
}

// The controller's side of a session: it appends to `sent` whatever it sends.
using Script = std::function<void(ScriptPeer&, std::string& sent)>;

// One scripted session: its name as gtest prints it, the peer's script, the exit status qm47ctl
// must return and the expected event lines.
struct SessionCase {
    const char* name;
    friend void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }
    Script script;
    int exit;
    // The session's events as the file holds them; {address} stands for ADDRESS:PORT.
    std::vector<std::string> events;
};

// Answers the ayt in two pieces, then waits for the read request.
void answerUntilRead(ScriptPeer& peer, std::string& sent) {
    // If the ayt never comes, the script answers nothing, and sent keeps only what went out
    // before.
    if (!peer.receiveUntil([](const std::string& in) { return ctltest::has(in, ctltest::kAyt); })) {
        return;
    }
    // Two separate sends, so the capture must hold the answer as it arrived in pieces; both go
    // into sent, which the received records must match byte for byte.
    for (const std::string piece : {"QM47 ", "here\r\n"}) {
        peer.send(piece);
        sent += piece;
    }
    peer.receiveUntil(
        [](const std::string& in) { return ctltest::has(in, ctltest::kReadRequest); });
}

class CtlCaptureSessionTest : public ::testing::TestWithParam<SessionCase> {};

// Runs ayt then read with the capture on. The received records must join into what the peer sent,
// and the sent records into what the server got. Timestamps may not go back, and the events must
// equal the case's list in order.
TEST_P(CtlCaptureSessionTest, TheFileHoldsEveryByteBothWaysAndTheEventsInOrder) {
    const SessionCase& c = GetParam();
    TempDir dir;
    std::string sent;
    ScriptServer server([&](ScriptPeer& peer) { c.script(peer, sent); });
    const auto run = runCtl({"--capture", dir.file("s.cap"), server.address(), "ayt", "read"});
    EXPECT_EQ(run.exit, c.exit) << (run.err.empty() ? "" : run.err.front());
    const std::string received = server.finish();

    const Capture capture = readCapture(dir.file("s.cap"));
    EXPECT_TRUE(capture.headed);
    // gtest builds the message only when the check fails, so front() is reached only on a
    // non-empty vector.
    EXPECT_TRUE(capture.unreadable.empty()) << capture.unreadable.front();
    std::string rx;
    std::string tx;
    std::vector<std::string> events;
    std::int64_t last = 0;
    for (const auto& record : capture.records) {
        EXPECT_GE(record.unixMicros, last) << record.bytes;
        last = record.unixMicros;
        switch (record.direction) {
            case protocol::CaptureDirection::received:
                rx += record.bytes;
                break;
            case protocol::CaptureDirection::sent:
                tx += record.bytes;
                break;
            case protocol::CaptureDirection::event:
                events.push_back(record.bytes);
                break;
        }
    }
    EXPECT_EQ(rx, sent);
    EXPECT_EQ(tx, received);
    std::vector<std::string> expected;
    // The server's port differs each run, so {address} is filled in here rather than in the case
    // table.
    for (const std::string& event : c.events) {
        expected.push_back(
            std::regex_replace(event, std::regex("\\{address\\}"), server.address()));
    }
    EXPECT_EQ(events, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ctl, CtlCaptureSessionTest,
    ::testing::ValuesIn(std::vector<SessionCase>{
        {"closed_in_order",
         [](ScriptPeer& peer, std::string& sent) {
             answerUntilRead(peer, sent);
             // An input report frame, laid out like the one the listen cases show for mask 0x0F,
             // here carrying 0x5A; it is the answer to the read.
             const std::string report = ctltest::bytes({0xFF, 0xFA, 0x2C, 0x96, 0x5A, 0xFF, 0xF0});
             peer.send(report);
             sent += report;
             // Waiting for qm47ctl's end of the stream lets qm47ctl close first, which the capture
             // logs as closed in order.
             peer.receiveToEnd();
         },
         0,
         {"capture started", "connecting to {address}", "connected to {address}", "closed in order",
          "capture stopped"}},
        {"closed_by_the_controller",
         [](ScriptPeer& peer, std::string& sent) { answerUntilRead(peer, sent); },
         1,
         {"capture started", "connecting to {address}", "connected to {address}",
          "closed by the controller", "failed: the controller closed the connection after read",
          "capture stopped"}},
        {"reset_by_the_controller",
         [](ScriptPeer& peer, std::string& sent) {
             answerUntilRead(peer, sent);
             // A reset instead of a close, so the capture must log the reset and the failure that
             // names it before capture stopped.
             peer.reset();
         },
         1,
         {"capture started", "connecting to {address}", "connected to {address}",
          "reset by the controller", "failed: the controller reset the connection after read",
          "capture stopped"}},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// Names every entry of the folder except . and ..; a folder that cannot be opened gives an empty
// list.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

class CtlCaptureTest : public ctltest::CtlSimTest {};

// With a folder as the capture target, qm47ctl makes exactly one file named qm47-, the UTC date
// and time, host and port, then .cap, and the file ends with the capture stopped event.
TEST_F(CtlCaptureTest, AFolderGetsAFileNamedForTheTimeAndTheController) {
    startSim({});
    TempDir dir;
    ASSERT_EQ(runCtl({"--capture", dir.path(), address(), "ayt"}).exit, 0);
    const auto names = filesIn(dir.path());
    ASSERT_EQ(names.size(), 1U);
    EXPECT_TRUE(std::regex_match(names.front(), std::regex("qm47-\\d{8}-\\d{6}Z-127\\.0\\.0\\.1-" +
                                                           std::to_string(sim.port()) + "\\.cap")))
        << names.front();
    const Capture capture = readCapture(dir.file(names.front()));
    EXPECT_TRUE(capture.headed);
    ASSERT_FALSE(capture.records.empty());
    EXPECT_EQ(capture.records.back().bytes, "capture stopped");
}

// A file that cannot grow (RLIMIT_FSIZE, its signal ignored) fails a write part-way through.
TEST(CtlCaptureWriteTest, AFailedWriteStopsTheCaptureOnceAndTheCommandsGoOn) {
    TempDir dir;
    std::string text;
    // 100 lines of about 32 bytes, over 3 KB, which is more than two blocks of either 512 or 1024
    // bytes, so the capture outgrows the limit while listen goes on.
    for (int i = 0; i < 100; ++i) {
        text += "line " + std::to_string(i) + " of a chatty controller\r\n";
    }
    ScriptServer server([&text](ScriptPeer& peer) { peer.send(text); });
    const std::string file = dir.file("s.cap");
    // sh sets a two-block file size limit and ignores SIGXFSZ, so a write past it fails with File
    // too large instead of killing the process; exec then runs $0, the qm47ctl path, with the
    // remaining arguments.
    const auto run = ctltest::runProgram(
        "/bin/sh", {"-c", "ulimit -f 2 && trap '' XFSZ && exec \"$0\" \"$@\"", ctltest::ctlPath(),
                    "--capture", file, server.address(), "listen"});
    // The listen still exits 0 and prints all 100 lines; the failure shows once on standard error,
    // and the file keeps only whole lines and never reaches capture stopped.
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.out.size(), 100U);
    ASSERT_EQ(run.err.size(), 1U);
    EXPECT_EQ(run.err.front(),
              "qm47ctl: capture stopped: writing '" + file + "' failed: File too large");
    const Capture capture = readCapture(file);
    EXPECT_TRUE(capture.headed);
    EXPECT_TRUE(capture.unreadable.empty()) << "a torn line: " << capture.unreadable.front();
    ASSERT_FALSE(capture.records.empty());
    EXPECT_EQ(capture.records.front().bytes, "capture started");
    EXPECT_NE(capture.records.back().bytes, "capture stopped");
}

}  // namespace
