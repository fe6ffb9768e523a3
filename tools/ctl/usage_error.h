// The one error a command line that cannot run raises, whether the words or a file they name is
// at fault: it ends the parse and becomes one line on standard error with exit status 2.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace ctl {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A word of the command line as a message quotes it: 'WORD'.
inline std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

}  // namespace ctl
