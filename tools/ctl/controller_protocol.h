// Everything qm47ctl takes from the window's protocol code, in one place: the frames it sends,
// the hex entry parser and the receive decoder. The rest of qm47ctl sees only these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ctl {

std::string aytProbe();
std::string readInputsRequest();
std::string writeOutputsFrame(std::uint8_t mask);

// The window's hex entry parser: true and the bytes for a well-formed text.
bool hexTextToBytes(std::string_view text, std::string& bytes);

// One received chunk as the window's decoder sees it.
struct DecodedChunk {
    std::string text;                   // plain data, 8-bit and unchanged
    std::string hex;                    // "FF FA 2C " (only when asked for)
    std::vector<std::uint8_t> reports;  // input masks, in arrival order
};

// The window's receive decoder with its state, carried from chunk to chunk for the whole run.
class StreamDecoder {
  public:
    DecodedChunk decode(std::string_view chunk, bool filterNop, bool wantHex);

  private:
    std::uint8_t state_ = 0;  // the decoder's NvtState, starting as plain data
};

}  // namespace ctl
