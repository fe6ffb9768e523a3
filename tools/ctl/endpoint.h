// The controller's address as qm47ctl takes it: "HOST:PORT", HOST a strict dotted IPv4 quad, an
// IPv6 address in brackets or a host name (see tools::parseHostAndPort).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/host_address.h"

namespace ctl {

struct Endpoint {
    std::string text;  // as typed, for messages
    tools::HostAddress host;
    std::uint16_t port = 0;
};

std::optional<Endpoint> parseEndpoint(std::string_view text);

}  // namespace ctl
