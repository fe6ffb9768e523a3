// A controller written in the test: a listener on 127.0.0.1 at a run-time port whose one
// connection a script serves on a thread of its own, while the test waits for qm47ctl. Every
// wait of the script is bounded, so a qm47ctl that misbehaves fails the test, never hangs it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>

namespace ctltest {

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) {
        out += static_cast<char>(v);
    }
    return out;
}

inline bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// How many times `part` stands in `text`, overlaps counted.
inline std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// What qm47ctl sends for ayt and for a read.
inline const std::string kAyt = bytes({0xFF, 0xF6});
inline const std::string kReadRequest = bytes({0xFF, 0xFA, 0x2C, 0x32, 0x00, 0xFF, 0xF0});

class ScriptPeer {
  public:
    explicit ScriptPeer(int fd) : fd_(fd) {}

    bool send(std::string_view bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Reads until `enough` holds for all received so far, the client's end, or `bound`.
    bool receiveUntil(const std::function<bool(const std::string&)>& enough,
                      std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (!enough(received_)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd ready{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) {
                return false;
            }
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                clientEnded_ = true;
                return enough(received_);
            }
            received_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    bool receiveToEnd(std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        return receiveUntil([this](const std::string&) { return clientEnded_; }, bound);
    }
    const std::string& received() const { return received_; }
    bool clientEnded() const { return clientEnded_; }
    // Waits `time` while reading nothing: a controller that has stopped reading.
    static void idle(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }
    // Our FIN, while we still read what the client sends.
    void shutWrite() { ::shutdown(fd_, SHUT_WR); }
    // Closing with linger 0 resets the connection.
    void reset() {
        const linger hard{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }

  private:
    int fd_;
    std::string received_;
    bool clientEnded_ = false;
};

class ScriptServer {
  public:
    using Script = std::function<void(ScriptPeer&)>;

    // `receiveBuffer`: the accepted connection's receive buffer (0: the system's), small for a
    // controller whose window fills.
    explicit ScriptServer(Script script, int receiveBuffer = 0) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) {
            ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(listener_, 4);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            pollfd ready{listener_, POLLIN, 0};
            if (::poll(&ready, 1, 10'000) != 1) {
                return;
            }
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                return;
            }
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ScriptPeer peer(fd);
            script(peer);
            received_ = peer.received();
            ::close(fd);
        });
    }
    ~ScriptServer() { finish(); }
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Waits for the script to end; what it received.
    const std::string& finish() {
        if (thread_.joinable()) {
            thread_.join();
            ::close(listener_);
        }
        return received_;
    }

  private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::string received_;
};

}  // namespace ctltest
