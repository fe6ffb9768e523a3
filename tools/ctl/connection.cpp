#include "ctl/connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace ctl {

namespace {

// The window takes at most this much per data-available event; the decoder's chunks match it.
constexpr std::size_t kChunkSize = 255;
// Chunks taken in one round before the stop signal and the clock are looked at again.
constexpr int kChunksPerRound = 64;
// The most received text kept for one answer: a controller that floods cannot eat the memory.
constexpr std::size_t kCollectedTextLimit = std::size_t{64} * 1024;

// strerror's words, starting in lower case to follow "ADDRESS:PORT: ".
std::string errorWords(int err) {
    std::string words = std::strerror(err);
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') {
        words[0] = static_cast<char>(words[0] - 'A' + 'a');
    }
    return words;
}

int msUntil(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left, 0, 60'000));
}

}  // namespace

Connection::Opening Connection::open(const Endpoint& endpoint, std::chrono::milliseconds bound,
                                     posix::SignalPipe& stop) {
    Opening opening;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        opening.error = errorWords(errno);
        return opening;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(endpoint.address);
    peer.sin_port = htons(endpoint.port);
    int err = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        err = errno;
    }
    const auto deadline = Clock::now() + bound;
    while (err == EINPROGRESS || err == EINTR) {
        std::array<pollfd, 2> fds{{{fd, POLLOUT, 0}, {stop.fd(), POLLIN, 0}}};
        const int ready = ::poll(fds.data(), stop.fd() >= 0 ? 2 : 1, msUntil(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (stop.take() != 0) {
            opening.signal = stop.received();
            ::close(fd);
            return opening;
        }
        if (ready == 0 && Clock::now() >= deadline) {
            opening.error = "no connection within " + std::to_string(bound.count()) + " ms";
            ::close(fd);
            return opening;
        }
        if ((fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            socklen_t size = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size);
        }
    }
    if (err != 0) {
        opening.error = errorWords(err);
        ::close(fd);
        return opening;
    }
    opening.fd = fd;
    return opening;
}

Connection::Connection(int fd, posix::SignalPipe& stop, bool filterNop)
    : fd_(fd), stop_(stop), filterNop_(filterNop) {}

Connection::~Connection() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void Connection::queue(std::string_view bytes) {
    if (pending() == 0) {
        lastWrite_ = Clock::now();  // a wait for these bytes starts now
    }
    out_.append(bytes);
}

std::string Connection::endText() const {
    return reset_ ? "the controller reset the connection" : "the controller closed the connection";
}

void Connection::collectText(bool on) {
    collectText_ = on;
    text_.clear();
}

void Connection::onChunk(ChunkHandler handler, bool wantHex) {
    onChunk_ = std::move(handler);
    wantHex_ = wantHex;
}

Connection::Wake Connection::pumpOnce(Clock::time_point wake, bool watchStop) {
    if (watchStop && (stopped_ || stop_.take() != 0)) {
        stopped_ = true;
        return Wake::Stopped;
    }
    if (ended()) {
        return Wake::Ended;
    }
    std::array<pollfd, 2> fds{{{fd_, POLLIN, 0}, {stop_.fd(), POLLIN, 0}}};
    if (pending() > 0) {
        fds[0].events |= POLLOUT;
    }
    const nfds_t watched = watchStop && stop_.fd() >= 0 ? 2 : 1;
    const int ready = ::poll(fds.data(), watched, msUntil(wake));
    if (ready < 0) {
        return Wake::Ok;  // EINTR: the stop signal, if it was one, shows up next round
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        readChunks();
    }
    if (!ended() && pending() > 0 && (fds[0].revents & (POLLOUT | POLLERR)) != 0) {
        writeQueued();
    }
    if (watchStop && stop_.take() != 0) {
        stopped_ = true;
        return Wake::Stopped;
    }
    return ended() ? Wake::Ended : Wake::Ok;
}

void Connection::readChunks() {
    std::array<char, kChunkSize> buffer;
    for (int round = 0; round < kChunksPerRound; ++round) {
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && !peerClosed_) {
                reset_ = true;
            }
            return;
        }
        if (n == 0) {
            peerClosed_ = true;
            return;
        }
        DecodedChunk chunk;
        protocol::ChunkLines lines;
        protocol::decodeChunk(std::string_view(buffer.data(), std::size_t(n)), decoderState_,
                              filterNop_, onChunk_ && wantHex_, lines,
                              [&chunk](std::uint8_t mask) { chunk.reports.push_back(mask); });
        chunk.text = std::move(lines.text);
        chunk.hex = std::move(lines.hex);
        const auto now = std::chrono::system_clock::now();
        for (const std::uint8_t mask : chunk.reports) {
            reports_.push_back({mask, now});
        }
        if (collectText_ && !chunk.text.empty()) {
            const std::size_t room =
                kCollectedTextLimit - std::min(text_.size(), kCollectedTextLimit);
            text_.append(chunk.text, 0, std::min(room, chunk.text.size()));
            lastText_ = Clock::now();
        }
        if (onChunk_) {
            onChunk_(chunk);
        }
    }
}

void Connection::writeQueued() {
    while (pending() > 0) {
        const ssize_t n = ::send(fd_, out_.data() + outHead_, pending(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                reset_ = !peerClosed_;
                out_.clear();  // the controller is gone; nothing more will be taken
                outHead_ = 0;
            }
            return;
        }
        outHead_ += static_cast<std::size_t>(n);
        lastWrite_ = Clock::now();
    }
    out_.clear();
    outHead_ = 0;
}

void Connection::closeInOrder(std::chrono::milliseconds bound) {
    if (fd_ < 0) {
        return;
    }
    // A stop signal does not cut this short: the wait is bounded anyway.
    const auto deadline = Clock::now() + bound;
    onChunk_ = nullptr;
    while (!ended() && pending() > 0 && Clock::now() < deadline) {
        pumpOnce(deadline, false);
    }
    ::shutdown(fd_, SHUT_WR);
    while (!ended() && Clock::now() < deadline) {
        pumpOnce(deadline, false);
    }
    ::close(fd_);
    fd_ = -1;
}

}  // namespace ctl
