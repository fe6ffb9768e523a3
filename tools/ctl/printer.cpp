/*
 * Writes command output straight to a descriptor, bounded by a stop signal and a deadline, or
 * collects it in memory and splits it into lines. FilePrinter::write loops over poll and then
 * write until every byte is out, checking the stop pipe and the deadline on each round. Any
 * failure records its errno and a message through failed() and returns false, and Printer::error
 * and errorNumber then report it.
 */
#include "ctl/printer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

namespace ctl {

// Always returns false, so each failing path can end with `return failed(...)`.
bool FilePrinter::failed(int err, std::string words) {
    errorNumber_ = err;
    error_ = "cannot write to standard output: " + std::move(words);
    return false;
}

bool FilePrinter::write(std::string_view bytes) {
    if (quiet_ || bytes.empty()) {
        return true;
    }
    if (closedAtStart_) {
        return failed(EBADF, "it is closed");
    }
    while (!bytes.empty()) {
        if (stop_ != nullptr) {
            // Checked on every round before waiting, so a signal that has already come ends the
            // write instead of starting another poll.
            stop_->take();
            if (stop_->received() != 0) {
                return failed(EINTR, "stopped by a signal");
            }
        }
        // Ready first, then at most what a pipe takes at once without blocking: a reader that
        // stops reading leaves us in poll(), where a signal and the deadline still reach us.
        std::array<pollfd, 2> fds{
            {{fd_, POLLOUT, 0}, {stop_ != nullptr ? stop_->fd() : -1, POLLIN, 0}}};
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline_) {
            return failed(ETIMEDOUT, "the reader took nothing until the deadline");
        }
        // Rounded up, so 0.4 ms left polls for 1 ms rather than 0 and a spin; capped at 60 s so
        // the value fits in an int, and the loop then polls again.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now).count();
        const int ready = ::poll(fds.data(), fds.size(),
                                 deadline_ == std::chrono::steady_clock::time_point::max()
                                     ? -1
                                     : static_cast<int>(std::min<long long>(left, 60'000)));
        if (ready < 0 && errno != EINTR) {
            return failed(errno, std::strerror(errno));
        }
        // A timeout, an interrupted poll or a wake caused only by the stop pipe goes round again,
        // where the signal and deadline checks decide what happens.
        if (ready <= 0 || (fds[0].revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) == 0) {
            continue;
        }
        const ssize_t n = ::write(fd_, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return failed(errno, std::strerror(errno));
        }
        // A short write leaves the rest in `bytes` for the next round.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::vector<std::string> CollectingPrinter::lines() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final '\n' adds no empty last line: "a\nb\n" and "a\nb" both give {"a","b"}, while
    // "a\n\nb" keeps the empty middle line.
    while (start < text_.size()) {
        const auto end = text_.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text_.substr(start));
            break;
        }
        lines.push_back(text_.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace ctl
