// The real TWSocket: a non-blocking POSIX TCP client driven by the event loop. One thread, no
// DNS, no SIGPIPE (every send uses MSG_NOSIGNAL).
//
// Choices beyond the TWSocket contract:
// - the address must be a dotted quad of four whole fields, each read by tk::parseInteger and
//   0..255, else 11001; the port is read the same way and must be 1..65535, else 10049. Both
//   come through OnError after connect() returns, State staying wsConnecting until then;
// - Proto other than "tcp" (any case), or connect() on a socket that is not closed, throws
//   tk::Error: a fault of the caller, for the general error report;
// - a failed attempt (refused, unreachable, time-out) raises OnError only, never
//   OnSessionConnected, and leaves State at wsClosed;
// - a send while an attempt is pending is refused with 10057; the attempt goes on;
// - a live connection that fails raises OnError with State still wsConnected; then, unless the
//   handler closed the socket, a posted call closes it and raises OnSessionClosed. Until then
//   nothing is read and sends are refused with 10057;
// - the peer's orderly close is noticed only once every byte before it was read, so
//   OnSessionClosed always follows the last OnDataAvailable;
// - it reads ahead: one recv() takes up to 64 KB, which receive() then hands out in the sizes
//   asked for, so a flood costs a system call per 64 KB instead of one per chunk;
// - a flood is offered in time slices: OnDataAvailable again and again within one turn of the
//   loop for up to kDrainSlice of the loop's clock, then the loop turns (the operator's
//   clicks, repaints) before the next slice. A clock that has not moved since the slice began
//   tells nothing of the time left (a test loop's virtual clock stands still), so then the loop
//   turns after every offer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/event_loop.h"
#include "toolkit/net/wsocket.h"

namespace tk::net {

class TcpSocket final : public TWSocket {
  public:
    // The loop must outlive the socket.
    explicit TcpSocket(tk::EventLoop& loop);
    ~TcpSocket() override;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    TSocketState state() const override { return state_; }
    int lastError() const override { return lastError_; }

    void connect() override;
    void close() override;
    int sendStr(std::string_view bytes) override;
    int receive(void* buffer, int size) override;
    std::uint64_t bytesSent() const override { return sent_; }

    // How long an attempt may take before it fails with 10060 (a loop timer).
    static constexpr tk::Millis kConnectTimeout{15000};
    // The longest run of offers before the loop gets its turn.
    static constexpr std::chrono::microseconds kDrainSlice{1500};

    // The descriptor, -1 when there is none: for tests and benches that look at the kernel's
    // side of the connection. The window never needs it.
    int descriptorForTests() const { return fd_; }

  private:
    // Alive from connect() to close(); posted calls and code that runs after a handler hold a
    // weak reference, so they never touch a closed session or a destroyed socket.
    using Session = std::shared_ptr<const char>;
    using SessionRef = std::weak_ptr<const char>;

    void failAttemptLater(int number);
    void failAttempt(int number);
    void onReady(unsigned ready);
    void finishConnect();
    void onReadable();
    // Reads what the kernel holds into the empty read-ahead buffer; false when nothing came
    // (peerEof_ or peerErrno_ tell whether the stream ended).
    bool fill();
    void offer();
    // Whether the next offer belongs to the slice begun at `sliceStart`.
    bool offerAgainNow(std::chrono::steady_clock::time_point sliceStart, std::uint64_t takenBefore);
    void postAfterOffer();
    void afterOffer();
    std::size_t buffered() const { return inEnd_ - inHead_; }
    void flush();
    void failLive(int number);
    void endSession(std::uint16_t errCode);
    void updateWatch();
    void release();

    tk::EventLoop& loop_;
    TSocketState state_ = wsClosed;
    int lastError_ = 0;

    int fd_ = -1;
    Session session_;
    tk::EventLoop::Handle watch_ = 0;
    tk::EventLoop::Handle timer_ = 0;

    std::string out_;
    std::size_t outHead_ = 0;
    std::uint64_t sent_ = 0;  // bytes the kernel accepted since connect()

    static constexpr std::size_t kReadAhead = std::size_t{64} * 1024;
    std::vector<char> in_;  // allocated at the first read
    std::size_t inHead_ = 0;
    std::size_t inEnd_ = 0;
    std::uint64_t taken_ = 0;  // bytes receive() handed out, to see that an offer was taken

    bool offering_ = false;  // OnDataAvailable runs, or its repeat is posted: read watch off
    bool broken_ = false;    // the live connection failed; its end is posted
    bool peerEof_ = false;   // a read met the peer's orderly close
    int peerErrno_ = 0;      // a read met this failure
};

}  // namespace tk::net
