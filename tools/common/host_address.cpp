/*
 * Parses host and HOST:PORT texts into a HostAddress tagged IPv4, IPv6 or Name. It turns such an
 * address into socket addresses with getaddrinfo, and a socket address back into text.
 * parseHostAndPort splits off and checks the port, then hands the host part, brackets included, to
 * parseHost. resolve uses the kind to tell getaddrinfo whether a lookup is allowed. No state is
 * shared between calls.
 */
#include "common/host_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <array>
#include <cstring>

#include "text/dotted_quad.h"

namespace tools {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool validName(std::string_view name) {
    // A name is 1 to 253 characters, each dot-separated label 1 to 63 letters, digits or inner
    // hyphens. "a-b.c" passes; "-a", "a-.b", "a..b" and "a_b" fail; a single trailing dot passes.
    if (name.empty() || name.size() > 253) {
        return false;
    }
    std::size_t label = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '.') {
            if (label == 0 || name[i - 1] == '-') {
                return false;
            }
            label = 0;
            continue;
        }
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !isDigit(c) && !(c == '-' && label > 0)) {
            return false;
        }
        if (++label > 63) {
            return false;
        }
    }
    return name.back() != '-';
}

}  // namespace

std::optional<HostAddress> parseHost(std::string_view text) {
    // Brackets are only for IPv6: "[example]" without a colon is refused rather than read as a
    // name.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
        if (text.find(':') == std::string_view::npos) {
            return std::nullopt;
        }
    }
    if (text.find(':') != std::string_view::npos) {
        in6_addr address{};
        // The length test, made before the copy, refuses texts too long for any IPv6 address; the
        // stored host keeps no brackets.
        if (text.size() >= INET6_ADDRSTRLEN ||
            inet_pton(AF_INET6, std::string(text).c_str(), &address) != 1) {
            return std::nullopt;
        }
        return HostAddress{HostAddress::Kind::IPv6, std::string(text)};
    }
    if (!text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos) {
        if (!text::parseDottedQuad(text)) {
            return std::nullopt;
        }
        return HostAddress{HostAddress::Kind::IPv4, std::string(text)};
    }
    // The resolver reads "0x7f000001" or "127.1" as an address, as inet_aton does: none of
    // those is a name here.
    in_addr numeric{};
    if (!validName(text) || inet_aton(std::string(text).c_str(), &numeric) != 0) {
        return std::nullopt;
    }
    return HostAddress{HostAddress::Kind::Name, std::string(text)};
}

std::optional<HostAndPort> parseHostAndPort(std::string_view text) {
    std::size_t colon = 0;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        // Bracketed: the ']' must be followed directly by ':' and at least one more character.
        // "[::1]:5000" gives colon 5, and the host part "[::1]" keeps its brackets for parseHost
        // to strip.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            return std::nullopt;
        }
        colon = close + 1;
    } else {
        colon = text.find(':');
        if (colon == std::string_view::npos ||
            text.find(':', colon + 1) != std::string_view::npos) {
            return std::nullopt;  // no port, or an IPv6 address without its brackets
        }
    }
    const std::string_view portText = text.substr(colon + 1);
    // At most five digits, so the sum below cannot overflow. A leading zero is refused, which also
    // refuses port 0; 65536..99999 fall to the range test.
    if (portText.empty() || portText.size() > 5 || portText.front() == '0') {
        return std::nullopt;
    }
    unsigned port = 0;
    for (const char c : portText) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    if (port > 65535) {
        return std::nullopt;
    }
    auto host = parseHost(text.substr(0, colon));
    if (!host) {
        return std::nullopt;
    }
    return HostAndPort{std::move(*host), static_cast<std::uint16_t>(port)};
}

std::vector<SocketAddress> resolve(const HostAddress& host, std::uint16_t port, bool passive,
                                   std::string& error) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // The port goes in as its decimal string, so AI_NUMERICSERV rules out any service-name lookup.
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    switch (host.kind) {
        // Numeric kinds get AI_NUMERICHOST, so getaddrinfo does no lookup for them. Only a Name
        // reaches the resolver, with AI_ADDRCONFIG limiting families to those configured on this
        // host.
        case HostAddress::Kind::IPv4:
            hints.ai_family = AF_INET;
            hints.ai_flags |= AI_NUMERICHOST;
            break;
        case HostAddress::Kind::IPv6:
            hints.ai_family = AF_INET6;
            hints.ai_flags |= AI_NUMERICHOST;
            break;
        case HostAddress::Kind::Name:
            hints.ai_family = AF_UNSPEC;
            hints.ai_flags |= AI_ADDRCONFIG;
            break;
    }
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int status = ::getaddrinfo(host.host.c_str(), service.c_str(), &hints, &found);
    std::vector<SocketAddress> addresses;
    if (status != 0) {
        // EAI_SYSTEM means the cause is in errno, which gai_strerror would not name.
        error = status == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(status);
        return addresses;
    }
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        // An entry longer than sockaddr_storage would overrun the copy, so it is dropped; if every
        // entry is, the error reads "no address".
        if (a->ai_addrlen > sizeof(sockaddr_storage)) {
            continue;
        }
        SocketAddress address;
        std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
        address.size = a->ai_addrlen;
        address.family = a->ai_family;
        addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    if (addresses.empty()) {
        error = "no address";
    }
    return addresses;
}

std::string addressText(const sockaddr* address) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    // Any family other than AF_INET6 is read as AF_INET. IPv6 gets brackets so that its colons
    // stay apart from the port's.
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        inet_ntop(AF_INET6, &in6->sin6_addr, text.data(), text.size());
        return "[" + std::string(text.data()) + "]:" + std::to_string(ntohs(in6->sin6_port));
    }
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    inet_ntop(AF_INET, &in->sin_addr, text.data(), text.size());
    return std::string(text.data()) + ":" + std::to_string(ntohs(in->sin_port));
}

}  // namespace tools
