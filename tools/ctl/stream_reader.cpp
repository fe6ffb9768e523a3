/*
 * Reads a whole file, FIFO or standard input into a StreamText. The source fd, and the stop pipe's
 * fd when there is one, are polled on each pass, so a slow writer or a missing one cannot hold the
 * call past its deadline or a stop signal. Each exit from the loop sets one outcome: the text at
 * end of file, an error, late, or the signal.
 */
#include "ctl/stream_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace ctl {

StreamText readStream(const std::string& path, posix::SignalPipe* stop,
                      std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    StreamText result;
    // An empty path means standard input. It is neither opened nor closed here, and its blocking
    // mode is left as it is.
    const bool standardInput = path.empty();
    // Non-blocking: a FIFO opens at once, writer or not, and is then read as it fills.
    const int fd = standardInput
                       ? STDIN_FILENO
                       : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.error = std::strerror(errno);
        return result;
    }
    std::string text;
    std::array<char, 65536> buffer;
    for (;;) {
        std::array<pollfd, 2> fds{
            {{fd, POLLIN, 0}, {stop != nullptr ? stop->fd() : -1, POLLIN, 0}}};
        int wait = -1;
        if (deadline != Clock::time_point::max()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Each poll waits at most 60 s, and the deadline is checked again every time poll
            // returns. With no deadline, wait stays -1 and poll blocks until there is data or a
            // signal.
            wait = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }
        const int ready = ::poll(fds.data(), fds.size(), wait);
        if (stop != nullptr) {
            stop->take();
            if (stop->received() != 0) {
                result.signal = stop->received();
                break;
            }
        }
        if (ready < 0 && errno != EINTR) {
            result.error = std::strerror(errno);
            break;
        }
        // This covers a timeout, EINTR, or only the stop fd being ready. With the default deadline
        // of time_point::max(), now() never reaches it, so the loop just polls again.
        if (ready <= 0 || fds[0].revents == 0) {
            if (Clock::now() >= deadline) {
                result.late = true;
                break;
            }
            continue;
        }
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A non-blocking read that finds nothing after all goes back to poll instead of failing.
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got < 0) {
            result.error = std::strerror(errno);  // a folder: "Is a directory"
            break;
        }
        // Only a read of zero bytes, which is end of file, sets text. Every other exit leaves it
        // nullopt.
        if (got == 0) {
            result.text = std::move(text);
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    if (!standardInput) {
        ::close(fd);
    }
    return result;
}

}  // namespace ctl
