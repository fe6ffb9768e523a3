// The one TCP connection to the controller: a non-blocking socket driven by poll(), never by
// threads. Bytes to send are queued and written as the socket takes them; every received chunk
// (255 bytes at most, as the window takes them) goes through the window's decoder at once, so
// input reports are kept in arrival order whatever command is waiting. Each wait also watches
// the stop signal, so SIGINT and SIGTERM end any wait at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/endpoint.h"
#include "protocol/nvt_decoder.h"
#include "toolkit/posix/signal_pipe.h"

namespace ctl {

using Clock = std::chrono::steady_clock;

// One received chunk as the window's decoder reads it.
struct DecodedChunk {
    std::string text;                   // plain data, 8-bit and unchanged
    std::string hex;                    // "FF FA 2C " (only when asked for)
    std::vector<std::uint8_t> reports;  // input masks, in arrival order
};

struct InputReport {
    std::uint8_t mask;
    std::chrono::system_clock::time_point time;
};

class Connection {
  public:
    enum class Wake { Ok, Stopped, Ended };

    struct Opening {
        int fd = -1;
        std::string error;  // in words, for "qm47ctl: ADDRESS:PORT: <error>"
        int signal = 0;     // the stop signal that ended the attempt
    };
    // Connects within `bound`.
    static Opening open(const Endpoint& endpoint, std::chrono::milliseconds bound,
                        posix::SignalPipe& stop);

    // Takes `fd` from a successful open().
    Connection(int fd, posix::SignalPipe& stop, bool filterNop);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Queued behind what waits; written by the waits.
    void queue(std::string_view bytes);
    std::size_t pending() const { return out_.size() - outHead_; }
    Clock::time_point lastWrite() const { return lastWrite_; }

    // One round of waiting, until `wake` at the latest: reads what came, writes what it can.
    // Stopped once a stop signal came (and from then on at once) unless `watchStop` is off;
    // Ended once the controller closed or reset the connection, after everything received before
    // that was decoded.
    Wake pumpOnce(Clock::time_point wake, bool watchStop = true);

    bool ended() const { return peerClosed_ || reset_; }
    // The stop signal that came, or 0.
    int stopSignal() {
        stop_.take();
        return stop_.received();
    }
    // "the controller closed the connection" or "... reset ...", for a connection that ended.
    std::string endText() const;

    // Every input report decoded since the caller last cleared them, in arrival order.
    std::vector<InputReport>& reports() { return reports_; }
    // Received text is kept only while collecting (the ayt answer), its first 64 KiB.
    void collectText(bool on);
    const std::string& text() const { return text_; }
    Clock::time_point lastTextTime() const { return lastText_; }
    // Called with every decoded chunk while set (listen); wantHex adds the chunk's hex line.
    using ChunkHandler = std::function<void(const DecodedChunk&)>;
    void onChunk(ChunkHandler handler, bool wantHex);

    // Our half closed after the queued bytes went out; then what the controller still sends is
    // read (so that closing does not reset) until it closes too or `bound` passes.
    void closeInOrder(std::chrono::milliseconds bound);

  private:
    void readChunks();
    void writeQueued();

    int fd_;
    posix::SignalPipe& stop_;
    bool filterNop_;
    // Carried from chunk to chunk for the whole run, as the window carries it.
    protocol::NvtState decoderState_ = protocol::nsData;
    std::string out_;
    std::size_t outHead_ = 0;
    Clock::time_point lastWrite_ = Clock::now();
    bool peerClosed_ = false;
    bool reset_ = false;
    bool stopped_ = false;

    std::vector<InputReport> reports_;
    bool collectText_ = false;
    std::string text_;
    Clock::time_point lastText_{};
    ChunkHandler onChunk_;
    bool wantHex_ = false;
};

}  // namespace ctl
