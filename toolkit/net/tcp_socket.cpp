#include "toolkit/net/tcp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "text/dotted_quad.h"
#include "toolkit/error.h"
#include "toolkit/int_text.h"
#include "toolkit/net/winsock_errors.h"

namespace tk::net {

namespace {

// Each field as the window reads integers (leading zeros stay decimal, '$' hex, signs), so the
// socket takes what the address box's check lets through.
std::optional<in_addr_t> parseAddress(std::string_view text) {
    const auto address = text::parseDottedQuad(text, [](std::string_view field) {
        const auto value = tk::parseInteger(field);
        return value ? std::optional<long>(*value) : std::nullopt;
    });
    return address ? std::optional<in_addr_t>(htonl(*address)) : std::nullopt;
}

std::optional<in_port_t> parsePort(std::string_view text) {
    const auto value = tk::parseInteger(text);
    if (!value || *value < 1 || *value > 65535) {
        return std::nullopt;
    }
    return htons(static_cast<std::uint16_t>(*value));
}

bool isTcp(std::string_view proto) {
    if (proto.size() != 3) {
        return false;
    }
    const char want[] = "tcp";
    for (std::size_t i = 0; i < 3; ++i) {
        if ((proto[i] | 0x20) != want[i]) {
            return false;
        }
    }
    return true;
}

bool wouldBlock(int err) {
    return err == EAGAIN || err == EWOULDBLOCK;
}

// Runs `handler`, then `after` also when the handler throws (the loop's guard reports the
// error, but the socket must not stay deaf or half-failed because of it).
template <class Handler, class After>
void raiseThen(Handler&& handler, After&& after) {
    try {
        handler();
    } catch (...) {
        after();
        throw;
    }
    after();
}

}  // namespace

TcpSocket::TcpSocket(tk::EventLoop& loop) : loop_(loop) {}

TcpSocket::~TcpSocket() {
    release();
}

void TcpSocket::connect() {
    if (state_ != wsClosed) {
        throw tk::Error("Socket is already open");
    }
    if (!isTcp(proto())) {
        throw tk::Error("Unsupported protocol \"" + proto() + "\"");
    }
    session_ = std::make_shared<const char>('\0');
    state_ = wsConnecting;
    sent_ = 0;

    const auto address = parseAddress(addr());
    if (!address) {
        failAttemptLater(WSAHOST_NOT_FOUND);
        return;
    }
    const auto portNumber = parsePort(port());
    if (!portNumber) {
        failAttemptLater(WSAEADDRNOTAVAIL);
        return;
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        failAttemptLater(winsockConnectErrorFromErrno(errno));
        return;
    }
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Linger 0: close() resets at once instead of draining what is queued.
    const linger resetOnClose{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &resetOnClose, sizeof resetOnClose);

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = *address;
    peer.sin_port = *portNumber;
    // EINTR leaves the attempt going on asynchronously, like EINPROGRESS; an immediate 0 is
    // still reported through the loop, since connect() never notifies.
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 &&
        errno != EINPROGRESS && errno != EINTR) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        failAttemptLater(winsockConnectErrorFromErrno(err));
        return;
    }
    watch_ = loop_.watchFd(fd_, tk::EventLoop::ioWrite, [this](unsigned ready) { onReady(ready); });
    timer_ = loop_.startTimer(kConnectTimeout, [this] { failAttempt(WSAETIMEDOUT); });
}

void TcpSocket::close() {
    if (state_ != wsClosed) {
        release();
    }
}

int TcpSocket::sendStr(std::string_view bytes) {
    if (bytes.empty()) {
        return 0;
    }
    if (state_ != wsConnected || broken_) {
        lastError_ = WSAENOTCONN;
        if (OnError) {
            OnError(this);
        }
        return -1;
    }
    out_.append(bytes);
    const SessionRef session = session_;
    flush();
    // A failure inside flush() has already run OnError, which may have closed or even
    // destroyed the socket: look at nothing of it before checking.
    if (session.expired() || broken_) {
        return -1;
    }
    return static_cast<int>(bytes.size());
}

int TcpSocket::receive(void* buffer, int size) {
    if (state_ != wsConnected || broken_ || buffer == nullptr) {
        return -1;
    }
    if (size <= 0) {
        return 0;
    }
    if (buffered() == 0 && !fill()) {
        return peerEof_ && peerErrno_ == 0 ? 0 : -1;
    }
    const std::size_t n = std::min(buffered(), static_cast<std::size_t>(size));
    std::memcpy(buffer, in_.data() + inHead_, n);
    inHead_ += n;
    taken_ += n;
    return static_cast<int>(n);
}

bool TcpSocket::fill() {
    inHead_ = 0;
    inEnd_ = 0;
    // Once met, the end stays: the kernel reports a socket error only once.
    if (peerErrno_ != 0 || peerEof_) {
        return false;
    }
    if (in_.empty()) {
        in_.resize(kReadAhead);
    }
    ssize_t n = 0;
    do {
        n = ::recv(fd_, in_.data(), in_.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        inEnd_ = static_cast<std::size_t>(n);
        return true;
    }
    if (n == 0) {
        peerEof_ = true;
    } else if (!wouldBlock(errno)) {
        peerErrno_ = errno;
    }
    return false;
}

void TcpSocket::failAttemptLater(int number) {
    loop_.post([this, session = SessionRef(session_), number] {
        if (!session.expired()) {
            failAttempt(number);
        }
    });
}

void TcpSocket::failAttempt(int number) {
    release();
    lastError_ = number;
    if (OnError) {
        OnError(this);
    }
}

void TcpSocket::onReady(unsigned ready) {
    if (state_ == wsConnecting) {
        finishConnect();
        return;
    }
    if (state_ != wsConnected || broken_) {
        return;
    }
    const SessionRef session = session_;
    if ((ready & tk::EventLoop::ioWrite) != 0) {
        flush();
        if (session.expired() || broken_) {
            return;
        }
    }
    if ((ready & tk::EventLoop::ioRead) != 0 && !offering_) {
        onReadable();
    }
}

void TcpSocket::finishConnect() {
    int err = 0;
    socklen_t length = sizeof err;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &length) != 0) {
        err = errno;
    }
    if (err == 0) {
        // No pending error is not yet proof of a connection: only a known peer is.
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
            return;  // still under way; the time-out bounds it
        }
    }
    if (err != 0) {
        failAttempt(winsockConnectErrorFromErrno(err));
        return;
    }
    loop_.stopTimer(timer_);
    timer_ = 0;
    state_ = wsConnected;
    updateWatch();
    if (OnSessionConnected) {
        OnSessionConnected(this, 0);
    }
}

