// A history said in words: the event list's lines, the cursor's readout, the inputs that are
// on. Shared by the History window and qm47ctl, so both say the same thing the same way.
// Bytes that came from the network show as pictures (never as terminal commands or markup).
#pragma once

#include <cstdint>
#include <string>

#include "history/history_model.h"

namespace history {

// The local time of day to the millisecond, "12:00:01.234".
std::string clockText(Micros at);
// The UTC time as the capture file writes it, "2026-12-12T14:02:11.260118Z".
std::string utcText(Micros at);

// "0x0F"
std::string maskText(std::uint8_t mask);
// The numbers of the inputs that are on (bit clear) or of the outputs that are on (bit set):
// "3", "0 and 3", "0, 3 and 7", or "none".
std::string inputsOn(std::uint8_t mask);
std::string outputsOn(std::uint8_t mask);

// The event list's line for row i: "12:00:01.234 input 3 off → on",
// "report 0x0F, 240 times, 12:00:01.234–12:01:01.000", "12:00:02.001 outputs 0x09 (0 and 3 on)".
std::string rowWords(const Model& model, std::size_t i);

// Whether row i changed an input (a report whose mask differs from the reading before it, or
// the first reading of a session).
bool changesInputs(const Model& model, std::size_t i);

// The cursor's readout: the time, the session, and both masks with what is on.
// "12:00:01.234 connected · inputs 0xF7 (3 on) · outputs 0x09 (0 and 3 on)"
std::string readout(const Model& model, Micros at);

}  // namespace history
