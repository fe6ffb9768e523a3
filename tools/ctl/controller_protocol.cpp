/*
 * Forwards qm47ctl's frame builders and hex parser to the protocol library, and wraps its chunk
 * decoder in StreamDecoder. StreamDecoder keeps the decoder's state byte between calls, so each
 * chunk is decoded from where the previous one stopped.
 */
#include "ctl/controller_protocol.h"

#include "protocol/frames.h"
#include "protocol/hex_text.h"
#include "protocol/nvt_decoder.h"

namespace ctl {

// StreamDecoder starts its state at 0.
static_assert(protocol::nsData == 0);

std::string aytProbe() {
    return std::string(protocol::kAytProbe);
}

std::string readInputsRequest() {
    return std::string(protocol::kReadInputsRequest);
}

std::string writeOutputsFrame(std::uint8_t mask) {
    return protocol::writeOutputsFrame(mask);
}

bool hexTextToBytes(std::string_view text, std::string& bytes) {
    return protocol::HexTextToBytes(std::string(text), bytes);
}

// The saved byte is cast back to NvtState, passed to decodeChunk by reference and stored again
// afterwards; every report mask the callback receives is appended in arrival order.
DecodedChunk StreamDecoder::decode(std::string_view chunk, bool filterNop, bool wantHex) {
    DecodedChunk decoded;
    auto state = static_cast<protocol::NvtState>(state_);
    protocol::ChunkLines lines;
    protocol::decodeChunk(chunk, state, filterNop, wantHex, lines,
                          [&decoded](std::uint8_t mask) { decoded.reports.push_back(mask); });
    state_ = state;
    decoded.text = std::move(lines.text);
    decoded.hex = std::move(lines.hex);
    return decoded;
}

}  // namespace ctl
