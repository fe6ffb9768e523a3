// qm47ctl against peers that are not the simulator: an echo server, a server that negotiates
// Telnet options, servers that end a stream in order or by a reset, and libtelnet's
// telnet-proxy on the wire, which checks that every frame parses.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <regex>

#include "ctl_fixture.h"
#include "script_server.h"
#include "tests/support/test_listener.h"

namespace {

using namespace std::chrono_literals;
using ctltest::bytes;
using ctltest::countOf;
using ctltest::has;
using ctltest::kAyt;
using ctltest::kReadRequest;
using ctltest::runCtl;
using ctltest::ScriptPeer;
using ctltest::ScriptServer;

const std::string kRefusals = bytes({0xFF, 0xFC, 0x18, 0xFF, 0xFE, 0x01});

// Sends back whatever comes, as socat's echo does.
void echo(ScriptPeer& peer) {
    std::size_t echoed = 0;
    while (peer.receiveUntil([&](const std::string& in) { return in.size() > echoed; })) {
        peer.send(peer.received().substr(echoed));
        echoed = peer.received().size();
    }
}

// Asks for two options (one twice) and answers nothing before both are refused.
void negotiate(ScriptPeer& peer) {
    peer.send(bytes({0xFF, 0xFD, 0x18, 0xFF, 0xFB, 0x01, 0xFF, 0xFD, 0x18}));
    if (!peer.receiveUntil([](const std::string& in) {
            return has(in, bytes({0xFF, 0xFC, 0x18})) && has(in, bytes({0xFF, 0xFE, 0x01}));
        })) {
        return;
    }
    peer.receiveUntil([](const std::string& in) { return has(in, kAyt); });
    peer.send("ready\r\n");
    peer.receiveUntil([](const std::string& in) { return has(in, kReadRequest); });
    peer.send(bytes({0xFF, 0xFA, 0x2C, 0x96, 0x5A, 0xFF, 0xF0}));
    peer.receiveToEnd();
}

TEST(CtlPeerTest, AnEchoedFrameIsNoInputReport) {
    ScriptServer server(echo);
    const auto run =
        runCtl({"--verbose", "--timeout", "300ms", server.address(), "write", "0x96", "read"});
    EXPECT_EQ(run.exit, 3);
    EXPECT_TRUE(run.out.empty()) << run.out.front();
    EXPECT_EQ(run.err,
              (std::vector<std::string>{"qm47ctl: not an input report: FF FA 2C 33 96 FF F0",
                                        "qm47ctl: not an input report: FF FA 2C 32 00 FF F0",
                                        "qm47ctl: no input report within 300 ms"}));
}

// A request repeated before our refusal went out gets that one refusal.
TEST(CtlPeerTest, OptionRequestsAreRefusedAndKeptOutOfTheText) {
    ScriptServer server(negotiate);
    const auto run = runCtl({"--timeout", "5s", server.address(), "ayt", "read"});
    EXPECT_EQ(run.exit, 0) << (run.err.empty() ? "" : run.err.front());
    EXPECT_EQ(run.out, (std::vector<std::string>{"ready", "0x5A"}));
    EXPECT_LT(run.took, 4s) << "waited for the negotiation to time out";
    const std::string& received = server.finish();
    EXPECT_EQ(countOf(received, bytes({0xFF, 0xFC, 0x18})), 1u);
    EXPECT_EQ(countOf(received, bytes({0xFF, 0xFE, 0x01})), 1u);
    EXPECT_EQ(received.size(), kRefusals.size() + kAyt.size() + kReadRequest.size());
}

struct EndCase {
    const char* name;
    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
    bool reset;
    int exit;
    const char* err;  // a regex; "" for none
};

class CtlListenEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(CtlListenEndTest, ListenEndsAsTheStreamDid) {
    const EndCase& c = GetParam();
    ScriptServer server([&c](ScriptPeer& peer) {
        peer.send("hello\r\n");
        if (c.reset) {
            peer.receiveUntil([](const std::string&) { return false; }, 200ms);
            peer.reset();
        }
    });
    const auto run = runCtl({server.address(), "listen", "--seconds", "5"});
    EXPECT_EQ(run.exit, c.exit);
    EXPECT_EQ(run.out, std::vector<std::string>{"hello"});
    if (*c.err == '\0') {
        EXPECT_TRUE(run.err.empty()) << run.err.front();
    } else {
        ASSERT_EQ(run.err.size(), 1u);
        EXPECT_TRUE(std::regex_match(run.err.front(), std::regex(c.err))) << run.err.front();
    }
    EXPECT_LT(run.took, 4s);
}

INSTANTIATE_TEST_SUITE_P(Ctl, CtlListenEndTest,
                         ::testing::ValuesIn(std::vector<EndCase>{
                             {"orderly_close_is_success", false, 0, ""},
                             {"reset_is_a_failure", true, 1,
                              "qm47ctl: the controller reset the connection during listen"},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

// Decodes UTF-8; false for anything that is not.
bool codePoints(const std::string& text, std::vector<char32_t>& out) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : -1;
        if (more < 0 || i + static_cast<std::size_t>(more) >= text.size() + (more == 0 ? 1 : 0)) {
            return false;
        }
        char32_t point = more == 0 ? b : more == 1 ? (b & 0x1F) : (b & 0x0F);
        for (int k = 1; k <= more; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (c & 0x3F);
        }
        out.push_back(point);
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

TEST(CtlPeerTest, NoByteThatDrivesATerminalReachesTheOutput) {
    std::string every;
    for (int b = 0; b < 256; ++b) {
        every += static_cast<char>(b);
        if (b == 0xFF) {
            every += static_cast<char>(b);  // IAC IAC: the data byte 0xFF
        }
    }
    ScriptServer server([&every](ScriptPeer& peer) { peer.send(every); });
    const auto run = runCtl({"--no-nvt-filter", server.address(), "listen"});
    ASSERT_EQ(run.exit, 0);
    std::string printed;
    for (const auto& line : run.out) {
        printed += line + "\n";
    }
    std::vector<char32_t> points;
    ASSERT_TRUE(codePoints(printed, points)) << "not UTF-8";
    std::string acting;
    for (const char32_t point : points) {
        if ((point < 0x20 && point != '\n') || (point >= 0x7F && point <= 0x9F)) {
            acting += " " + std::to_string(static_cast<unsigned>(point));
        }
    }
    EXPECT_EQ(acting, "") << "code points a terminal acts on";
    // 256 bytes, of which CR, LF and the CR LF-less line ends make three line ends.
    EXPECT_EQ(run.out.size(), 3u);
}

// Ctrl+C in a terminal signals the whole foreground group: the shell and the qm47ctl it waits for.
struct ShellCase {
    const char* name;
    friend void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.name; }
    const char* script;  // $1 is qm47ctl, $2 the address
    std::vector<std::string> simArgs;
    std::string simLogBeforeSignal;
};

class CtlShellTest : public ctltest::CtlSimTest, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(CtlShellTest, CtrlCStopsTheScript) {
    const ShellCase& c = GetParam();
    startSim(c.simArgs);
    testsupport::ChildProcess shell;
    // setsid, not being a group leader, runs bash in place as the leader of a group of its own.
    ASSERT_TRUE(shell.start("/usr/bin/setsid",
                            {"bash", "-c", c.script, "bash", ctltest::ctlPath(), address()},
                            testsupport::ChildProcess::Input::Closed));
    ASSERT_TRUE(sim.waitForLine(c.simLogBeforeSignal, 10s));
    ASSERT_EQ(::kill(-shell.pid(), SIGINT), 0);
    EXPECT_EQ(shell.waitExit(10s), 128 + SIGINT) << "the script went on after Ctrl+C";
    for (const auto& line : shell.outputLines()) {
        EXPECT_NE(line, "after");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ctl, CtlShellTest,
    ::testing::ValuesIn(std::vector<ShellCase>{
        {"loop_of_reads",
         R"(while :; do "$1" --timeout 60s "$2" read; done; echo after)",
         {"--silent-after", "0"},
         "rx FF FA 2C 32"},
        {"set_e_after_watch", R"(set -e; "$1" "$2" watch; echo after)", {}, "tx FF FA 2C 96"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// Standard output that is closed, full, or whose reader goes away.
struct OutputCase {
    const char* name;
    friend void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }
    const char* script;  // $1 is qm47ctl, $2 the address
    std::vector<std::string> out;
    std::vector<std::string> err;
};

class CtlOutputTest : public ctltest::CtlSimTest,
                      public ::testing::WithParamInterface<OutputCase> {};

TEST_P(CtlOutputTest, SaysWhenItsOutputIsLost) {
    const OutputCase& c = GetParam();
    startSim({"--inputs", "0x3C"});
    testsupport::ChildProcess shell;
    ASSERT_TRUE(shell.start("/bin/bash", {"-c", c.script, "bash", ctltest::ctlPath(), address()},
                            testsupport::ChildProcess::Input::Closed));
    EXPECT_EQ(shell.waitExit(20s), 0);
    EXPECT_EQ(shell.outputLines(), c.out);
    EXPECT_EQ(shell.errorLines(), c.err);
    // However the output went, the controller saw an orderly close.
    EXPECT_TRUE(sim.waitForLine("connection closed", 5s));
    EXPECT_EQ(sim.count("reset"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ctl, CtlOutputTest,
    ::testing::ValuesIn(std::vector<OutputCase>{
        {"closed",
         R"("$1" "$2" read >&-; echo "$?")",
         {"1"},
         {"qm47ctl: cannot write to standard output: it is closed"}},
        {"full",
         R"("$1" "$2" read >/dev/full; echo "$?")",
         {"1"},
         {"qm47ctl: cannot write to standard output: No space left on device"}},
        // As `yes | head` ends: by SIGPIPE, without a word.
        {"reader_gone",
         R"("$1" "$2" watch --interval 10ms | head -2 >/dev/null;
                           echo "${PIPESTATUS[0]}")",
         {"141"},
         {}},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// libtelnet's proxy between qm47ctl and a peer prints every Telnet event it parses, and a
// warning for anything it cannot.
class TelnetProxy {
  public:
    // The port is free when picked, but another program may take it before the proxy does:
    // then the proxy ends at once, and another port is tried.
    bool start(std::uint16_t remotePort) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            proxy_ = std::make_unique<testsupport::ChildProcess>();
            port_ = testsupport::unusedPort();
            if (!proxy_->start("/usr/bin/stdbuf",
                               {"-oL", "telnet-proxy", "127.0.0.1", std::to_string(remotePort),
                                std::to_string(port_)},
                               testsupport::ChildProcess::Input::Closed)) {
                return false;
            }
            if (proxy_->waitForOutputLine(
                    [](std::string_view line) { return line.starts_with("LISTENING"); }, 0, 10s)) {
                return true;
            }
        }
        return false;
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Runs qm47ctl with `options`, the proxy's address, then `commands`. The proxy takes one
    // client and then stops listening; another test probing a port it believes unused may be
    // that client, and qm47ctl is then refused: a new proxy is tried.
    ctltest::CtlRun run(std::uint16_t remotePort, const std::vector<std::string>& options,
                        const std::vector<std::string>& commands) {
        ctltest::CtlRun result;
        for (int attempt = 0; attempt < 3 && start(remotePort); ++attempt) {
            std::vector<std::string> args = options;
            args.push_back(address());
            args.insert(args.end(), commands.begin(), commands.end());
            result = runCtl(args);
            if (result.err.empty() || result.err.front().find("refused") == std::string::npos) {
                break;
            }
        }
        return result;
    }
    // Everything it printed about the connection, once it ended.
    std::string log() {
        proxy_->waitForOutputLine(
            [](std::string_view line) { return line.starts_with("BOTH CONNECTIONS CLOSED"); }, 0,
            10s);
        std::string all;
        for (const auto& line : proxy_->outputLines()) {
            all += line + "\n";
        }
        for (const auto& line : proxy_->errorLines()) {
            all += line + "\n";
        }
        return all;
    }

  private:
    std::unique_ptr<testsupport::ChildProcess> proxy_;
    std::uint16_t port_ = 0;
};

class CtlProxyTest : public ctltest::CtlSimTest {
  protected:
    void SetUp() override {
        if (::access("/usr/bin/telnet-proxy", X_OK) != 0) {
            GTEST_SKIP() << "telnet-proxy (package libtelnet-utils) is not installed";
        }
    }
};

TEST_F(CtlProxyTest, EveryFrameBothWaysParses) {
    startSim({"--inputs", "0x3C"});
    TelnetProxy proxy;
    const auto run = proxy.run(
        sim.port(), {}, {"send", "--hex", "ff fd 18 ff fb 01", "ayt", "write", "0x81", "read"});
    EXPECT_EQ(run.exit, 0) << (run.err.empty() ? "" : run.err.front());
    EXPECT_EQ(run.out, (std::vector<std::string>{"QM47 simulator here", "0x3C"}));
    const std::string log = proxy.log();
    for (const char* event :
         {"CLIENT IAC DO 24", "SERVER IAC WONT 24", "CLIENT IAC WILL 1", "SERVER IAC DONT 1",
          "CLIENT IAC AYT", "CLIENT SUB 44 (unknown) [2 bytes]: 3<0xFFFFFF81>",
          "CLIENT SUB 44 (unknown) [2 bytes]: 2<0x00>",
          "SERVER SUB 44 (unknown) [2 bytes]: <0xFFFFFF96><"}) {
        EXPECT_TRUE(has(log, event)) << "no " << event << " in\n" << log;
    }
    EXPECT_FALSE(has(log, "WARNING") || has(log, "ERROR")) << log;
}

TEST_F(CtlProxyTest, QmctlRefusesWhatAServerAsksForThroughTheProxy) {
    ScriptServer server(negotiate);
    TelnetProxy proxy;
    const auto run = proxy.run(static_cast<std::uint16_t>(std::stoi(
                                   server.address().substr(server.address().rfind(':') + 1))),
                               {"--timeout", "5s"}, {"ayt", "read"});
    EXPECT_EQ(run.exit, 0) << (run.err.empty() ? "" : run.err.front());
    EXPECT_EQ(run.out, (std::vector<std::string>{"ready", "0x5A"}));
    const std::string log = proxy.log();
    for (const char* event :
         {"SERVER IAC DO 24", "SERVER IAC WILL 1", "CLIENT IAC WONT 24", "CLIENT IAC DONT 1"}) {
        EXPECT_TRUE(has(log, event)) << "no " << event << " in\n" << log;
    }
    // Each DO asks again: a refusal for each, unless the second came before the first went out.
    EXPECT_GE(countOf(log, "CLIENT IAC WONT 24"), 1u) << log;
    EXPECT_LE(countOf(log, "CLIENT IAC WONT 24"), countOf(log, "SERVER IAC DO 24")) << log;
    EXPECT_FALSE(has(log, "WARNING") || has(log, "ERROR")) << log;
}

}  // namespace
