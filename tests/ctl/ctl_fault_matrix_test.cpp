// The verdict of every command against every way a controller can end or misbehave: one table
// of command x peer behaviour -> exit status, message, output and the refusals the controller
// got. Each peer is a script on 127.0.0.1 that answers as the controller does (a line for AYT,
// an input report for a read) and then behaves as its row says.
#include <gtest/gtest.h>

#include <regex>

#include "ctl_fixture.h"
#include "script_server.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using ctltest::bytes;
using ctltest::countOf;
using ctltest::has;
using ctltest::kAyt;
using ctltest::kReadRequest;
using ctltest::ScriptPeer;
using ctltest::ScriptServer;

const std::string kReport = bytes({0xFF, 0xFA, 0x2C, 0x96, 0x3C, 0xFF, 0xF0});
const std::string kDoEcho = bytes({0xFF, 0xFD, 0x01});
const std::string kWontEcho = bytes({0xFF, 0xFC, 0x01});
constexpr std::size_t kBigFile = 299'000;

enum class Peer {
    Orderly,          // answers, then closes once our side is shut
    Reset,            // resets the connection at the first request (listen: after a line)
    KeepsOpen,        // answers, then keeps its side open past the close wait
    NeverReads,       // reads nothing at all, its window small
    StopsReading,     // answers the first request, then reads nothing more
    DoAtStart,        // IAC DO 1 as soon as it accepts, then as Orderly
    DoMidway,         // IAC DO 1 with its first answer
    DoBeforeClose,    // its answer, 20 kB of text and IAC DO 1 at once, then waits for our end
    DoThenShuts,      // as DoBeforeClose, then its FIN at once, reading on until ours
    SameOptionTwice,  // DO 1 at the start, and again with its first answer once refused
    SplitLineEnds,    // every line's CR and LF in separate chunks
};

struct MatrixRow {
    const char* name;
    friend void PrintTo(const MatrixRow& r, std::ostream* os) { *os << r.name; }
    std::vector<std::string> args;  // after ADDRESS:PORT
    Peer peer;
    int exit;
    std::string err;                    // a regex for the one line on standard error; "" for none
    std::vector<std::string> out = {};  // the exact output, when given
    int refusals = -1;                  // WONT 1 the controller got; -1: not looked at
};

// Sends `text` as its peer says: CR and LF of a line end apart.
void sendText(ScriptPeer& peer, Peer behaviour, const std::string& text) {
    if (behaviour != Peer::SplitLineEnds) {
        peer.send(text);
        return;
    }
    std::size_t start = 0;
    for (auto cr = text.find("\r\n"); cr != std::string::npos; cr = text.find("\r\n", start)) {
        peer.send(text.substr(start, cr + 1 - start));
        peer.receiveUntil([](const std::string&) { return false; }, 30ms);
        start = cr + 1;
    }
    peer.send(text.substr(start));
}

// The controller: answers every AYT and read request in order, with what the row adds to the
// first answer; returns once the client's end came (or after `bound`).
class Controller {
  public:
    explicit Controller(Peer behaviour) : behaviour_(behaviour) {}

    void run(ScriptPeer& peer, bool listens) {
        if (behaviour_ == Peer::NeverReads) {
            ScriptPeer::idle(1500ms);
            return;
        }
        if (behaviour_ == Peer::DoAtStart || behaviour_ == Peer::SameOptionTwice) {
            peer.send(kDoEcho);
        }
        if (listens) {
            listened(peer);
            return;
        }
        while (!peer.clientEnded()) {
            peer.receiveUntil([this](const std::string& in) { return in.size() > seen_; }, 3s);
            if (peer.received().size() <= seen_ && !peer.clientEnded()) {
                return;  // the client went quiet without an end: a hung client fails the row
            }
            seen_ = peer.received().size();
            if (!answerNew(peer)) {
                return;
            }
        }
        if (behaviour_ == Peer::KeepsOpen) {
            ScriptPeer::idle(1200ms);
        }
    }

