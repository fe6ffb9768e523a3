/*
 * Holds the state machine that ends a connection, written as a table, and turns its verdicts into
 * exit statuses and words. Connection::endStep looks up each state and event pair with
 * endTransition, moves to that row's state and keeps the row's verdict. endOutcome maps a verdict,
 * together with the byte counts in EndFacts, to an exit status and a message. endEventWords gives
 * the words the wire trace records for the end.
 */
#include "ctl/connection_end.h"

#include "ctl/exit_status.h"

namespace ctl {

namespace {

using S = EndState;
using E = EndEvent;
using V = EndVerdict;

// Each state and event pair appears at most once, and Done has no rows, so every event after Done
// is ignored.
constexpr EndTransition kEndTable[] = {
    {S::Draining, E::Drained, S::OurSideShut, V::None},
    // Every command had its answer before the close began: a controller that closes as we do,
    // or just before, ends in order once it has read what we owe it and acknowledged all.
    {S::Draining, E::PeerClosed, S::PeerShutFirst, V::None},
    {S::Draining, E::Reset, S::Done, V::Reset},
    {S::Draining, E::BoundPassed, S::Done, V::NotTaken},
    {S::PeerShutFirst, E::Drained, S::AckAfterClose, V::None},
    {S::PeerShutFirst, E::Reset, S::Done, V::Reset},
    {S::PeerShutFirst, E::BoundPassed, S::Done, V::NotTaken},
    {S::OurSideShut, E::PeerClosed, S::AckAfterClose, V::None},
    {S::OurSideShut, E::Reset, S::Done, V::Reset},
    {S::OurSideShut, E::BoundPassed, S::AckKeptOpen, V::None},
    {S::AckAfterClose, E::Acknowledged, S::Done, V::Orderly},
    {S::AckAfterClose, E::Reset, S::Done, V::Reset},
    {S::AckAfterClose, E::AckUnknown, S::Done, V::Unconfirmed},
    {S::AckAfterClose, E::BoundPassed, S::Done, V::Unacknowledged},
    {S::AckKeptOpen, E::Acknowledged, S::Done, V::KeptOpen},
    {S::AckKeptOpen, E::Reset, S::Done, V::Reset},
    {S::AckKeptOpen, E::AckUnknown, S::Done, V::Unconfirmed},
    {S::AckKeptOpen, E::BoundPassed, S::Done, V::Unacknowledged},
};

}  // namespace

// A linear search; nullptr for a pair with no row, which endStep treats as no step.
const EndTransition* endTransition(EndState state, EndEvent event) {
    for (const EndTransition& row : kEndTable) {
        if (row.from == state && row.event == event) {
            return &row;
        }
    }
    return nullptr;
}

EndOutcome endOutcome(EndVerdict verdict, const EndFacts& facts) {
    const std::string running(facts.running);
    const std::uint64_t all = facts.sent + facts.unsent;
    // Example: 10 sent, 4 unacknowledged and 2 unsent give "took only 6 of 12 bytes".
    const std::string taken = "the controller took only " +
                              std::to_string(facts.sent - facts.unacknowledged) + " of " +
                              std::to_string(all) + " bytes " + running;
    switch (verdict) {
        case V::None:
        case V::Orderly:
        case V::KeptOpen:
            return {kExitSuccess, {}};
        case V::Reset:
            return {kExitFailure, "the controller reset the connection " + running};
        case V::NotTaken:
        case V::Unacknowledged:
            return {kExitFailure, taken};
        case V::Unconfirmed:
            return {kExitFailure, "could not confirm delivery " + running};
    }
    // Reached only by a verdict value that none of the cases names.
    return {kExitFailure, "the connection ended " + running};
}

std::string_view endEventWords(EndVerdict verdict) {
    switch (verdict) {
        case V::Orderly:
            return "closed in order";
        case V::Reset:
            // Empty, so endStep tells nothing; lost() has already told the reset.
            return {};
        case V::None:
        case V::KeptOpen:
        case V::NotTaken:
        case V::Unacknowledged:
        case V::Unconfirmed:
            break;
    }
    return "disconnected";
}

}  // namespace ctl
