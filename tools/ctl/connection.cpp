#include "ctl/connection.h"

#include "ctl/name_lookup.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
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

namespace {

// One attempt at one address; `error` and `retryable` say why it failed.
int connectOnce(const tools::SocketAddress& address, Clock::time_point deadline,
                std::chrono::milliseconds bound, posix::SignalPipe& stop,
                Connection::Opening& opening) {
    const int fd = ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        opening.error = errorWords(errno);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    int err = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.size) != 0) {
        err = errno;
    }
    while (err == EINPROGRESS || err == EINTR) {
        std::array<pollfd, 2> fds{{{fd, POLLOUT, 0}, {stop.fd(), POLLIN, 0}}};
        const int ready = ::poll(fds.data(), 2, msUntil(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        stop.take();
        if (stop.received() != 0) {
            opening.signal = stop.received();
            ::close(fd);
            return -1;
        }
        if (ready == 0 && Clock::now() >= deadline) {
            opening.error = "no connection within " + std::to_string(bound.count()) + " ms";
            opening.retryable = true;
            opening.late = true;
            ::close(fd);
            return -1;
        }
        if ((fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            socklen_t size = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size);
        }
    }
    if (err != 0) {
        opening.error = errorWords(err);
        opening.retryable = err == ECONNREFUSED;
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

Connection::Opening Connection::open(const Endpoint& endpoint, std::chrono::milliseconds bound,
                                     posix::SignalPipe& stop) {
    Opening opening;
    const auto deadline = Clock::now() + bound;
    const NameLookup lookup = lookUpHost(endpoint.host, endpoint.port, deadline, stop);
    if (lookup.signal != 0) {
        opening.signal = lookup.signal;
        return opening;
    }
    if (lookup.addresses.empty()) {
        opening.error = "cannot resolve " + endpoint.host.host + ": " +
                        (lookup.late ? "no answer within " + std::to_string(bound.count()) + " ms"
                                     : lookup.error);
        opening.late = lookup.late;
        opening.retryable = true;  // the name service may answer next time
        return opening;
    }
    for (const auto& address : lookup.addresses) {
        opening.fd = connectOnce(address, deadline, bound, stop, opening);
        if (opening.fd >= 0 || opening.signal != 0 || Clock::now() >= deadline) {
            break;
        }
    }
    return opening;
}

bool Connection::stopCame() {
    stop_.take();
    return stop_.received() != 0;
}

Connection::Connection(int fd, posix::SignalPipe& stop, bool filterNop,
                       std::function<void(const std::string&)> notice)
    : fd_(fd), stop_(stop), reader_(filterNop), notice_(std::move(notice)) {}

Connection::~Connection() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void Connection::queue(std::string_view bytes, std::string what) {
    if (pending() == 0) {
        lastWrite_ = Clock::now();  // a wait for these bytes starts now
    }
    out_.append(bytes);
    queued_ += bytes.size();
    lastSent_ = std::move(what);
    runningSent_ = true;
}

void Connection::running(std::string command) {
    running_ = std::move(command);
    runningSent_ = false;
}

std::string Connection::endContext() const {
    if (!endedDuring_.empty()) {
        return "during " + endedDuring_;
    }
    return lastSent_.empty() ? "before any command" : "after " + lastSent_;
}

void Connection::noteEnd() {
    // A command that had sent nothing yet (listen, pause) was running when the end came.
    if (!running_.empty() && !runningSent_) {
        endedDuring_ = running_;
    }
}

std::string Connection::endText() const {
    return (reset_ ? "the controller reset the connection "
                   : "the controller closed the connection ") +
           endContext();
}

void Connection::queueReplies(std::string_view replies) {
    for (std::size_t at = 0; at + 3 <= replies.size(); at += 3) {
        const std::string_view reply = replies.substr(at, 3);
        const auto option = static_cast<std::uint8_t>(reply[2]);
        std::uint64_t& end = replyEnd_[(reply[1] == '\xFC' ? 0U : 256U) + option];
        if (end > sent_) {
            continue;  // the same refusal has not gone out yet
        }
        if (pending() == 0) {
            lastWrite_ = Clock::now();
        }
        out_.append(reply);
        queued_ += reply.size();
        end = queued_;
    }
}

void Connection::collectText(bool on) {
    collectText_ = on;
    text_.clear();
}

Connection::Wake Connection::pumpOnce(Clock::time_point wake) {
    if (watchStop_ && (stopped_ || stopCame())) {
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
    const nfds_t watched = watchStop_ ? 2 : 1;
    const int ready = ::poll(fds.data(), watched, msUntil(wake));
    if (ready < 0) {
        return Wake::Ok;  // EINTR: the stop signal, if it was one, shows up next round
    }
    inputEmpty_ = true;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        readChunks();
    }
    if (!ended() && pending() > 0 && (fds[0].revents & (POLLOUT | POLLERR)) != 0) {
        writeQueued();
    }
    if (watchStop_ && stopCame()) {
        stopped_ = true;
        return Wake::Stopped;
    }
    return ended() ? Wake::Ended : Wake::Ok;
}

void Connection::readChunks() {
    std::array<char, kChunkSize> buffer;
    inputEmpty_ = false;
    for (int round = 0; round < kChunksPerRound && !ended(); ++round) {
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                lost(errno);
            }
            inputEmpty_ = true;
            return;
        }
        if (n == 0) {
            // A reset that came after the controller's FIN still counts: the end of the stream
            // is read first, the error waits in the socket.
            int err = 0;
            socklen_t size = sizeof err;
            ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &size);
            if (err != 0) {
                lost(err);
            } else {
                peerClosed_ = true;
                noteEnd();
                if (!shutDown_) {
                    tell("closed by the controller");
                    peerClosedFirst_ = true;
                }
            }
            return;
        }
        const std::string_view raw(buffer.data(), std::size_t(n));
        if (onWire_) {
            onWire_(protocol::CaptureDirection::received, raw);
        }
        ReceivedChunk chunk;
        reader_.read(raw, chunk);
        const auto now = std::chrono::system_clock::now();
        for (const std::uint8_t mask : chunk.reports) {
            reports_.push_back({mask, now});
        }
        if (!chunk.replies.empty()) {
            // Once our side is shut, or the controller's, no answer can reach it in order.
            if (!shutDown_ && !peerClosed_) {
                queueReplies(chunk.replies);
            } else if (notice_) {
                notice_("not answered: option requests that came after the connection's end");
            }
        }
        if (notice_) {
            for (const auto& notice : chunk.notices) {
                notice_(notice);
            }
        }
        if (collectText_ && !chunk.text.empty()) {
            const std::size_t room =
                kCollectedTextLimit - std::min(text_.size(), kCollectedTextLimit);
            text_.append(chunk.text, 0, std::min(room, chunk.text.size()));
            lastText_ = Clock::now();
        }
        if (onChunk_) {
            onChunk_(raw, chunk);
        }
    }
}

