// Every wait of qm47ctl is bounded: a name lookup that hangs, standard input or a FIFO that
// never ends, a standard output nobody reads. --timeout and --deadline end them with exit 3,
// and a stop signal ends them by that signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>

#include "ctl_fixture.h"
#include "script_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using ctltest::runCtl;
using ctltest::ScriptPeer;
using ctltest::ScriptServer;
using testsupport::ChildProcess;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Until `condition` holds, at most five seconds.
bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) {
            return true;
        }
        ::poll(nullptr, 0, 10);
    }
    return false;
}

// qm47ctl's children run with the resolver that never answers. A sanitizer's runtime would
// insist on coming first in the preload list: this one replaces a single libc call.
class HangingResolver {
  public:
    HangingResolver()
        : asan_("ASAN_OPTIONS", asanOptions().c_str()),
          preload_("LD_PRELOAD", QM47_HANGING_RESOLVER) {}

  private:
    static std::string asanOptions() {
        const char* old = std::getenv("ASAN_OPTIONS");
        return std::string(old != nullptr ? old : "") + ":verify_asan_link_order=0";
    }
    ScopedEnv asan_;
    ScopedEnv preload_;
};

TEST(CtlBoundsTest, AHangingLookupEndsAtTheTimeoutOrTheDeadline) {
    HangingResolver resolver;
    struct Row {
        std::vector<std::string> args;
        std::string err;  // a regular expression
    };
    // Under --deadline the lookup gets what is left of it, a millisecond or two less on a
    // slow start.
    const Row rows[] = {
        {{"--timeout", "300ms", "hangs.invalid:5000", "read"},
         "qm47ctl: hangs\\.invalid:5000: cannot resolve hangs\\.invalid: no answer within 300 ms"},
        {{"--deadline", "300ms", "hangs.invalid:5000", "read"},
         "qm47ctl: hangs\\.invalid:5000: cannot resolve hangs\\.invalid: no answer within "
         "(2[0-9][0-9]|300) ms"},
    };
    for (const Row& row : rows) {
        const auto run = runCtl(row.args, 10s);
        EXPECT_EQ(run.exit, 3);
        ASSERT_EQ(run.err.size(), 1U);
        EXPECT_TRUE(std::regex_match(run.err[0], std::regex(row.err))) << run.err[0];
        // A lookup left to itself would hang for good; the slack is for a loaded, sanitized run.
        EXPECT_LT(run.took, 5s);
    }
}

TEST(CtlBoundsTest, AStopSignalEndsAHangingLookup) {
    HangingResolver resolver;
    ChildProcess ctl;
    ASSERT_TRUE(
        ctl.start(ctltest::ctlPath(),
                  {"--verbose", "--retry", "1", "--timeout", "60s", "hangs.invalid:5000", "read"},
                  ChildProcess::Input::Closed));
    // Named just before the lookup starts.
    ASSERT_TRUE(waitFor([&ctl] { return !ctl.errorLines().empty(); }));
    ASSERT_EQ(::kill(ctl.pid(), SIGTERM), 0);
    EXPECT_EQ(ctl.waitExit(5s), 128 + SIGTERM);
}

TEST(CtlBoundsTest, ANumericAddressNeverMeetsTheResolver) {
    HangingResolver resolver;
    ScriptServer server([](ScriptPeer& peer) { peer.receiveToEnd(); });
    const auto run = runCtl({"--timeout", "2s", server.address(), "write", "1"}, 10s);
    EXPECT_EQ(run.exit, 0) << (run.err.empty() ? "" : run.err.front());
}

// Standard input and a FIFO that never end: the deadline ends the read, nothing is sent.
TEST(CtlBoundsTest, TheDeadlineBoundsReadingWhatIsToBeSent) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ScriptServer server([](ScriptPeer& peer) { peer.receiveToEnd(2s); });
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    const Row rows[] = {
        {"standard input",
         {"--deadline", "300ms", server.address(), "send", "-"},
         "qm47ctl: the command line ran past its deadline while reading standard input"},
        {"a FIFO without a writer",
         {"--deadline", "300ms", server.address(), "send", "--file", fifo},
         "qm47ctl: the command line ran past its deadline while reading '" + fifo + "'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChildProcess ctl;
        ASSERT_TRUE(ctl.start(ctltest::ctlPath(), row.args, ChildProcess::Input::Pipe));
        EXPECT_EQ(ctl.waitExit(5s), 3);
        EXPECT_EQ(ctl.errorLines(), std::vector<std::string>{row.err});
    }
}

