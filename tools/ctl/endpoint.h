// The controller's address as qm47ctl takes it: "ADDRESS:PORT", a dotted IPv4 quad and a port,
// each field read as the window reads its address and port boxes. No name lookup.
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
