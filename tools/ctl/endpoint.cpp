#include "ctl/endpoint.h"

namespace ctl {

std::optional<Endpoint> parseEndpoint(std::string_view text) {
    auto parsed = tools::parseHostAndPort(text);
    if (!parsed) {
        return std::nullopt;
    }
    return Endpoint{std::string(text), std::move(parsed->host), parsed->port};
}

}  // namespace ctl
