// `qm47ctl capture FILE...`: capture files (the window's and qm47ctl's) read into one history, in
// the order given, and printed as the History window's event list (--events, the default), the
// input changes alone (--inputs), CSV, JSON lines or a Value Change Dump. A file that is not a
// capture, or a broken line, is FILE:LINE and exit 2 with nothing printed; a last line cut off
// (its writer was killed) is skipped with a warning.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ctl/option_table.h"

namespace ctl {

// capture's own options, declared once: its parser, its part of --help and the bash
// completion are made from them.
const std::vector<OptionEntry>& captureOptions();

// `args` are the words after "capture".
int captureCommand(const std::vector<std::string_view>& args, bool outputClosedAtStart);

// The help's section on it.
std::string captureHelpText();

}  // namespace ctl
