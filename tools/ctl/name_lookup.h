// A host name looked up on a thread of its own: the resolver has no time-out of its own and
// hears no signal, so the caller waits for it under its own bound and can walk away. A lookup
// left behind finishes (or hangs) on its thread and is dropped; the process may end meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/host_address.h"
#include "toolkit/posix/signal_pipe.h"

namespace ctl {

struct NameLookup {
    std::vector<tools::SocketAddress> addresses;
    std::string error;  // the resolver's words when there are none
    bool late = false;  // no answer by the bound
    int signal = 0;     // the stop signal that ended the wait
};

// The addresses of `host`; a numeric address is turned into its address here and never meets
// the resolver.
NameLookup lookUpHost(const tools::HostAddress& host, std::uint16_t port,
                      std::chrono::steady_clock::time_point until, posix::SignalPipe& stop);

}  // namespace ctl
