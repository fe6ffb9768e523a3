// The receive side of the controller connection: a Telnet NVT decoder that turns one received
// chunk into the log's two lines (the plain text and a hex dump of every byte) and reports each
// input report it meets. It owns no state: the caller keeps the NvtState and carries it from
// chunk to chunk, so a frame may arrive split anywhere. It never reads a socket or writes the log.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/frames.h"
#include "protocol/hex_text.h"

namespace protocol {

enum NvtState : std::uint8_t {
    nsData = 0,         // plain data
    nsIac = 1,          // IAC seen: the next byte is a command
    nsSubneg = 2,       // inside a subnegotiation, after IAC SB
    nsComPort = 3,      // inside a subnegotiation, after the controller option byte
    nsInputReport = 4,  // the next byte is the input mask
};

// One received chunk's log lines.
struct ChunkLines {
    std::string text;
    std::string hex;
};

// Decodes one chunk starting from `state` and leaves `state` where the last byte put it.
// Clears `out` first. text: the plain data bytes, 8-bit and unchanged (NUL, CR, LF, 0x80-0xFF
// included). hex (only when wantHex): every byte of the chunk, whatever its role, as two uppercase
// hex digits and one blank. onReport(mask) runs once per input report, in order, as it is met,
// so the indicators change before the chunk's lines are logged. filterNop drops a bare NOP
// (0xF1) from the text; IAC NOP is always dropped.
template <std::invocable<std::uint8_t> OnReport>
void decodeChunk(std::string_view chunk, NvtState& state, bool filterNop, bool wantHex,
                 ChunkLines& out, OnReport&& onReport) {
    out.hex.clear();
    if (wantHex) {
        appendHexDump(chunk, out.hex);
    }
    // The text is never longer than the chunk: room for all of it, cut to size at the end.
    out.text.resize(chunk.size());
    char* text = out.text.data();
    // The byte that data drops besides IAC: a bare NOP when filtering, else IAC again (none).
    const std::uint8_t droppedNop = filterNop ? kNop : kIac;
    // A value this decoder never leaves behind counts as plain data.
    NvtState s = state <= nsInputReport ? state : nsData;
    for (const char c : chunk) {
        const auto b = static_cast<std::uint8_t>(c);
        switch (s) {
            case nsData:
                if (b == kIac) {
                    s = nsIac;
                } else if (b != droppedNop) {
                    *text++ = c;
                }
                break;
            case nsIac:
                // IAC IAC is one data byte 0xFF and leaves the decoder in command state, so the
                // byte after it is read as a command: "FF FF 41" gives 0xFF alone.
                if (b == kIac) {
                    *text++ = c;
                } else {
                    s = b == kSb ? nsSubneg : nsData;
                }
                break;
            case nsSubneg:
                if (b == kControllerOption) {
                    s = nsComPort;
                } else if (b == kIac) {
                    s = nsIac;
                }
                break;
            case nsComPort:
                if (b == kInputReportCode) {
                    s = nsInputReport;
                } else if (b == kIac) {
                    s = nsIac;
                }
                break;
            case nsInputReport:
                // The mask travels raw: any value, 0xFF included, is the mask.
                onReport(b);
                s = nsSubneg;
                break;
        }
    }
    out.text.resize(static_cast<std::size_t>(text - out.text.data()));
    state = s;
}

}  // namespace protocol