  private:
    // What a listen meets: two lines and the row's behaviour between them.
    void listened(ScriptPeer& peer) {
        sendText(peer, behaviour_, "caf\xC3\xA9\r\n");
        if (behaviour_ == Peer::Reset) {
            peer.receiveUntil([](const std::string&) { return false; }, 100ms);
            peer.reset();
            return;
        }
        if (behaviour_ == Peer::SameOptionTwice) {
            peer.receiveUntil([](const std::string& got) { return has(got, kWontEcho); });
        }
        if (behaviour_ == Peer::DoMidway || behaviour_ == Peer::SameOptionTwice) {
            peer.send(kDoEcho);
        }
        sendText(peer, behaviour_, "two\r\n");
        if (behaviour_ == Peer::DoBeforeClose) {
            peer.send(std::string(20'000, 'x') + "\r\n" + kDoEcho);
        }
        peer.receiveToEnd();
        if (behaviour_ == Peer::KeepsOpen) {
            ScriptPeer::idle(1200ms);
        }
    }

    // False once the row's behaviour ends the script.
    bool answerNew(ScriptPeer& peer) {
        const std::string& in = peer.received();
        while (true) {
            const auto ayt = in.find(kAyt, scanned_);
            const auto read = in.find(kReadRequest, scanned_);
            const auto at = std::min(ayt, read);
            if (at == std::string::npos) {
                // Bytes that ask for nothing (a write, a file): taken as they come.
                if (behaviour_ == Peer::Reset && in.size() > 0) {
                    peer.reset();
                    return false;
                }
                scanned_ = std::max(scanned_, in.size() >= 6 ? in.size() - 6 : 0);
                return true;
            }
            scanned_ = at + (at == ayt ? kAyt.size() : kReadRequest.size());
            if (behaviour_ == Peer::Reset) {
                peer.reset();
                return false;
            }
            std::string answer = at == ayt ? std::string("QM47 here\r\n") : kReport;
            if (answers_++ == 0) {
                if (behaviour_ == Peer::DoMidway) {
                    answer = kDoEcho + answer;
                }
                if (behaviour_ == Peer::SameOptionTwice) {
                    peer.receiveUntil([](const std::string& got) { return has(got, kWontEcho); });
                    answer = kDoEcho + answer;
                }
            }
            if (behaviour_ == Peer::DoBeforeClose || behaviour_ == Peer::DoThenShuts) {
                answer += std::string(20'000, 'x') + "\r\n" + kDoEcho;
            }
            sendText(peer, behaviour_, answer);
            if (behaviour_ == Peer::DoThenShuts) {
                peer.shutWrite();
            }
            if (behaviour_ == Peer::StopsReading) {
                ScriptPeer::idle(1500ms);
                return false;
            }
        }
    }

    Peer behaviour_;
    std::size_t seen_ = 0;     // bytes received so far
    std::size_t scanned_ = 0;  // of those, looked through for requests
    std::size_t answers_ = 0;
};

class CtlFaultMatrixTest : public ::testing::TestWithParam<MatrixRow> {};

TEST_P(CtlFaultMatrixTest, GivesTheVerdictTheControllerEarned) {
    const MatrixRow& row = GetParam();
    testsupport::TempDir dir;
    std::vector<std::string> args = row.args;
    for (auto& arg : args) {
        if (arg == "BIG") {
            arg = dir.file("big.bin");
            testsupport::TempDir::write(arg, std::string(kBigFile, 'b'));
        }
    }
    const bool listens = std::find(args.begin(), args.end(), "listen") != args.end();
    ScriptServer server(
        [&row, listens](ScriptPeer& peer) { Controller(row.peer).run(peer, listens); },
        row.peer == Peer::NeverReads || row.peer == Peer::StopsReading ? 4096 : 0);
    std::vector<std::string> full{"--timeout", "500ms", "--close-wait", "300ms", server.address()};
    full.insert(full.end(), args.begin(), args.end());
    const auto run = ctltest::runCtl(full, 10s);
    const std::string& received = server.finish();

    EXPECT_EQ(run.exit, row.exit) << (run.err.empty() ? "" : run.err.front());
    if (row.err.empty()) {
        EXPECT_TRUE(run.err.empty()) << run.err.front();
    } else {
        ASSERT_EQ(run.err.size(), 1u);
        EXPECT_TRUE(std::regex_match(run.err.front(), std::regex("qm47ctl: " + row.err)))
            << run.err.front();
    }
    if (!row.out.empty()) {
        EXPECT_EQ(run.out, row.out);
    }
    if (row.refusals >= 0) {
        EXPECT_EQ(countOf(received, kWontEcho), static_cast<std::size_t>(row.refusals));
    }
    EXPECT_LT(run.took, 3s) << "the close wait and the timeout bound every row";
}

const std::string kAytLine = R"({"command":"ayt","text":"QM47 here\r\n"})";

INSTANTIATE_TEST_SUITE_P(
    Ctl, CtlFaultMatrixTest,
    ::testing::ValuesIn(std::vector<MatrixRow>{
        // ayt
        {"ayt_orderly", {"ayt"}, Peer::Orderly, 0, "", {"QM47 here"}},
        {"ayt_reset", {"ayt"}, Peer::Reset, 1, "the controller reset the connection after ayt"},
        {"ayt_keeps_open", {"ayt"}, Peer::KeepsOpen, 0, "", {"QM47 here"}},
        {"ayt_never_reads", {"ayt"}, Peer::NeverReads, 3, "no answer to AYT within 500 ms"},
        {"ayt_do_at_start", {"ayt"}, Peer::DoAtStart, 0, "", {"QM47 here"}, 1},
        {"ayt_do_midway", {"ayt"}, Peer::DoMidway, 0, "", {"QM47 here"}, 1},
        {"ayt_do_before_close", {"ayt"}, Peer::DoBeforeClose, 0, "", {"QM47 here"}, 1},
        // Its FIN comes as ours would: an end in order either way, the answer owed still sent.
        {"ayt_do_then_shuts", {"ayt"}, Peer::DoThenShuts, 0, "", {"QM47 here"}, 1},
        {"ayt_same_option_twice", {"ayt"}, Peer::SameOptionTwice, 0, "", {"QM47 here"}, 2},
        {"ayt_split_line_ends",
         {"--json", "ayt", "ayt", "ayt"},
         Peer::SplitLineEnds,
         0,
         "",
         {kAytLine, kAytLine, kAytLine}},
        // write
        {"write_orderly", {"write", "0x05"}, Peer::Orderly, 0, "", {}, 0},
        {"write_reset",
         {"write", "0x05"},
         Peer::Reset,
         1,
         "the controller reset the connection after write 0x05"},
        {"write_keeps_open", {"write", "0x05"}, Peer::KeepsOpen, 0, ""},
        // Seven bytes fit the window of a controller that reads nothing: its kernel takes them.
        {"write_never_reads", {"write", "0x05"}, Peer::NeverReads, 0, ""},
        {"write_after_a_file_to_one_that_never_reads",
         {"send", "--file", "BIG", "write", "0x05"},
         Peer::NeverReads,
         1,
         R"(the controller took only \d+ of 299007 bytes after write 0x05)"},
        // read
        {"read_orderly", {"read"}, Peer::Orderly, 0, "", {"0x3C"}},
        {"read_reset", {"read"}, Peer::Reset, 1, "the controller reset the connection after read"},
        {"read_keeps_open", {"read"}, Peer::KeepsOpen, 0, "", {"0x3C"}},
        {"read_never_reads", {"read"}, Peer::NeverReads, 3, "no input report within 500 ms"},
        {"read_do_at_start", {"read"}, Peer::DoAtStart, 0, "", {"0x3C"}, 1},
        {"read_do_midway", {"read"}, Peer::DoMidway, 0, "", {"0x3C"}, 1},
        {"read_do_before_close", {"read"}, Peer::DoBeforeClose, 0, "", {"0x3C"}, 1},
        {"read_do_then_shuts", {"read"}, Peer::DoThenShuts, 0, "", {"0x3C"}, 1},
        {"read_same_option_twice", {"read"}, Peer::SameOptionTwice, 0, "", {"0x3C"}, 2},
        // send --file, large
        {"send_file_orderly", {"send", "--file", "BIG"}, Peer::Orderly, 0, ""},
        {"send_file_reset",
         {"send", "--file", "BIG"},
         Peer::Reset,
         1,
         R"(the controller reset the connection after send \(299000 bytes\))"},
        {"send_file_keeps_open", {"send", "--file", "BIG"}, Peer::KeepsOpen, 0, ""},
        {"send_file_never_reads",
         {"send", "--file", "BIG"},
         Peer::NeverReads,
         1,
         R"(the controller took only \d+ of 299000 bytes after send \(299000 bytes\))"},
        // watch
        {"watch_orderly", {"watch", "--count", "2", "--interval", "50ms"}, Peer::Orderly, 0, ""},
        {"watch_reset",
         {"watch", "--count", "2"},
         Peer::Reset,
         1,
         "the controller reset the connection after read"},
        {"watch_keeps_open",
         {"watch", "--count", "2", "--interval", "50ms"},
         Peer::KeepsOpen,
         0,
         ""},
        {"watch_stops_reading",
         {"watch", "--count", "2", "--interval", "50ms"},
         Peer::StopsReading,
         3,
         "no input report within 500 ms"},
        {"watch_do_midway",
         {"watch", "--count", "2", "--interval", "50ms"},
         Peer::DoMidway,
         0,
         "",
         {},
         1},
        {"watch_same_option_twice",
         {"watch", "--count", "2", "--interval", "50ms"},
         Peer::SameOptionTwice,
         0,
         "",
         {},
         2},
        // listen
        {"listen_orderly",
         {"listen", "--seconds", "0.3"},
         Peer::Orderly,
         0,
         "",
         {"caf\xC3\xA9", "two"}},
        {"listen_reset",
         {"listen", "--seconds", "2"},
         Peer::Reset,
         1,
         "the controller reset the connection during listen",
         {"caf\xC3\xA9"}},
        {"listen_keeps_open", {"listen", "--seconds", "0.3"}, Peer::KeepsOpen, 0, ""},
        {"listen_do_at_start", {"listen", "--seconds", "0.3"}, Peer::DoAtStart, 0, "", {}, 1},
        {"listen_do_midway", {"listen", "--seconds", "0.3"}, Peer::DoMidway, 0, "", {}, 1},
        {"listen_same_option_twice",
         {"listen", "--seconds", "0.3"},
         Peer::SameOptionTwice,
         0,
         "",
         {},
         2},
        {"listen_do_before_close",
         {"listen", "--seconds", "0.3"},
         Peer::DoBeforeClose,
         0,
         "",
         {},
         1},
        {"listen_split_line_ends",
         {"listen", "--seconds", "0.3"},
         Peer::SplitLineEnds,
         0,
         "",
         {"caf\xC3\xA9", "two"}},
    }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
