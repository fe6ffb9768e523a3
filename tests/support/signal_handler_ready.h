// For tests that end a program with a signal: a signal sent before the program catches it
// would kill it by the default action, so wait until /proc says it is caught.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string_view>

namespace testsupport {

// True once process `pid` runs `program` (its /proc name; any when empty), for a child started
// through a shell, and catches `signal`; false when that did not come within `bound`.
bool waitUntilSignalCaught(pid_t pid, int signal, std::chrono::milliseconds bound,
                           std::string_view program = {});

}  // namespace testsupport
