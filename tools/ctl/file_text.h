// The whole of a file a user names (a check file, a controllers file), or why it cannot be read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ctl {

// The file's bytes; nullopt with `error` in words ("No such file or directory") otherwise.
std::optional<std::string> readFileText(const std::string& path, std::string& error);
// The same for standard input, to its end.
std::optional<std::string> readStandardInputText(std::string& error);

// Takes the first line off `text` (LF or CR LF ends it) and returns it without its end.
std::string_view takeLine(std::string_view& text);

}  // namespace ctl
