// qm47ctl's exit statuses, by cause, as --help documents them.
#pragma once

namespace ctl {

inline constexpr int kExitSuccess = 0;
// The controller, the network or standard output failed.
inline constexpr int kExitFailure = 1;
// The command line (or a file it names) is wrong; nothing was sent.
inline constexpr int kExitUsage = 2;
// Something did not happen in time: wait-input's condition, an answer within --timeout, the
// --deadline. A CI job can tell a hang from a refusal.
inline constexpr int kExitNotInTime = 3;

}  // namespace ctl
