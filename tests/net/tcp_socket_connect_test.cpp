// Connection attempts of the real socket: outcomes, endpoint texts, the time-out, and that
// nothing leaks over many attempts.
#include <dirent.h>

#include <memory>

#include "tests/net/socket_fixture.h"
#include "toolkit/error.h"

namespace testsupport {
namespace {

using namespace std::chrono_literals;
using tk::net::wsClosed;
using tk::net::wsConnected;
using tk::net::wsConnecting;

using TcpSocketConnect = SocketFixture;

// A session with bytes still unread by the peer. The program's own close must make the listener
// see a reset, report nothing beyond "connected", and leave no descriptor or timer behind.
TEST_F(TcpSocketConnect, ConnectsOnceAndItsOwnCloseResetsWithoutNotification) {
    connectToListener();
    EXPECT_EQ(listener.accepted(), 1);
    // 18 is the length of the text, so the whole text went out in one call.
    ASSERT_EQ(send("unread by the peer"), 18);

    socket.close();
    EXPECT_EQ(socket.state(), wsClosed);
    EXPECT_EQ(socket.descriptorForTests(), -1);
    ASSERT_TRUE(run([&] { return !listener.clientConnected(); }));
    EXPECT_EQ(listener.clientEnd(), TestListener::ClientEnd::reset);

    socket.close();  // closing a closed socket does nothing
    loop.processPending();
    EXPECT_EQ(events, std::vector<std::string>{"connected"});
    EXPECT_EQ(loop.watchedFds(), 1u);  // the listener's own: the socket watches nothing
    EXPECT_EQ(loop.runningTimers(), 0u);
}

TEST_F(TcpSocketConnect, RefusedAttemptReportsOnlyTheErrorAndEndsClosed) {
    // unusedPort gives a port with nothing listening, so the attempt is refused.
    open("127.0.0.1", std::to_string(unusedPort()));
    ASSERT_TRUE(run([&] { return !events.empty(); }));
    // The failure arrives through the loop: the test waits for it and then drains what is left, so
    // a late second event would show up.
    loop.processPending();
    EXPECT_EQ(events, std::vector<std::string>{"error 10061"});
    EXPECT_EQ(socket.state(), wsClosed);
    // stateInError holds the state seen inside the error handler, which is already closed for a
    // refused attempt.
    EXPECT_EQ(stateInError, std::vector{wsClosed});
    EXPECT_EQ(socket.descriptorForTests(), -1);
    EXPECT_EQ(loop.runningTimers(), 0u);
}

// StalledPort keeps the attempt pending, and the time-out runs on the loop's own clock, so advance
// moves time exactly.
TEST_F(TcpSocketConnect, AttemptThatGetsNoAnswerTimesOutOnTheLoopClock) {
    StalledPort stalled;
    open("127.0.0.1", std::to_string(stalled.port()));
    loop.processPending();
    EXPECT_EQ(socket.state(), wsConnecting);

    // One millisecond short of kConnectTimeout: still connecting, no event.
    loop.advance(tk::net::TcpSocket::kConnectTimeout - 1ms);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(socket.state(), wsConnecting);

    // At exactly kConnectTimeout the timer fires once, with one error, a closed socket and no
    // running timer.
    loop.advance(1ms);
    EXPECT_EQ(events, std::vector<std::string>{"error 10060"});
    EXPECT_EQ(socket.state(), wsClosed);
    EXPECT_EQ(loop.runningTimers(), 0u);
    // A further 60 seconds brings no second event, so the time-out does not repeat.
    loop.advance(60s);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(TcpSocketConnect, CloseAbandonsAPendingAttemptSilently) {
    StalledPort stalled;
    open("127.0.0.1", std::to_string(stalled.port()));
    // Closing during the attempt discards it: no event, even after the time-out would have passed.
    socket.close();
    EXPECT_EQ(socket.state(), wsClosed);
    loop.advance(60s);
    EXPECT_TRUE(events.empty());
}

TEST_F(TcpSocketConnect, SendWhileTheAttemptIsPendingIsRefusedAndTheAttemptGoesOn) {
    open("127.0.0.1", std::to_string(listener.port()));
    // Refused with -1, and the error is raised inside the send call itself, while the attempt goes
    // on and later connects.
    EXPECT_EQ(send("early"), -1);
    EXPECT_EQ(events, std::vector<std::string>{"error 10057"});
    EXPECT_EQ(errorInsideSend, std::vector{true});

    ASSERT_TRUE(run([&] { return count("connected") == 1; }));
    ASSERT_EQ(send("late"), 4);
    ASSERT_TRUE(run([&] { return listener.received().size() == 4; }));
    EXPECT_EQ(listener.received(), "late");
}

struct EndpointRow {
    const char* name;
    const char* addr;
    const char* port;  // nullptr: the listener's port
    int error;         // 0: reaches the listener
};

void PrintTo(const EndpointRow& row, std::ostream* os) {
    *os << row.name;
}

std::string endpointName(const ::testing::TestParamInfo<EndpointRow>& info) {
    return info.param.name;
}

class TcpSocketEndpointText : public SocketFixture,
                              public ::testing::WithParamInterface<EndpointRow> {};

// Fields are decimal (leading zeros too, never octal) or '$' hex, 0..255, four of them; no
// name is ever looked up. The port is an integer 1..65535 read the same way.
const EndpointRow kEndpointRows[] = {
    {"Plain", "127.0.0.1", nullptr, 0},
    {"LeadingZerosStayDecimal", "0127.000.0.01", nullptr, 0},
    {"DollarHex", "$7F.0.0.$1", nullptr, 0},
    {"SignedAndBlankFields", "+127. 0.-0.1", nullptr, 0},
    {"BlanksAroundTheWholeText", "  127.0.0.1 ", nullptr, 0},
    {"Empty", "", nullptr, 11001},
    {"ThreeFields", "127.0.0", nullptr, 11001},
    {"FiveFields", "127.0.0.1.5", nullptr, 11001},
    {"EmptyField", "127..0.1", nullptr, 11001},
    {"FieldAbove255", "127.0.0.256", nullptr, 11001},
    {"NegativeField", "127.0.-1.1", nullptr, 11001},
    {"HexAbove255", "$100.0.0.1", nullptr, 11001},
    {"TextAfterDigits", "127.0.0.1x", nullptr, 11001},
    {"BlankBeforeDot", "127 .0.0.1", nullptr, 11001},
    {"HostName", "localhost", nullptr, 11001},
    {"PortZero", "127.0.0.1", "0", 10049},
    {"PortAbove65535", "127.0.0.1", "65536", 10049},
    {"PortEmpty", "127.0.0.1", "", 10049},
    {"PortNegative", "127.0.0.1", "-80", 10049},
    {"PortServiceName", "127.0.0.1", "telnet", 10049},
    {"PortTextAfterDigits", "127.0.0.1", "80x", 10049},
    {"BadAddressWinsOverBadPort", "controller", "0", 11001},
};

TEST_P(TcpSocketEndpointText, IsReadAsDocumented) {
    const EndpointRow& row = GetParam();
    // nullptr picks the listener's real port, so the address rows test the address alone.
    const std::string port = row.port != nullptr ? row.port : std::to_string(listener.port());
    open(row.addr, port);
    if (row.error == 0) {
        ASSERT_TRUE(run([&] { return count("connected") == 1; }))
            << ::testing::PrintToString(events);
        EXPECT_TRUE(run([&] { return listener.accepted() == 1; }));
        return;
    }
    // A rejected endpoint is reported through the loop: exactly one error event with the row's
    // code, lastError equal to it, a closed socket, and nothing reaching the listener. The last
    // row shows the address is judged before the port.
    loop.processPending();
    EXPECT_EQ(events, std::vector<std::string>{"error " + std::to_string(row.error)});
    EXPECT_EQ(socket.lastError(), row.error);
    EXPECT_EQ(socket.state(), wsClosed);
    EXPECT_EQ(listener.accepted(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, TcpSocketEndpointText, ::testing::ValuesIn(kEndpointRows),
                         endpointName);

// A protocol other than tcp throws from connect and leaves the socket closed. "Tcp" is accepted,
// so the protocol name is compared without regard to case. A second connect during a pending
// attempt throws, and the attempt still connects.
TEST_F(TcpSocketConnect, CallerFaultsThrowAndLeaveTheSocketAsItWas) {
    socket.setAddr("127.0.0.1");
    socket.setPort(std::to_string(listener.port()));
    socket.setProto("udp");
    EXPECT_THROW(socket.connect(), tk::Error);
    EXPECT_EQ(socket.state(), wsClosed);

    socket.setProto("Tcp");
    socket.connect();
    EXPECT_THROW(socket.connect(), tk::Error);
    ASSERT_TRUE(run([&] { return count("connected") == 1; }));
    EXPECT_EQ(events, std::vector<std::string>{"connected"});
}

// Each block makes the socket post a call, then destroys the socket before that call runs. raised
// stays 0 only if no posted call reaches a handler of a destroyed socket.
TEST(TcpSocketLifetime, PostedCallsNeverTouchADestroyedSocket) {
    TestLoop loop;
    TestListener listener(loop);
    int raised = 0;
    auto make = [&] {
        auto socket = std::make_unique<tk::net::TcpSocket>(loop);
        socket->OnError = [&](tk::TObject*) { ++raised; };
        socket->OnSessionClosed = [&](tk::TObject*, std::uint16_t) { ++raised; };
        socket->setPort(std::to_string(listener.port()));
        return socket;
    };
    {
        SCOPED_TRACE("the failure of a bad address is posted");
        auto socket = make();
        // "controller" is no valid address, so the failure is posted, and the reset removes the
        // socket before processPending delivers it.
        socket->setAddr("controller");
        socket->connect();
        socket.reset();
        loop.processPending();
    }
    std::unique_ptr<tk::net::TcpSocket> socket;
    {
        SCOPED_TRACE("the repeat of an offer is posted");
        socket = make();
        socket->setAddr("127.0.0.1");
        // The handler reads nothing, so the socket offers the data again through a posted call.
        // The reset is posted first and therefore runs before that repeat.
        socket->OnDataAvailable = [&](tk::TObject*, std::uint16_t) {
            loop.post([&] { socket.reset(); });  // runs before the socket's own repeat
        };
        socket->connect();
        ASSERT_TRUE(loop.runUntil([&] { return listener.clientConnected(); }, 5s));
        listener.send("x");
        ASSERT_TRUE(loop.runUntil([&] { return socket == nullptr; }, 5s));
        loop.processPending();
    }
    {
        SCOPED_TRACE("the end after a reset is posted");
        socket = make();
        socket->setAddr("127.0.0.1");
        // This handler replaces the counting one and only posts the reset, so the closed report
        // that follows the reset must not reach the destroyed socket.
        socket->OnError = [&](tk::TObject*) { loop.post([&] { socket.reset(); }); };
        socket->connect();
        // Two because the listener already accepted the connection of the previous block.
        ASSERT_TRUE(loop.runUntil([&] { return listener.accepted() == 2; }, 5s));
        listener.resetClient();
        ASSERT_TRUE(loop.runUntil([&] { return socket == nullptr; }, 5s));
        loop.processPending();
    }
    EXPECT_EQ(raised, 0);
    // Only the listener's own descriptor is still watched, and no timer runs.
    EXPECT_EQ(loop.watchedFds(), 1u);
    EXPECT_EQ(loop.runningTimers(), 0u);
}

// Counts the entries in /proc/self/fd, including . and .. and the directory stream's own
// descriptor, so only differences between two calls mean anything. Returns 0 when the folder
// cannot be opened.
int openFds() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) {
            ++count;
        }
        ::closedir(dir);
    }
    return count;
}

// 200 cycles rotate through three outcomes: cycles 0, 3, …, 198 give 67 sessions, cycles 1, 4, …,
// 199 give 67 refusals, and the other 66 are abandoned attempts.
TEST_F(TcpSocketConnect, ManyAttemptsLeaveNoDescriptorBehind) {
    // One refused port is chosen once and reused for every refusal.
    const std::string refused = std::to_string(unusedPort());
    const int before = openFds();
    int sessions = 0;
    for (int cycle = 0; cycle < 200; ++cycle) {
        SCOPED_TRACE(cycle);
        switch (cycle % 3) {
            case 0:  // a session, ended by our close
                open("127.0.0.1", std::to_string(listener.port()));
                ASSERT_TRUE(run([&] { return count("connected") == sessions + 1; }));
                ++sessions;
                socket.close();
                break;
            case 1:  // refused
                open("127.0.0.1", refused);
                ASSERT_TRUE(run([&] { return socket.state() == wsClosed; }));
                break;
            default:  // abandoned at once
                open("127.0.0.1", std::to_string(listener.port()));
                socket.close();
                break;
        }
    }
    EXPECT_EQ(count("connected"), sessions);
    // Every session ends by the program's own close, which reports no closed event.
    EXPECT_EQ(count("closed"), 0);
    EXPECT_EQ(count("error 10061"), 67);
    // The listener lets go of the last client once it sees the reset.
    EXPECT_TRUE(run([&] { return openFds() == before; }))
        << openFds() << " open, " << before << " before";
}

}  // namespace
}  // namespace testsupport
