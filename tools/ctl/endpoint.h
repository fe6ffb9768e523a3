// The controller's address as qm47ctl takes it: "ADDRESS:PORT", a strict dotted IPv4 quad (see
// posix::parseDottedQuad) and a port read as the window reads its port box. No name lookup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ctl {

struct Endpoint {
    std::string text;       // as typed, for messages
    std::uint32_t address;  // host order
    std::uint16_t port;
};

std::optional<Endpoint> parseEndpoint(std::string_view text);

}  // namespace ctl
