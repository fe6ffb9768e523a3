// A controller that floods, for the flood-drain bench: a thread serving one connection at a time
// on 127.0.0.1 at a port of its own choosing. Each connection gets the whole stream at once, as
// fast as the peer takes it, and is then kept open until the peer closes it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace bench {

// About `size` bytes of what a busy controller sends: lowercase text lines (one with an
// escaped 0xFF), IAC NOP, a bare NOP, input reports and a subnegotiation of another option.
// No text byte is an uppercase hex digit or a digit, so a log entry that starts "XX " is a hex
// line.
std::string mixedFlood(std::size_t size);

class FloodServer {
  public:
    explicit FloodServer(std::string stream);
    ~FloodServer();
    FloodServer(const FloodServer&) = delete;
    FloodServer& operator=(const FloodServer&) = delete;

    std::uint16_t port() const { return port_; }
    const std::string& stream() const { return stream_; }

  private:
    void serve();

    const std::string stream_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace bench
