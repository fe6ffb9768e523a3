/*
 * Wraps one epoll instance. Descriptors are registered with a 64-bit tag that comes back in each
 * of their ready events, and wait hands over the ready events as a list.
 */
#include "sim/poller.h"

#include <unistd.h>

namespace sim {

// If epoll_create1 fails, fd_ is -1, which the destructor checks. The 256-entry buffer caps one
// wait at 256 events; any others come on the next wait.
Poller::Poller() : fd_(::epoll_create1(EPOLL_CLOEXEC)), buffer_(256) {}

Poller::~Poller() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// EPOLL_CTL_ADD fails for a descriptor already registered; change is for those.
bool Poller::watch(int fd, std::uint64_t tag, std::uint32_t events) {
    epoll_event e{};
    e.events = events;
    e.data.u64 = tag;
    return ::epoll_ctl(fd_, EPOLL_CTL_ADD, fd, &e) == 0;
}

bool Poller::change(int fd, std::uint64_t tag, std::uint32_t events) {
    epoll_event e{};
    e.events = events;
    e.data.u64 = tag;
    return ::epoll_ctl(fd_, EPOLL_CTL_MOD, fd, &e) == 0;
}

// Its result is ignored, so forgetting an unregistered descriptor is silent.
void Poller::forget(int fd) {
    ::epoll_ctl(fd_, EPOLL_CTL_DEL, fd, nullptr);
}

// The list is reused, so it holds only until the next wait. A timeout and a failed wait, EINTR
// included, both give an empty list.
const std::vector<epoll_event>& Poller::wait(int timeoutMs) {
    ready_.clear();
    const int n = ::epoll_wait(fd_, buffer_.data(), static_cast<int>(buffer_.size()), timeoutMs);
    if (n > 0) {
        ready_.assign(buffer_.begin(), buffer_.begin() + n);
    }
    return ready_;
}

}  // namespace sim
