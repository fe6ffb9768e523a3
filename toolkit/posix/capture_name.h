// Where a capture goes when it is given a folder: a new file named for its program, its time
// and its controller, never one that another capture is already writing.
#pragma once

#include <string>
#include <string_view>

namespace posix {

// "<prefix>20261212-140211Z-127.0.0.1-5000.cap" in `folder`: the UTC time of `unixSeconds`
// (as a capture's lines have it), and the address and port with every character that is not a
// letter, digit, '.' or '-' as '_'. A `copy` above 1 is added before ".cap" ("-5000-2.cap").
std::string automaticCaptureName(const std::string& folder, std::string_view prefix,
                                 long long unixSeconds, std::string_view address,
                                 std::string_view port, unsigned copy = 1);

// The file a capture target names: an existing folder gets a new file with an automatic name
// in it, created here so that two captures started within one second get a file each; anything
// else is the file itself.
std::string captureFileFor(const std::string& target, std::string_view prefix,
                           long long unixSeconds, std::string_view address, std::string_view port);

}  // namespace posix
