// The whole of a file a user names (a check file, a controllers file), or why it cannot be read.
#pragma once

#include <optional>
#include <string>

namespace ctl {

// The file's bytes; nullopt with `error` in words ("No such file or directory") otherwise.
std::optional<std::string> readFileText(const std::string& path, std::string& error);

}  // namespace ctl
