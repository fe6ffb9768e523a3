// What listen prints for the bytes the controller sends. As text (the default) the stream
// passes through as it came, made safe for a terminal, with CR LF, LF and a lone CR as line ends
// wherever TCP cut it; --hex gives an offset hex dump with a printable column; --chunks shows
// each received chunk on its own with its arrival time; --json one object per chunk with the
// exact bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ctl/telnet_reader.h"

namespace ctl {

class ListenOutput {
  public:
    enum class Mode { Text, HexDump, Chunks };
    using Clock = std::chrono::steady_clock;
    // A part line of the hex dump is shown once the controller has been quiet this long.
    static constexpr std::chrono::milliseconds kHexLineQuiet{100};

    // `hex`: with --json or --chunks, add each chunk's bytes in hex.
    ListenOutput(Mode mode, bool json, bool hex) : mode_(mode), json_(json), hex_(hex) {}

    // What to print for one chunk: `raw` as received, `read` as the Telnet reader took it.
    std::string chunk(std::string_view raw, const ReceivedChunk& read,
                      std::chrono::system_clock::time_point arrived);
    // When a held part line of the hex dump is due, if one is held.
    std::optional<Clock::time_point> flushDue() const;
    std::string flushIdle();
    // What is still held, and a line end if the text stopped inside a line.
    std::string finish();

  private:
    std::string textChunk(std::string_view text);
    std::string hexLine(std::string_view bytes);
    std::string hexChunk(std::string_view raw);

    Mode mode_;
    bool json_;
    bool hex_;
    bool afterCr_ = false;      // the text's last byte was CR: an LF next is part of its line end
    bool midLine_ = false;      // text printed since the last line end
    std::uint64_t offset_ = 0;  // of the first byte of `held_` in the stream
    std::string held_;          // the hex dump's part line
    std::string utf8Held_;      // the start of a character whose rest is still to come
    Clock::time_point lastBytes_{};
};

}  // namespace ctl
