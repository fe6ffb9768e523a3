// qm47ctl's bash completion script, made from its option table at build time, so the shell
// offers exactly the options and commands the parser takes.
#pragma once

#include <string>

namespace ctl {

std::string bashCompletion();

}  // namespace ctl
