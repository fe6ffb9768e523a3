/*
 * Tests SignalPipe, which installs a handler for a set of signals that writes each delivery into a
 * pipe whose read end is fd(). take() empties the pipe and returns a signal read from it, or 0
 * when it is empty. received() keeps the first signal seen. Only one SignalPipe may exist at a
 * time, and the earlier actions come back on restore() or on destruction. The parameterized test
 * delivers a signal inside a ppoll wait, during ordinary code, and with the pipe already full, and
 * checks that errno survives the handler.
 */
#include "toolkit/posix/signal_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ostream>
#include <stdexcept>

namespace {

// The zero timeout makes it report readability without waiting.
bool readable(int fd) {
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1;
}

enum class Moment {
    PollWait,  // a wait on the pipe is under way: it must end and the pipe be readable
    OwnWork,   // the program's own code runs, its errno set
    PipeFull,  // as OwnWork, with the pipe full, so the handler's write fails
};

struct SignalCase {
    const char* name;
    friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
    int signal;
    Moment moment;
};

class SignalPipeDelivery : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalPipeDelivery, ReachesThePipeAndKeepsErrno) {
    const SignalCase& c = GetParam();
    // Kept so the action left after the pipe is gone can be compared against it.
    struct sigaction before {};
    ::sigaction(c.signal, nullptr, &before);
    {
        posix::SignalPipe pipe({SIGINT, SIGTERM, SIGHUP, SIGUSR1});
        if (c.moment == Moment::PollWait) {
            // Blocked and raised, then unblocked only by ppoll itself: the signal lands inside
            // the wait, which then ends at once instead of running to its bound.
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, c.signal);
            sigset_t saved;
            ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &only, &saved), 0);
            // The signal is blocked, so the raise leaves it pending instead of running the handler
            // here.
            ASSERT_EQ(std::raise(c.signal), 0);
            pollfd watched{pipe.fd(), POLLIN, 0};
            const timespec bound{60, 0};
            // An empty mask unblocks every signal for the length of the wait only.
            sigset_t during;
            sigemptyset(&during);
            const int ready = ::ppoll(&watched, 1, &bound, &during);
            // Copied at once, before the mask call and the assertions can change errno.
            const int waitErrno = errno;
            ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &saved, nullptr), 0);
            // Either the wait saw the pipe readable or the handler interrupted it; both end long
            // before the 60-second bound.
            EXPECT_TRUE(ready == 1 || (ready < 0 && waitErrno == EINTR)) << ready;
        } else {
            if (c.moment == Moment::PipeFull) {
                // Shrinks the pipe to 4096 bytes so the raises below can fill it.
                ASSERT_GT(::fcntl(pipe.fd(), F_SETPIPE_SZ, 4096), 0);
                for (int i = 0; i < 4096; ++i) {
                    std::raise(c.signal);
                }
            }
            // A value the handler has no reason to set, so a change shows the handler overwrote
            // errno.
            errno = EDOM;
            ASSERT_EQ(std::raise(c.signal), 0);
            EXPECT_EQ(errno, EDOM) << "the handler left errno as it found it";
        }
        EXPECT_TRUE(readable(pipe.fd()));
        EXPECT_EQ(pipe.take(), c.signal);
        EXPECT_FALSE(readable(pipe.fd())) << "take() empties the pipe";
        // take() on an empty pipe returns 0.
        EXPECT_EQ(pipe.take(), 0);
        // received() still returns the signal after take() has emptied the pipe.
        EXPECT_EQ(pipe.received(), c.signal);
    }
    struct sigaction after {};
    ::sigaction(c.signal, nullptr, &after);
    // Destroying the pipe puts back the action that was there before.
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "the previous action is back";
}

INSTANTIATE_TEST_SUITE_P(Rows, SignalPipeDelivery,
                         testing::Values(SignalCase{"TermDuringPoll", SIGTERM, Moment::PollWait},
                                         SignalCase{"IntDuringPoll", SIGINT, Moment::PollWait},
                                         SignalCase{"HupDuringWork", SIGHUP, Moment::OwnWork},
                                         SignalCase{"TermDuringWork", SIGTERM, Moment::OwnWork},
                                         SignalCase{"Usr1PipeFull", SIGUSR1, Moment::PipeFull}),
                         [](const auto& info) { return info.param.name; });

TEST(SignalPipe, FirstOfSeveralIsTheAnswerAndStays) {
    posix::SignalPipe pipe({SIGTERM, SIGHUP});
    std::raise(SIGHUP);
    std::raise(SIGTERM);
    // Both raises wrote to the pipe; take() returns the first and empties the pipe of the second
    // along with it.
    EXPECT_EQ(pipe.take(), SIGHUP);
    std::raise(SIGTERM);
    EXPECT_EQ(pipe.take(), SIGTERM);
    // received() stays with the first signal ever caught, not the latest one taken.
    EXPECT_EQ(pipe.received(), SIGHUP);
}

TEST(SignalPipe, OneAtATimeAndRestoreBeforeTheEnd) {
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    posix::SignalPipe pipe({SIGTERM});
    // A second live SignalPipe is refused with logic_error.
    EXPECT_THROW(posix::SignalPipe({SIGINT}), std::logic_error);
    pipe.restore();
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, before.sa_handler);
}

}  // namespace
