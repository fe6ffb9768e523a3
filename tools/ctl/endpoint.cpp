/*
 * Splits "ADDRESS:PORT" at its last colon and parses each side with the shared parsers, keeping
 * the typed text for messages.
 */
#include "ctl/endpoint.h"

#include "toolkit/int_text.h"
#include "toolkit/posix/dotted_quad.h"

namespace ctl {

std::optional<Endpoint> parseEndpoint(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto address = posix::parseDottedQuad(text.substr(0, colon));
    if (!address) {
        return std::nullopt;
    }
    const auto port = tk::parseInteger(text.substr(colon + 1));
    // Port 0 and values above 65535 are refused, so the narrowing cast below cannot wrap.
    if (!port || *port < 1 || *port > 65535) {
        return std::nullopt;
    }
    return Endpoint{std::string(text), *address, static_cast<std::uint16_t>(*port)};
}

}  // namespace ctl
