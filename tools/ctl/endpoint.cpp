#include "ctl/endpoint.h"

#include "toolkit/int_text.h"

namespace ctl {

std::optional<Endpoint> parseEndpoint(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view quad = text.substr(0, colon);
    std::uint32_t address = 0;
    for (int field = 0; field < 4; ++field) {
        const auto dot = field < 3 ? quad.find('.') : std::string_view::npos;
        if (field < 3 && dot == std::string_view::npos) {
            return std::nullopt;
        }
        const auto value = tk::parseInteger(quad.substr(0, dot));
        if (!value || *value < 0 || *value > 255) {
            return std::nullopt;
        }
        address = (address << 8) | static_cast<std::uint32_t>(*value);
        quad.remove_prefix(dot == std::string_view::npos ? quad.size() : dot + 1);
    }
    const auto port = tk::parseInteger(text.substr(colon + 1));
    if (!port || *port < 1 || *port > 65535) {
        return std::nullopt;
    }
    return Endpoint{std::string(text), address, static_cast<std::uint16_t>(*port)};
}

}  // namespace ctl
