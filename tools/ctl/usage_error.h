// The one error a command line that cannot run raises, whether the words or a file they name is
// at fault: it ends the parse and becomes one line on standard error with exit status 2.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ctl {

struct UsageError : std::runtime_error {
    explicit UsageError(const std::string& what, int exitStatus = 2)
        : std::runtime_error(what), status(exitStatus) {}
    // 2; 3 when what the command line names could not be read before the --deadline.
    int status;
};

// A word of the command line as a message quotes it: 'WORD'; a long one by its start and its
// size, so a 40 kB regex does not fill the terminal ('(((((...' (40055 bytes)).
inline std::string quoted(std::string_view text) {
    constexpr std::size_t kShown = 64;
    if (text.size() <= kShown) {
        return "'" + std::string(text) + "'";
    }
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;  // not inside a UTF-8 sequence
    }
    return "'" + std::string(text.substr(0, cut)) + "...' (" + std::to_string(text.size()) +
           " bytes)";
}

}  // namespace ctl
