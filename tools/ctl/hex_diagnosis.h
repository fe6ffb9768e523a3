// Why a line in the hex entry syntax was refused, in words: the first position that breaks the
// syntax and the rule it breaks. The verdict itself is the window's parser's; this only explains
// it.
#pragma once

#include <string>
#include <string_view>

namespace ctl {

// "position 4: 'Z' is not a hex digit ..."; positions count from 1 in `text` as given, blanks
// around it included. Meant for a text the parser refused.
std::string explainHexError(std::string_view text);

}  // namespace ctl
