/*
 * Turns what the window shows into one status-line note, testing reasons in a fixed order so only
 * the first that applies is shown; empty means nothing to explain.
 */
#include "app/status_notes.h"

#include "app/status_text.h"

std::string statusNote(const ConnectFacts& facts) {
    if (facts.polling && !facts.live) {
        return "Polling without a session: each read fails until you connect again";
    }
    if (facts.enabled) {
        return {};
    }
    // Names the action a click would take, e.g. live with a bad port gives "Disconnect needs a
    // port number of digits only".
    const std::string button = facts.live ? "Disconnect" : "Connect";
    if (facts.patternRunning) {
        return button + " waits for the pattern run to end";
    }
    // While live, the address box is not looked at.
    if (!facts.live && !facts.addressValid) {
        return "Connect needs a dotted IPv4 address";
    }
    if (!facts.portValid) {
        return button + " needs a port number of digits only";
    }
    return {};
}

std::string droppedRowsNote(std::uint64_t rows, bool allInCapture) {
    if (rows == 0) {
        return {};
    }
    std::string note = status_text::grouped(rows) + " older rows dropped";
    if (allInCapture) {
        note += "; all are in the capture file";
    }
    return note;
}