TEST(CtlBoundsTest, ACaptureFifoWithoutAReaderIsRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto run = runCtl({"--capture", fifo, "127.0.0.1:9", "write", "1"}, 5s);
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(run.err, std::vector<std::string>{"qm47ctl: --capture: cannot open '" + fifo +
                                                "': a FIFO that nobody reads"});
    // A device, or a FIFO someone reads, would take the lines where no reader of a file looks.
    const auto device = runCtl({"--capture", "/dev/null", "127.0.0.1:9", "write", "1"}, 5s);
    EXPECT_EQ(device.exit, 2);
    EXPECT_EQ(device.err, std::vector<std::string>{
                              "qm47ctl: --capture: cannot open '/dev/null': not a regular file"});
}

// run reads its files before the first test: under --deadline a FIFO nobody writes, as a check
// file or a controllers file, ends the run at the deadline, not in time (3), and sends nothing.
TEST(CtlBoundsTest, RunsFilesAreReadUnderTheDeadline) {
    TempDir dir;
    const std::string fifo = dir.file("checks");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--deadline", "500ms", "run", fifo, "--target", "127.0.0.1:9"},
             {"--deadline", "500ms", "run", "-", "--targets", fifo}}) {
        const auto started = std::chrono::steady_clock::now();
        const auto run = runCtl(args, 5s);
        EXPECT_EQ(run.exit, 3);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
        ASSERT_EQ(run.err.size(), 1U);
        EXPECT_NE(run.err[0].find(fifo), std::string::npos) << run.err[0];
        EXPECT_NE(run.err[0].find("the deadline passed before its end"), std::string::npos)
            << run.err[0];
    }
}

TEST(CtlBoundsTest, HelpThatCannotBeWrittenFails) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const auto run = ctltest::runProgram(
            "/bin/sh",
            {"-c", "exec \"$0\" " + std::string(option) + " > /dev/full", ctltest::ctlPath()});
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(run.err,
                  std::vector<std::string>{
                      "qm47ctl: cannot write to standard output: No space left on device"});
    }
}

// A standard output nobody reads holds a write; a stop signal still ends the run by itself,
// after the orderly close.
TEST(CtlBoundsTest, AStopSignalWinsOverABlockedStandardOutput) {
    TempDir dir;
    const std::string fifo = dir.file("out");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open for reading and never read: the pipe fills and stays full.
    const int holder = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ScriptServer server([](ScriptPeer& peer) {
            const std::string text = std::string(1000, 't') + "\r\n";
            while (peer.send(text) && !peer.clientEnded()) {
            }
            peer.receiveToEnd();
        });
        ChildProcess ctl;
        ASSERT_TRUE(ctl.start("/bin/sh",
                              {"-c", "exec \"$0\" \"$1\" listen > \"$2\"", ctltest::ctlPath(),
                               server.address(), fifo},
                              ChildProcess::Input::Closed));
        ASSERT_TRUE(waitFor([holder] {
            int held = 0;
            return ::ioctl(holder, FIONREAD, &held) == 0 && held > 60'000;
        })) << "the pipe never filled";
        ASSERT_EQ(::kill(ctl.pid(), signal), 0);
        EXPECT_EQ(ctl.waitExit(5s), 128 + signal);
        EXPECT_TRUE(ctl.errorLines().empty()) << ctl.errorLines().front();
        server.finish();
        // Empty the pipe for the next row.
        const int drain = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char buffer[65536];
        while (::read(drain, buffer, sizeof buffer) > 0) {
        }
        ::close(drain);
    }
    ::close(holder);
}

}  // namespace