void Connection::lost(int err) {
    reset_ = true;
    noteEnd();
    tell(err == ECONNRESET || err == EPIPE ? "reset by the controller"
                                           : "connection lost: " + errorWords(err));
}

void Connection::tell(std::string_view words) {
    if (onWire_) {
        onWire_(protocol::CaptureDirection::event, words);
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
                lost(errno);  // the controller is gone; nothing more will be taken
            }
            return;
        }
        if (onWire_) {
            onWire_(protocol::CaptureDirection::sent,
                    std::string_view(out_.data() + outHead_, std::size_t(n)));
        }
        outHead_ += static_cast<std::size_t>(n);
        sent_ += static_cast<std::size_t>(n);
        lastWrite_ = Clock::now();
    }
    out_.clear();
    outHead_ = 0;
}

void Connection::endStep(EndEvent event) {
    const EndTransition* row = endTransition(end_, event);
    if (row == nullptr) {
        return;
    }
    end_ = row->to;
    verdict_ = row->verdict;
    if ((end_ == EndState::OurSideShut || end_ == EndState::AckAfterClose) && !shutDown_) {
        ::shutdown(fd_, SHUT_WR);
        shutDown_ = true;
    }
    // The controller's close, when it came first, is told already.
    if (end_ == EndState::Done && !(verdict_ == EndVerdict::Orderly && peerClosedFirst_)) {
        if (const auto words = endEventWords(verdict_); !words.empty()) {
            tell(words);
        }
    }
}