void TcpSocket::onReadable() {
    // Read first, so the peer's close (or reset) with nothing left to read ends the session
    // here, instead of an offer that receives nothing.
    if (buffered() == 0 && !fill()) {
        if (peerErrno_ != 0 || peerEof_) {
            afterOffer();
        }
        return;
    }
    offer();
}

void TcpSocket::offer() {
    // The watch stays off while the handler runs (a modal box inside it must neither re-enter
    // it nor spin on the still-readable descriptor) and until the slice ends; the rest comes
    // through the loop, after the events already waiting, so a flood never starves the loop.
    offering_ = true;
    updateWatch();
    const SessionRef session = session_;
    const auto sliceStart = loop_.monotonicNow();
    for (;;) {
        const std::uint64_t takenBefore = taken_;
        try {
            if (OnDataAvailable) {
                OnDataAvailable(this, 0);
            }
        } catch (...) {
            if (!session.expired()) {
                postAfterOffer();
            }
            throw;
        }
        // The handler may have closed the socket, or even destroyed it.
        if (session.expired()) {
            return;
        }
        if (!offerAgainNow(sliceStart, takenBefore)) {
            postAfterOffer();
            return;
        }
    }
}

bool TcpSocket::offerAgainNow(std::chrono::steady_clock::time_point sliceStart,
                              std::uint64_t takenBefore) {
    // An offer the handler left unread comes again only through the loop, as does the end of
    // the stream, so OnSessionClosed never comes inside a slice.
    if (broken_ || state_ != wsConnected || taken_ == takenBefore) {
        return false;
    }
    const auto now = loop_.monotonicNow();
    if (now <= sliceStart || now - sliceStart >= kDrainSlice) {
        return false;
    }
    return buffered() > 0 || fill();
}

void TcpSocket::postAfterOffer() {
    loop_.post([this, session = SessionRef(session_)] {
        if (!session.expired()) {
            afterOffer();
        }
    });
}

void TcpSocket::afterOffer() {
    // What is read ahead, or waits in the kernel, is offered again at once: the next slice,
    // with no wait for the descriptor.
    if (buffered() > 0 || fill()) {
        offer();
        return;
    }
    offering_ = false;
    if (peerErrno_ != 0) {
        failLive(winsockErrorFromErrno(peerErrno_));
    } else if (peerEof_) {
        endSession(0);
    } else {
        updateWatch();
    }
}

void TcpSocket::flush() {
    while (outHead_ < out_.size()) {
        const ssize_t n = ::send(fd_, out_.data() + outHead_, out_.size() - outHead_,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            outHead_ += static_cast<std::size_t>(n);
            sent_ += static_cast<std::uint64_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n == 0 || wouldBlock(errno)) {
            break;
        } else {
            failLive(winsockErrorFromErrno(errno));
            return;
        }
    }
    if (outHead_ == out_.size()) {
        out_.clear();
        outHead_ = 0;
    } else if (outHead_ > out_.size() / 2) {
        out_.erase(0, outHead_);
        outHead_ = 0;
    }
    updateWatch();
}

void TcpSocket::failLive(int number) {
    broken_ = true;
    lastError_ = number;
    updateWatch();
    // State is still wsConnected while OnError runs, so the window takes its disconnect steps
    // on 10053. If the handler leaves the socket open, the network has ended the session.
    const SessionRef session = session_;
    raiseThen(
        [&] {
            if (OnError) {
                OnError(this);
            }
        },
        [&] {
            if (!session.expired()) {
                loop_.post([this, session, number] {
                    if (!session.expired()) {
                        endSession(static_cast<std::uint16_t>(number));
                    }
                });
            }
        });
}

void TcpSocket::endSession(std::uint16_t errCode) {
    release();
    if (OnSessionClosed) {
        OnSessionClosed(this, errCode);
    }
}

void TcpSocket::updateWatch() {
    if (watch_ == 0) {
        return;
    }
    unsigned events = tk::EventLoop::ioNone;
    if (state_ == wsConnecting) {
        events = tk::EventLoop::ioWrite;
    } else if (state_ == wsConnected && !broken_) {
        if (!offering_) {
            events |= tk::EventLoop::ioRead;
        }
        if (outHead_ < out_.size()) {
            events |= tk::EventLoop::ioWrite;
        }
    }
    loop_.setWatchEvents(watch_, events);
}

void TcpSocket::release() {
    if (watch_ != 0) {
        loop_.unwatchFd(watch_);
        watch_ = 0;
    }
    if (timer_ != 0) {
        loop_.stopTimer(timer_);
        timer_ = 0;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    session_.reset();
    out_.clear();
    outHead_ = 0;
    inHead_ = 0;
    inEnd_ = 0;
    offering_ = false;
    broken_ = false;
    peerEof_ = false;
    peerErrno_ = 0;
    state_ = wsClosed;
}

}  // namespace tk::net
