/*
 * Builds a mixed byte stream and serves it over loopback from a background thread. The constructor
 * keeps the stream, opens the listener and starts serve. The destructor sets stop_, joins the
 * thread and closes the listener, so serve checks stop_ in every loop and bounds every wait to 50
 * ms. Connections are taken one after another: each gets the full stream and is then drained until
 * the peer closes.
 */
#include "bench/support/flood_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>

#include "bench/support/loopback.h"
#include "protocol/frames.h"

namespace bench {

std::string mixedFlood(std::size_t size) {
    using namespace std::string_view_literals;
    std::string stream;
    stream.reserve(size + 256);
    // Each round appends all five pieces before the size is checked, so the stream overshoots and
    // is cut back to exactly `size`, possibly mid-frame. The report's argument wraps every 256
    // rounds.
    for (unsigned round = 0; stream.size() < size; ++round) {
        stream += "the quick brown fox jumps over the lazy dog\r\n"sv;
        stream += "\xFF\xF1"sv;  // IAC NOP, a keep-alive
        stream += protocol::inputReportFrame(static_cast<std::uint8_t>(round));
        stream += "an escaped \xFF\xFF byte, then a bare nop\xF1\r\n"sv;
        stream += "\xFF\xFA\x18\x00vt\xFF\xF0"sv;  // another option's subnegotiation
    }
    stream.resize(size);
    return stream;
}

FloodServer::FloodServer(std::string stream) : stream_(std::move(stream)) {
    listenFd_ = listenOnLoopback("flood server", port_);
    thread_ = std::thread([this] { serve(); });
}

FloodServer::~FloodServer() {
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
}

void FloodServer::serve() {
    while (!stop_) {
        pollfd listening{listenFd_, POLLIN, 0};
        if (::poll(&listening, 1, 50) != 1) {
            continue;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::size_t sent = 0;
        // Sends are non-blocking and waited for with poll. EAGAIN, EINTR or a zero-byte send lead
        // to another wait. A hangup, an error or any other errno ends sending and moves on to
        // draining.
        while (!stop_ && sent < stream_.size()) {
            pollfd peer{fd, POLLOUT, 0};
            if (::poll(&peer, 1, 50) != 1) {
                continue;
            }
            if ((peer.revents & (POLLHUP | POLLERR)) != 0) {
                break;
            }
            const ssize_t n = ::send(fd, stream_.data() + sent, stream_.size() - sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                break;
            }
        }
        // Open until the peer is done with it; what it sends (the AYT probe) is dropped.
        char sink[256];
        while (!stop_) {
            pollfd peer{fd, POLLIN, 0};
            // Draining ends when recv returns 0 (the peer closed) or an error.
            if (::poll(&peer, 1, 50) == 1 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) <= 0) {
                break;
            }
        }
        ::close(fd);
    }
}

}  // namespace bench
