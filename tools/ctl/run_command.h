// `qm47ctl run`: reads the check files and controllers, runs every test, prints a line per
// test and writes the reports asked for. The exit status: 0 all passed, 1 any failed, 2 a usage
// or file error (nothing was sent).
#pragma once

#include "ctl/command_line.h"

namespace ctl {

// `request` and `settings` as the command line gave them; `outputClosedAtStart`: standard output
// was closed when the program started, so every line written fails rather than vanishing.
int runCommand(const RunRequest& request, const Settings& settings, bool outputClosedAtStart);

}  // namespace ctl
