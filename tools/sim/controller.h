// One simulated controller: its listening socket, the one connection it serves at a time, its
// outputs and inputs, its faults, its timed commands, the hold of a long link and a replayed
// capture. It never waits: the rack's loop tells it what is ready and when it is due, and it
// says which descriptors it wants watched. Output goes through a bounded queue on a
// non-blocking socket, so a peer that stops reading cannot stall the loop; it is dropped when
// the queue overflows.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/delay_line.h"
#include "sim/device_parser.h"
#include "sim/input_script.h"
#include "sim/options.h"
#include "sim/poller.h"
#include "sim/replay_file.h"
#include "sim/replay_player.h"

namespace sim {

// The connection being served. At namespace scope rather than nested: a nested type with
// member initialisers is not yet default-constructible where the enclosing class declares its
// std::optional, which clang rejects.
struct ServedConnection {
    int fd = -1;
    DeviceParser parser;
    std::string out;  // bytes from `outHead` on are due and still to be written
    std::size_t outHead = 0;
    std::uint64_t frames = 0;
    std::uint64_t floodLeft = 0;
    std::uint64_t textLines = 0;
    bool silent = false;
    bool peerEof = false;  // the peer's end was read (after the inbound hold)
    bool peerEofSeen = false;
    std::chrono::steady_clock::time_point peerEofDue;
    enum class Phase { Serving, Ending } phase = Phase::Serving;
    bool endByReset = false;
    bool unreadAtClose = false;         // bytes after the last frame were left unread
    std::array<bool, 256> refusedDo{};  // options refused once already
    std::array<bool, 256> refusedWill{};
    std::string endReason;
    // Over a long link the close travels after the last byte, as late as it would.
    std::optional<std::chrono::steady_clock::time_point> closeDue;
    std::chrono::steady_clock::time_point nextNop, nextText, nextWrite, deadline;
    std::vector<std::pair<std::chrono::steady_clock::time_point, TimedCommand>> afterAccept;
    std::optional<ReplayPlayer> replay;

    std::size_t pending() const { return out.size() - outHead; }
};

class Controller {
  public:
    using Clock = std::chrono::steady_clock;

    struct Setup {
        std::size_t number = 1;  // c1, c2, ...
        std::string name;        // empty for a lone controller: its log lines carry no name
        Options options;
        std::vector<TimedCommand> script;
        std::shared_ptr<const ReplayFile> replay;
        Clock::time_point started;
    };

    Controller(Setup setup, Poller& poller);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Binds and listens on `port` (0: a free one); on failure `error` says why.
    bool open(std::uint16_t port, std::string& error);
    std::uint16_t port() const { return port_; }
    // "127.0.0.1:5000" or "[::1]:5000", once open.
    const std::string& listening() const { return listening_; }
    const std::string& name() const { return name_; }

    // Poller tags: even for the listening socket, odd for the connection.
    std::uint64_t listenTag() const { return 2 * (number_ - 1); }
    std::uint64_t connectionTag() const { return listenTag() + 1; }

    void onReady(std::uint64_t tag, std::uint32_t events);
    // Timers, held bytes, replay, closing; then the watch is brought up to date.
    void step(Clock::time_point now);
    // When step() has something to do next, or time_point::max().
    Clock::time_point due() const;

    void run(const SimCommand& command, std::string_view source);
    // A timed command from standard input: 'at' and 'every' count from the start, 'after'
    // from each later connection and from now for the current one.
    void schedule(const TimedCommand& command);
    std::uint8_t inputs() const { return inputs_; }
    std::uint8_t outputs() const { return outputs_; }
    void log(std::string_view line) const;

  private:
    using Connection = ServedConnection;

    void logFrame(std::string_view line) const;
    void updateWatch(Clock::time_point now);

    void acceptOne();
    void readConnection();
    void feed(std::string_view bytes);
    void writeConnection();
    void runTimers(Clock::time_point now);
    void runScript(Clock::time_point now);
    void playReplay(Clock::time_point now);
    void progress(Clock::time_point now);
    void closeConnection(bool reset, std::string_view why);
    void peerFinished();
    bool wantsWrite(Clock::time_point now) const;
    bool floodWaiting() const;
    bool reading() const;

    bool onUnit(const RxUnit& unit);
    void answer(const RxUnit& unit);
    void send(std::string_view bytes, std::string_view meaning);
    void sendCutReport();
    void refuseOption(const RxUnit& unit);
    void beginEnding(bool reset, std::string reason);

    Poller& poller_;
    std::size_t number_;
    std::string name_;
    std::string prefix_;  // "c7 " before each log line in a rack
    Options options_;
    std::shared_ptr<const ReplayFile> replay_;
    std::size_t nextSession_ = 0;
    Clock::time_point started_;
    // The script's 'at' and 'every' lines with the time each runs next.
    std::vector<std::pair<Clock::time_point, TimedCommand>> timed_;
    std::vector<TimedCommand> afterAccept_;

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::string listening_;
    std::uint32_t listenWatched_ = 0;
    std::uint32_t connectionWatched_ = 0;
    std::uint8_t inputs_ = 0;
    std::uint8_t outputs_ = 0;
    std::optional<Connection> conn_;
    DelayLine inbound_;
    DelayLine outbound_;
};

}  // namespace sim
