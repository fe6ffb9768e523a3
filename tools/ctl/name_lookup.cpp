/*
 * Looks up a host's addresses, either directly for a numeric address or on a worker thread for a
 * name, while the caller waits under its own deadline and stop signals. The worker and the waiter
 * share a heap `Shared` through a `shared_ptr`: the worker stores its results under the mutex,
 * then writes one byte into the wake pipe. The waiter polls that pipe beside the stop pipe in
 * slices of at most a minute. If the waiter gives up, it detaches the worker, whose copy of the
 * pointer keeps the pipe and results alive until it returns.
 */
#include "ctl/name_lookup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace ctl {

namespace {

// What the lookup thread and the waiter share; whichever lets go last frees it.
struct Shared {
    // Guards `addresses` and `error`, which the worker writes and the waiter moves out after
    // seeing the wake byte.
    std::mutex lock;
    std::vector<tools::SocketAddress> addresses;
    std::string error;
    std::array<int, 2> wake{-1, -1};  // the thread writes one byte when it is done

    // Runs only when the last `shared_ptr` owner lets go, so a detached worker's late write still
    // meets an open pipe.
    ~Shared() {
        for (const int fd : wake) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
};

// Any kind other than IPv4 is parsed as IPv6; the caller sends only non-Name kinds here. A text
// `inet_pton` rejects gives an empty vector, which the caller turns into "not an address".
std::vector<tools::SocketAddress> numericAddress(const tools::HostAddress& host,
                                                 std::uint16_t port) {
    tools::SocketAddress address;
    if (host.kind == tools::HostAddress::Kind::IPv4) {
        auto* in = reinterpret_cast<sockaddr_in*>(&address.address);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        if (::inet_pton(AF_INET, host.host.c_str(), &in->sin_addr) != 1) {
            return {};
        }
        address.size = sizeof(sockaddr_in);
        address.family = AF_INET;
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address.address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        if (::inet_pton(AF_INET6, host.host.c_str(), &in6->sin6_addr) != 1) {
            return {};
        }
        address.size = sizeof(sockaddr_in6);
        address.family = AF_INET6;
    }
    return {address};
}

}  // namespace

NameLookup lookUpHost(const tools::HostAddress& host, std::uint16_t port,
                      std::chrono::steady_clock::time_point until, posix::SignalPipe& stop) {
    NameLookup lookup;
    if (host.kind != tools::HostAddress::Kind::Name) {
        lookup.addresses = numericAddress(host, port);
        if (lookup.addresses.empty()) {
            lookup.error = "not an address";
        }
        return lookup;
    }
    auto shared = std::make_shared<Shared>();
    // Non-blocking, so the worker's single-byte write never stalls even if nobody reads any more;
    // close-on-exec keeps the pipe out of child programs.
    if (::pipe2(shared->wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        lookup.error = std::strerror(errno);
        return lookup;
    }
    std::thread worker;
    try {
        // The lambda copies the `shared_ptr`, `host` and `port`, so the thread needs nothing from
        // this stack frame once it is detached.
        worker = std::thread([shared, host, port] {
            std::string error;
            auto addresses = tools::resolve(host, port, false, error);
            {
                const std::lock_guard<std::mutex> hold(shared->lock);
                shared->addresses = std::move(addresses);
                shared->error = std::move(error);
            }
            const char done = 1;
            // The results are already stored under the lock; the byte only wakes the waiter, so
            // its write result is not needed.
            [[maybe_unused]] const ssize_t written = ::write(shared->wake[1], &done, 1);
        });
    } catch (const std::system_error& error) {
        // Out of threads (a process limit): this lookup fails, the process goes on.
        lookup.error = std::string("cannot start the name lookup: ") + error.what();
        return lookup;
    }
    for (;;) {
        std::array<pollfd, 2> fds{{{shared->wake[0], POLLIN, 0}, {stop.fd(), POLLIN, 0}}};
        // Rounded up, so 1.2 ms left waits 2 ms instead of 1 ms and does not wake early to spin.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Clamped to 0..60000 so the `int` cannot overflow when `until` is `time_point::max()`;
        // such a wait simply loops in one-minute slices.
        const int ms =
            static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
        const int ready = ::poll(fds.data(), fds.size(), ms);
        // EINTR just goes round again; any other poll failure leaves the loop and is reported as
        // late below.
        if (ready < 0 && errno != EINTR) {
            break;
        }
        // Checked before the stop pipe, so a lookup that finished together with a signal still
        // returns its answer. The join waits only for the worker's return right after its write.
        if ((fds[0].revents & POLLIN) != 0) {
            worker.join();
            const std::lock_guard<std::mutex> hold(shared->lock);
            lookup.addresses = std::move(shared->addresses);
            lookup.error = std::move(shared->error);
            return lookup;
        }
        // Drains the stop pipe so that `received()` reports any stop signal that has arrived.
        stop.take();
        if (stop.received() != 0) {
            lookup.signal = stop.received();
            break;
        }
        if (std::chrono::steady_clock::now() >= until) {
            lookup.late = true;
            break;
        }
    }
    worker.detach();  // it keeps `shared` alive until it ends
    // Every exit from the loop without a signal, including a poll failure, counts as no answer by
    // the bound.
    if (lookup.signal == 0) {
        lookup.late = true;
    }
    return lookup;
}

}  // namespace ctl
