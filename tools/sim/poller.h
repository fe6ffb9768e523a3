// The one wait of the simulator's loop: epoll, so that a rack of a thousand idle controllers
// costs nothing per turn and a busy one is found without looking at the others. Level-
// triggered, each watched descriptor with a tag its owner knows it by.
#pragma once

#include <sys/epoll.h>

#include <cstdint>
#include <vector>

namespace sim {

class Poller {
  public:
    Poller();
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Watches `fd` for `events` (EPOLLIN, EPOLLOUT; 0 keeps it registered but quiet). False
    // when the kernel refuses (a regular file cannot be watched).
    bool watch(int fd, std::uint64_t tag, std::uint32_t events);
    bool change(int fd, std::uint64_t tag, std::uint32_t events);
    void forget(int fd);
    // Ready descriptors within `timeoutMs` (-1: no bound); empty on a signal or a timeout.
    const std::vector<epoll_event>& wait(int timeoutMs);

  private:
    int fd_ = -1;
    std::vector<epoll_event> ready_;
    std::vector<epoll_event> buffer_;
};

}  // namespace sim
