// The whole of a file a user names (a check file, a controllers file), or why it cannot be read.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ctl {

using ReadBy = std::chrono::steady_clock::time_point;
inline constexpr ReadBy kNoReadBound = ReadBy::max();

// The file's bytes; nullopt with `error` in words ("No such file or directory") otherwise. A FIFO
// or standard input is read as a stream, until `readBy` at the latest.
std::optional<std::string> readFileText(const std::string& path, std::string& error,
                                        ReadBy readBy = kNoReadBound);
// The same for standard input, to its end.
std::optional<std::string> readStandardInputText(std::string& error, ReadBy readBy = kNoReadBound);

// Takes the first line off `text` (LF or CR LF ends it) and returns it without its end.
std::string_view takeLine(std::string_view& text);

}  // namespace ctl
