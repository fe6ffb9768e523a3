// The status line's notes: what the window cannot do now, and why. Plain functions of what the
// window shows, so each rule is checked without a window.
#pragma once

#include <cstdint>
#include <string>

struct ConnectFacts {
    bool live = false;            // the button reads "&Disconnect"
    bool enabled = false;         // the button takes clicks
    bool patternRunning = false;  // the pattern run holds it
    bool addressValid = false;    // the address box passes its check
    bool portValid = false;       // the port box passes its check
    bool polling = false;         // Read Repeatedly runs
};

// Empty while there is nothing to explain. Polling without a live session (the designed state
// after the controller closed while Read Repeatedly was ticked) comes first: it fills the log.
std::string statusNote(const ConnectFacts& facts);

// "1,234 older rows dropped", and whether the capture holds them; empty for none.
std::string droppedRowsNote(std::uint64_t rows, bool allInCapture);