EndVerdict Connection::closeInOrder(std::chrono::milliseconds bound) {
    if (fd_ < 0) {
        return EndVerdict::Orderly;
    }
    const auto deadline = Clock::now() + bound;
    onChunk_ = nullptr;
    watchStop_ = false;  // a stop signal does not cut this short: the bound keeps it short
    // What came before our end decides who closed first, so the first look is at the socket.
    while (end_ != EndState::Done) {
        if (reset_) {
            endStep(EndEvent::Reset);
            continue;
        }
        switch (end_) {
            case EndState::Draining: {
                if (peerClosed_) {
                    endStep(EndEvent::PeerClosed);
                    break;
                }
                const bool waiting = pending() > 0;
                if (waiting && Clock::now() >= deadline) {
                    endStep(EndEvent::BoundPassed);
                    break;
                }
                pumpOnce(waiting ? deadline : Clock::now());
                // Drained once everything that came is read and every answer it asked for went
                // out; a controller that never stops talking is cut off by the bound.
                if (!ended() && pending() == 0 && (inputEmpty_ || Clock::now() >= deadline)) {
                    // One more look right before our FIN: an option request that came since
                    // the last read is answered first, not left behind it.
                    readChunks();
                    if (!ended() && pending() == 0 && (inputEmpty_ || Clock::now() >= deadline)) {
                        endStep(EndEvent::Drained);
                    }
                }
                break;
            }
            case EndState::PeerShutFirst: {
                // Nothing more can come; what we owe still goes out, as long as the bound allows.
                if (pending() == 0) {
                    endStep(EndEvent::Drained);
                    break;
                }
                if (Clock::now() >= deadline) {
                    endStep(EndEvent::BoundPassed);
                    break;
                }
                pollfd writable{fd_, POLLOUT, 0};
                if (::poll(&writable, 1, msUntil(deadline)) > 0) {
                    writeQueued();
                }
                break;
            }
            case EndState::OurSideShut:
                if (peerClosed_) {
                    endStep(EndEvent::PeerClosed);
                } else if (Clock::now() >= deadline) {
                    endStep(EndEvent::BoundPassed);
                } else {
                    pumpOnce(deadline);
                }
                break;
            case EndState::AckAfterClose:
            case EndState::AckKeptOpen:
                endStep(awaitAcknowledged(deadline));
                break;
            case EndState::Done:
                break;
        }
    }
    if (verdict_ == EndVerdict::NotTaken) {
        unacknowledged_ = 0;
    }
    return verdict_;
}

EndEvent Connection::awaitAcknowledged(Clock::time_point deadline) {
    for (;;) {
        int err = 0;
        socklen_t size = sizeof err;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &size);
        if (err != 0) {
            // The controller closed without reading our last bytes: it answers them with a
            // reset, never with an acknowledgement.
            lost(err);
            return EndEvent::Reset;
        }
        int held = 0;
        if (::ioctl(fd_, SIOCOUTQ, &held) != 0 || held < 0) {
            return EndEvent::AckUnknown;
        }
        // Our FIN counts as one byte until it is acknowledged; it carries nothing of ours.
        unacknowledged_ = static_cast<std::uint64_t>(held > 0 ? held - 1 : 0);
        if (unacknowledged_ == 0) {
            return EndEvent::Acknowledged;
        }
        if (Clock::now() >= deadline) {
            return EndEvent::BoundPassed;
        }
        // Both ends are shut, so the socket is always "ready": nothing to wait on but time.
        ::poll(nullptr, 0, 1);
    }
}

}  // namespace ctl
