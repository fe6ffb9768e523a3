// Where a tool connects or listens: a dotted IPv4 address (strictly: see text::parseDottedQuad),
// an IPv6 address, or a host name, and how to turn it into socket addresses. qm47ctl and
// qm47-sim take the same forms.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct HostAddress {
    enum class Kind { IPv4, IPv6, Name };
    Kind kind = Kind::IPv4;
    std::string host;  // without brackets

    // "127.0.0.1", "[::1]", "localhost": as it is written before ":PORT".
    std::string text() const { return kind == Kind::IPv6 ? "[" + host + "]" : host; }
};

// A host alone: an IPv4 quad, an IPv6 address (bracketed or not) or a host name (letters,
// digits, hyphens and dots, as DNS allows). A text of digits and dots is a quad or nothing: a
// resolver would read "0127.0.0.1" as octal.
std::optional<HostAddress> parseHost(std::string_view text);

struct HostAndPort {
    HostAddress host;
    std::uint16_t port = 0;
};

// "HOST:PORT" with the host as parseHost takes it, an IPv6 address in brackets ("[::1]:5000"),
// and the port a decimal number 1..65535 without sign, blank or leading zero.
std::optional<HostAndPort> parseHostAndPort(std::string_view text);

struct SocketAddress {
    sockaddr_storage address{};
    socklen_t size = 0;
    int family = 0;
};

// The addresses `host` stands for, in the resolver's order (a name may have several); the
// resolver's words in `error` when there are none. Only a name is looked up.
std::vector<SocketAddress> resolve(const HostAddress& host, std::uint16_t port, bool passive,
                                   std::string& error);

// "127.0.0.1:5000" or "[::1]:5000".
std::string addressText(const sockaddr* address);

}  // namespace tools
