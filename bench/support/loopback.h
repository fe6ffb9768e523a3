// The bench servers' listening socket: 127.0.0.1 only, at a port the kernel picks.
#pragma once

#include <cstdint>

namespace bench {

// A listening socket on 127.0.0.1 with a backlog of one; its port goes to `port`. Throws
// std::runtime_error naming `who` when it cannot listen.
int listenOnLoopback(const char* who, std::uint16_t& port);

}  // namespace bench
