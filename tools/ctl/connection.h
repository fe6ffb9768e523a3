// The one TCP connection to the controller: a non-blocking socket driven by poll(), never by
// threads. Bytes to send are queued and written as the socket takes them; every received chunk
// (255 bytes at most, as the window takes them) is read at once, so input reports are kept in
// arrival order whatever command is waiting, and option requests are refused as they come. Each
// wait also watches the stop signal, so a stop signal ends any wait at once.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/connection_end.h"
#include "ctl/endpoint.h"
#include "ctl/telnet_reader.h"
#include "protocol/capture_line.h"
#include "toolkit/posix/signal_pipe.h"

namespace ctl {

using Clock = std::chrono::steady_clock;

struct InputReport {
    std::uint8_t mask;
    std::chrono::system_clock::time_point time;
};

class Connection {
  public:
    enum class Wake { Ok, Stopped, Ended };

    struct Opening {
        int fd = -1;
        std::string error;       // in words, for "qm47ctl: ADDRESS:PORT: <error>"
        bool retryable = false;  // refused or timed out: another attempt may succeed
        bool late = false;       // the bound passed: no connection (or no address) in time
        int signal = 0;          // the stop signal that ended the attempt
    };
    // Looks the host up and connects, all within `bound`, to the first of the endpoint's
    // addresses that takes the connection (a name may stand for several).
    static Opening open(const Endpoint& endpoint, std::chrono::milliseconds bound,
                        posix::SignalPipe& stop);

    // Takes `fd` from a successful open(). `notice` hears what was dropped or refused.
    Connection(int fd, posix::SignalPipe& stop, bool filterNop,
               std::function<void(const std::string&)> notice = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Queued behind what waits; written by the waits. `what` names the command the bytes
    // carry ("write 0x05"), for the message when the controller ends the connection after it.
    void queue(std::string_view bytes, std::string what);
    // The command that runs now, as Session::starting named it.
    const std::string& runningCommand() const { return running_; }
    std::size_t pending() const { return out_.size() - outHead_; }
    // The command that runs now ("listen"), for the words of an end that comes during it.
    void running(std::string command);
    Clock::time_point lastWrite() const { return lastWrite_; }

    // One round of waiting, until `wake` at the latest: reads what came, writes what it can.
    // Stopped once a stop signal came (and from then on at once); Ended once the controller
    // closed or reset the connection, after everything received before that was read.
    Wake pumpOnce(Clock::time_point wake);

    bool ended() const { return peerClosed_ || reset_; }
    bool wasReset() const { return reset_; }
    // The stop signal that came, or 0.
    int stopSignal() const { return stop_.received(); }
    // "the controller reset the connection after write 0x05", for a connection that ended.
    std::string endText() const;
    // "after write 0x05", "during listen" or "before any command": what the end came after.
    std::string endContext() const;

    // Every input report read since the caller last cleared them, in arrival order.
    std::vector<InputReport>& reports() { return reports_; }
    // Received text is kept only while collecting (the ayt answer), its first 64 KiB.
    void collectText(bool on);
    const std::string& text() const { return text_; }
    Clock::time_point lastTextTime() const { return lastText_; }
    // Called with every chunk as received and as read while set (listen).
    using ChunkHandler = std::function<void(std::string_view raw, const ReceivedChunk&)>;
    void onChunk(ChunkHandler handler) { onChunk_ = std::move(handler); }

    // Called with every chunk received and every piece the kernel took, exactly as they went
    // over the wire, and with the connection's end in words as it is found ("closed by the
    // controller", "reset by the controller", "closed in order", "disconnected"): the trace of
    // a check run, a capture file.
    using WireTap =
        std::function<void(protocol::CaptureDirection direction, std::string_view bytes)>;
    void onWire(WireTap tap) { onWire_ = std::move(tap); }

    // Ends the connection in order by the machine of connection_end.h, within `bound`: every
    // queued byte and every answer owed goes out, our side shuts, the controller's side closes
    // (what it still sends is read, so that closing does not reset), and the kernel confirms
    // it holds none of our bytes. A stop signal does not cut it short: the bound keeps it short.
    EndVerdict closeInOrder(std::chrono::milliseconds bound);
    // Bytes handed to the kernel, and of those the ones the controller had not acknowledged
    // when the close ended.
    std::uint64_t sent() const { return sent_; }
    std::uint64_t unacknowledged() const { return unacknowledged_; }

  private:
    void readChunks();
    void writeQueued();
    // Queues the refusals the reader made, each unless the same one still waits to go out: a
    // peer that repeats itself faster than it reads cannot grow the queue.
    void queueReplies(std::string_view replies);
    // One step of the end's machine.
    void endStep(EndEvent event);
    // The connection failed with `err` while reading or writing.
    void lost(int err);
    void noteEnd();
    // Waits until the kernel holds none of our bytes unacknowledged, at most until `deadline`.
    EndEvent awaitAcknowledged(Clock::time_point deadline);
    void tell(std::string_view words);

    int fd_;
    bool stopCame();

    posix::SignalPipe& stop_;
    TelnetReader reader_;
    std::function<void(const std::string&)> notice_;
    std::string out_;
    std::size_t outHead_ = 0;
    Clock::time_point lastWrite_ = Clock::now();
    std::string lastSent_;     // what the last queued bytes carried
    std::string running_;      // the command that runs
    std::string endedDuring_;  // the command that had sent nothing yet when the end came
    bool runningSent_ = false;
    std::uint64_t queued_ = 0;  // every byte ever queued, and of those handed to the kernel:
    std::uint64_t sent_ = 0;
    std::uint64_t unacknowledged_ = 0;
    // Per refusal (WONT or DONT, per option): where its last copy ends in the queued bytes.
    std::array<std::uint64_t, 512> replyEnd_{};
    EndState end_ = EndState::Draining;
    EndVerdict verdict_ = EndVerdict::None;
    bool inputEmpty_ = true;  // the last round read everything there was
    bool shutDown_ = false;
    bool peerClosed_ = false;
    bool peerClosedFirst_ = false;  // its FIN came before ours
    bool reset_ = false;
    bool stopped_ = false;
    bool watchStop_ = true;

    std::vector<InputReport> reports_;
    bool collectText_ = false;
    std::string text_;
    Clock::time_point lastText_{};
    ChunkHandler onChunk_;
    WireTap onWire_;
};

}  // namespace ctl
