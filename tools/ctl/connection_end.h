// How qm47ctl's connection ends, as one state machine: our queued bytes (and every answer owed
// to the controller's option requests) go out, our side shuts, the controller closes its side,
// and the kernel confirms it holds none of our bytes. Every step is a row of one table, and the
// row that ends the machine gives the verdict; the verdict gives the exit status and the words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ctl {

enum class EndState {
    Draining,       // handing what is queued to the kernel, reading what comes
    PeerShutFirst,  // the controller's FIN came first: what we owe still goes out, then ours
    OurSideShut,    // our FIN sent: reading until the controller closes its side
    AckAfterClose,  // the controller closed: do we still hold unacknowledged bytes?
    AckKeptOpen,    // the close wait passed with the controller's side open: the same question
    Done,
};

enum class EndEvent {
    Drained,       // nothing queued, nothing new read: every answer owed went out
    PeerClosed,    // the controller's FIN
    Reset,         // a reset or another socket error
    Acknowledged,  // the kernel holds none of our bytes
    AckUnknown,    // the kernel could not say (SIOCOUTQ failed)
    BoundPassed,   // the close wait, or the deadline, ran out
};

enum class EndVerdict {
    None,            // not ended yet
    Orderly,         // both sides shut, in either order, every byte acknowledged
    KeptOpen,        // as Orderly, but the controller kept its side open past the close wait
    Reset,           // the controller reset the connection
    NotTaken,        // queued bytes were still not handed to the kernel at the bound
    Unacknowledged,  // the kernel still held bytes the controller never acknowledged
    Unconfirmed,     // whether the controller took every byte could not be found out
};

struct EndTransition {
    EndState from;
    EndEvent event;
    EndState to;
    EndVerdict verdict;  // the outcome, for a row that reaches Done
};

// The row for `event` in `state`; nullptr when the event means nothing there.
const EndTransition* endTransition(EndState state, EndEvent event);

// What the run's outcome is when the connection ended with `verdict`: the exit status (0 for
// success) and the words of the failure.
struct EndFacts {
    std::string_view running;  // "after write 0x05", "during listen", "before any command"
    std::uint64_t sent = 0;    // bytes handed to the kernel
    std::uint64_t unacknowledged = 0;
    std::uint64_t unsent = 0;  // still queued
};
struct EndOutcome {
    int status;
    std::string message;
};
EndOutcome endOutcome(EndVerdict verdict, const EndFacts& facts);

// The capture's words for the end it reached ("closed in order", "disconnected"); empty for a
// close or reset by the controller, which are told the moment they are read.
std::string_view endEventWords(EndVerdict verdict);

}  // namespace ctl
