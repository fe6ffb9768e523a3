// How qm47ctl reads the controller's byte stream. Stricter than the window's decoder on purpose:
// a script trusts what qm47ctl prints, so only the exact seven-byte frame FF FA 2C 96 mask FF F0
// is an input report (the mask raw, 0xFF included, as the controller sends it). Every other
// subnegotiation is named and dropped, option requests are answered with a refusal each, and no
// Telnet byte reaches the text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ctl {

// What one received chunk held.
struct ReceivedChunk {
    std::string text;                   // data bytes, IAC IAC as one 0xFF
    std::vector<std::uint8_t> reports;  // input masks, in arrival order
    std::vector<std::string> notices;   // what was dropped and why, for --verbose
    std::string replies;                // refusals to send back
};

class TelnetReader {
  public:
    // `filterNop`: drop bare NOP bytes (0xF1) from the text, as the window's "NVT echo filter".
    explicit TelnetReader(bool filterNop) : filterNop_(filterNop) {}

    // Reads `bytes` on from where the previous chunk left off.
    void read(std::string_view bytes, ReceivedChunk& out);

  private:
    enum class State { Data, Iac, Option, Sub, SubMask, SubIac };

    void command(std::uint8_t code, ReceivedChunk& out);
    void option(std::uint8_t option, ReceivedChunk& out);
    void endSubnegotiation(bool complete, ReceivedChunk& out);

    bool filterNop_;
    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    // The subnegotiation being read: its first bytes, and how many there were in all.
    std::string sub_;
    std::size_t subSize_ = 0;
};

}  // namespace ctl
