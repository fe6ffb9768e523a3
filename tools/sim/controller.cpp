/*
 * Simulates one controller listening on a TCP socket and serving at most one accepted connection
 * at a time. The loop drives it through onReady, for readiness events, and step, for the passing
 * of time; due tells the loop when step is next needed. Received bytes may be held in the inbound
 * line before the connection's parser hands them to onUnit, which logs, answers, counts frames and
 * may begin ending the connection. Output goes through send, either into the outbound line or
 * straight into the connection's buffer, and is written in bounded pieces. Scripts, timers, floods
 * and replayed sessions add output over time. A connection in the Ending phase is closed or reset
 * once its output is taken, when bytes arrive after the close, or when its deadline passes.
 * closeConnection empties conn_, so each later stage checks it again.
 */
#include "sim/controller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/host_address.h"
#include "protocol/frames.h"
#include "protocol/hex_text.h"
#include "sim/hex.h"
#include "sim/replay_player.h"

namespace sim {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kAytAnswer = "QM47 simulator here\r\n";
constexpr std::string_view kFloodLine =
    "The quick brown fox jumps over the lazy dog 0123456789\r\n";
// The flood is topped up only while fewer than 64 KiB are unsent, and each top-up adds at most 64
// KiB.
constexpr std::size_t kFloodRefill = std::size_t{64} * 1024;
// Each call to writeConnection sends at most 16 KiB.
constexpr std::size_t kWriteBudget = std::size_t{16} * 1024;
// send logs the first 64 bytes of a frame, followed by the frame's total size.
constexpr std::size_t kLoggedTxBytes = 64;
// A client that sends faster than a long link carries is not read further beyond this.
constexpr std::size_t kInboundHoldLimit = std::size_t{1} << 20;
// How long a connection that is being closed may go without taking any of its last bytes before
// the socket is just dropped.
constexpr auto kEndingBound = 10s;

// Quote and backslash get a backslash, CR and LF become \r and \n, and any other byte outside 20
// to 7E becomes \x plus the dump's two digits. pop_back drops the blank that appendHexDump puts
// after each pair.
std::string quoted(std::string_view bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            protocol::appendHexDump(std::string_view(&c, 1), out);
            out.pop_back();
        }
    }
    return out + "\"";
}

std::string describe(const RxUnit& u) {
    // Every pair is followed by a blank, so what follows the bytes starts right after them.
    std::string hex;
    protocol::appendHexDump(u.headView(), hex);
    if (u.headCut) {
        hex += "... ";
    }
    switch (u.kind) {
        case RxUnit::Kind::Text:
            return hex + "text " + std::to_string(u.wireBytes) + " bytes " + quoted(u.headView()) +
                   (u.headCut ? "..." : "");
        case RxUnit::Kind::Command:
            switch (u.code) {
                case protocol::kAyt:
                    return hex + "ayt";
                case protocol::kNop:
                    return hex + "nop";
                default:
                    return hex + "command " + hexByte(u.code);
            }
        case RxUnit::Kind::OptionCommand: {
            static constexpr std::array<std::string_view, 4> verbs = {"will", "wont", "do", "dont"};
            // The verbs are indexed by code - 0xFB: WILL FB is 0, WONT FC is 1, DO FD is 2 and
            // DONT FE is 3. This relies on option commands carrying only those four codes.
            return hex + std::string(verbs[u.code - 0xFB]) + " " + hexByte(u.option);
        }
        case RxUnit::Kind::ControllerFrame:
            switch (u.code) {
                case protocol::kWriteOutputsCommand:
                    return hex + "write-outputs " + hexByte(u.data);
                case protocol::kReadInputsCommand:
                    return hex + "read-inputs";
                default:
                    return hex + "controller-command " + hexByte(u.code) + " " + hexByte(u.data) +
                           " ignored";
            }
        case RxUnit::Kind::Subnegotiation:
            return hex + "subnegotiation option " + hexByte(u.option) + ", " +
                   std::to_string(u.wireBytes) + " bytes" + (u.terminated ? "" : ", cut short");
    }
    return hex;
}

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

// The two delay lines get the third arguments 2n and 2n+1, which differ for every controller and
// direction.
Controller::Controller(Setup setup, Poller& poller)
    : poller_(poller),
      number_(setup.number),
      name_(std::move(setup.name)),
      prefix_(name_.empty() ? std::string() : name_ + " "),
      options_(std::move(setup.options)),
      replay_(std::move(setup.replay)),
      started_(setup.started),
      inputs_(options_.inputs),
      inbound_(options_.latency, options_.jitter, static_cast<std::uint32_t>(2 * number_)),
      outbound_(options_.latency, options_.jitter, static_cast<std::uint32_t>(2 * number_ + 1)) {
    // After commands count from each accept, so they are kept in afterAccept_ and copied into
    // every new connection. All other commands count from started_.
    for (const TimedCommand& command : setup.script) {
        if (command.when == TimedCommand::When::After) {
            afterAccept_.push_back(command);
        } else {
            timed_.emplace_back(started_ + command.time, command);
        }
    }
}

Controller::~Controller() {
    if (conn_) {
        ::close(conn_->fd);
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
    }
}

// Tries each resolved address until one binds and listens; error keeps the last failure.
bool Controller::open(std::uint16_t port, std::string& error) {
    const auto host = tools::parseHost(options_.host);
    if (!host) {
        error = "not an address";
        return false;
    }
    const auto addresses = tools::resolve(*host, port, true, error);
    for (const auto& address : addresses) {
        listenFd_ = ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listenFd_ < 0) {
            error = errnoText("socket");
            continue;
        }
        const int one = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address.address), address.size) ==
                0 &&
            ::listen(listenFd_, 8) == 0) {
            sockaddr_storage bound{};
            socklen_t size = sizeof bound;
            ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &size);
            listening_ = tools::addressText(reinterpret_cast<const sockaddr*>(&bound));
            port_ =
                static_cast<std::uint16_t>(std::stoi(listening_.substr(listening_.rfind(':') + 1)));
            listenWatched_ = EPOLLIN;
            if (!poller_.watch(listenFd_, listenTag(), listenWatched_)) {
                error = errnoText("epoll_ctl");
                return false;
            }
            return true;
        }
        error = errnoText("bind");
        ::close(listenFd_);
        listenFd_ = -1;
    }
    return false;
}

void Controller::log(std::string_view line) const {
    std::string text = prefix_;
    text += line;
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void Controller::logFrame(std::string_view line) const {
    if (!options_.quiet) {
        log(line);
    }
}

void Controller::onReady(std::uint64_t tag, std::uint32_t events) {
    if (tag == listenTag()) {
        // A connection is accepted only while none is open; a second client waits in the listen
        // backlog of 8.
        if (!conn_ && (events & EPOLLIN) != 0) {
            acceptOne();
        }
        return;
    }
    if (!conn_) {
        return;
    }
    // Once end of file has been seen, reading stops, so it is not reported a second time.
    if ((events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0 && !conn_->peerEofSeen) {
        readConnection();
    }
    if (conn_ && (events & (EPOLLOUT | EPOLLERR)) != 0) {
        writeConnection();
    }
    // This runs after the read and write above have had their chance to take or send bytes.
    if (conn_ && (events & (EPOLLERR | EPOLLHUP)) != 0 && conn_->peerEofSeen) {
        // Gone both ways while we still held bytes for it: nobody is left to take them.
        closeConnection(false, "connection closed by peer");
    }
}

// The order of the stages matters. Script commands run first, so they can change the inputs or
// start ending before anything is answered. Next come delayed input, a delayed end of file, the
// replay, the peer's finish, the timers, delayed output, writing, and progress. Any stage can
// close the connection, which is why conn_ is checked again between them.
void Controller::step(Clock::time_point now) {
    runScript(now);
    if (conn_) {
        if (const std::string in = inbound_.takeDue(now); !in.empty()) {
            feed(in);
        }
        // peerEof becomes true only when the inbound line is empty and peerEofDue has passed, so
        // the end of file never arrives ahead of the bytes that came before it.
        if (conn_ && conn_->peerEofSeen && !conn_->peerEof && inbound_.empty() &&
            now >= conn_->peerEofDue) {
            conn_->peerEof = true;
            if (conn_->replay) {
                // What the controller did after the program's last frame still happens.
                conn_->replay->clientDone();
            }
        }
        if (conn_) {
            playReplay(now);
        }
        if (conn_ && conn_->peerEof && (!conn_->replay || conn_->replay->done())) {
            peerFinished();
        }
        if (conn_) {
            runTimers(now);
        }
        if (conn_) {
            if (const std::string due = outbound_.takeDue(now); !due.empty()) {
                conn_->out += due;
                if (conn_->phase == Connection::Phase::Ending) {
                    conn_->deadline = now + kEndingBound;  // its time to take them starts now
                }
            }
            if (wantsWrite(now)) {
                writeConnection();
            }
        }
        if (conn_) {
            progress(now);
        }
    }
    updateWatch(now);
}

// With nothing left unsent, the connection closes at once. Otherwise a connection that is still
// Serving starts ending, and one already Ending is left for progress to finish.
void Controller::peerFinished() {
    Connection& c = *conn_;
    if (c.phase == Connection::Phase::Ending && c.endByReset) {
        return;  // a reset is on its way, whether the peer still reads or not
    }
    // Output still in the delay line counts as unsent, just as output in the buffer does.
    if (c.pending() == 0 && !outbound_.holds()) {
        closeConnection(false, c.phase == Connection::Phase::Serving
                                   ? "connection closed by peer"
                                   : "connection closed (" + c.endReason + ")");
    } else if (c.phase == Connection::Phase::Serving) {
        // Half-closed peer: it may still read what it asked for.
        beginEnding(false, "peer closed");
    }
}

// The listening socket is watched only while there is no connection. The connection is watched for
// EPOLLIN while reading() holds and for EPOLLOUT while wantsWrite holds. epoll is changed only
// when the wanted events differ from the ones last set.
void Controller::updateWatch(Clock::time_point now) {
    const std::uint32_t listen = conn_ ? 0U : static_cast<std::uint32_t>(EPOLLIN);
    if (listen != listenWatched_) {
        listenWatched_ = listen;
        poller_.change(listenFd_, listenTag(), listen);
    }
    if (conn_) {
        const std::uint32_t want = (reading() ? static_cast<std::uint32_t>(EPOLLIN) : 0U) |
                                   (wantsWrite(now) ? static_cast<std::uint32_t>(EPOLLOUT) : 0U);
        if (want != connectionWatched_) {
            connectionWatched_ = want;
            poller_.change(conn_->fd, connectionTag(), want);
        }
    }
}

bool Controller::reading() const {
    // Reading stops once the inbound line holds 1 MiB, so the kernel's buffers fill and TCP slows
    // the client.
    return conn_ && !conn_->peerEofSeen && inbound_.heldBytes() < kInboundHoldLimit;
}

bool Controller::floodWaiting() const {
    // Output waiting in the outbound line counts too, so a long link cannot make the flood grow
    // without bound.
    return conn_ && conn_->floodLeft > 0 && !conn_->silent &&
           conn_->pending() + outbound_.heldBytes() < kFloodRefill;
}

bool Controller::wantsWrite(Clock::time_point now) const {
    // With split writes, nothing is written before nextWrite.
    return conn_ && conn_->pending() > 0 && (!options_.splitWrites || now >= conn_->nextWrite);
}

// Returns the earliest time at which step has work to do. time_point::min() means at once, since a
// flood refill is waiting. Without a connection only timed_ matters. A connection that is Serving
// and not silent adds the nop and text timers; an Ending one adds its deadline.
Controller::Clock::time_point Controller::due() const {
    auto due = Clock::time_point::max();
    auto consider = [&due](Clock::time_point t) { due = std::min(due, t); };
    for (const auto& entry : timed_) {
        consider(entry.first);
    }
    if (!conn_) {
        return due;
    }
    const Connection& c = *conn_;
    if (floodWaiting()) {
        return Clock::time_point::min();
    }
    for (const auto& entry : c.afterAccept) {
        consider(entry.first);
    }
    if (c.phase == Connection::Phase::Serving && !c.silent) {
        if (options_.nopEvery) {
            consider(c.nextNop);
        }
        if (options_.textEvery) {
            consider(c.nextText);
        }
    } else if (c.phase != Connection::Phase::Serving) {
        consider(c.deadline);
    }
    if (options_.splitWrites && c.pending() > 0) {
        consider(c.nextWrite);
    }
    if (const auto t = inbound_.nextDue()) {
        consider(*t);
    }
    if (const auto t = outbound_.nextDue()) {
        consider(*t);
    }
    if (c.peerEofSeen && !c.peerEof) {
        consider(c.peerEofDue);
    }
    if (c.closeDue) {
        consider(*c.closeDue);
    }
    if (c.replay) {
        if (const auto t = c.replay->nextDue()) {
            consider(*t);
        }
    }
    return due;
}

void Controller::acceptOne() {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    // accept4 fails when the client has already given up, or when another wakeup took the
    // connection first.
    if (fd < 0) {
        return;  // the peer gave up before we took it, or nothing is waiting after all
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connectionWatched_ = EPOLLIN;
    if (!poller_.watch(fd, connectionTag(), connectionWatched_)) {
        log("connection refused: " + errnoText("epoll_ctl"));
        ::close(fd);
        return;
    }
    conn_.emplace();
    Connection& c = *conn_;
    c.fd = fd;
    const auto now = Clock::now();
    c.nextWrite = now;
    if (options_.nopEvery) {
        c.nextNop = now + *options_.nopEvery;
    }
    if (options_.textEvery) {
        c.nextText = now + *options_.textEvery;
    }
    for (const TimedCommand& command : afterAccept_) {
        c.afterAccept.emplace_back(now + command.time, command);
    }
    log("connection accepted from " + tools::addressText(reinterpret_cast<const sockaddr*>(&peer)));
    if (replay_) {
        // Each accept takes the next recorded session. With none left, the connection starts
        // ending at once and sends nothing.
        if (nextSession_ < replay_->sessions.size()) {
            const ReplaySession& session = replay_->sessions[nextSession_++];
            c.replay.emplace(session, options_.speed, now);
            log("replaying session " + std::to_string(nextSession_) + " of " +
                std::to_string(replay_->sessions.size()) + " from " + replay_->path + ":" +
                std::to_string(session.line));
        } else {
            log("no recorded session left in " + replay_->path);
            beginEnding(false, "replay ended");
            return;
        }
    }
    if (options_.silentAfter == 0u) {
        c.silent = true;
        log("silent after 0 frames");
    }
    if (options_.flood > 0 && !c.silent) {
        c.floodLeft = options_.flood;
        logFrame("tx flood " + std::to_string(options_.flood) + " bytes of text");
    }
    const bool resetNow = options_.resetAfter == 0u;
    // The cut report is sent before beginEnding, because send drops output once the connection is
    // no longer Serving.
    if (resetNow || options_.closeAfter == 0u) {
        if (options_.cutLast) {
            sendCutReport();
        }
        beginEnding(resetNow, resetNow ? "reset-after 0" : "close-after 0");
    }
}

void Controller::readConnection() {
    // The buffer is static, and its bytes are used before the function returns.
    static std::array<char, std::size_t{64} * 1024> buffer;
    Connection& c = *conn_;
    const ssize_t n = ::recv(c.fd, buffer.data(), buffer.size(), 0);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return;
        }
        closeConnection(false, errno == ECONNRESET ? std::string("connection reset by peer")
                                                   : "connection error: " + errnoText("recv"));
        return;
    }
    const auto now = Clock::now();
    if (n == 0) {
        c.peerEofSeen = true;
        // When inbound bytes are being delayed, the end of file is stamped through the same line,
        // so it follows them.
        c.peerEofDue = inbound_.holds() ? inbound_.stamp(now) : now;
        return;
    }
    const std::string_view bytes(buffer.data(), static_cast<std::size_t>(n));
    if (inbound_.holds()) {
        inbound_.push(bytes, now);
    } else {
        feed(bytes);
    }
}

void Controller::feed(std::string_view bytes) {
    Connection& c = *conn_;
    if (c.phase != Connection::Phase::Serving) {
        // A controller that has closed its socket takes nothing more: the kernel would answer
        // these bytes with a reset, and so do we, so the client learns they were not read.
        closeConnection(true, "connection reset (" + c.endReason + ": bytes came after the close)");
        return;
    }
    // Fewer bytes used than given, as when onUnit returns false at the last frame, means that
    // bytes were left unread. They later turn the close into a reset.
    const std::size_t used =
        c.parser.feed(bytes, [this](const RxUnit& unit) { return onUnit(unit); });
    if (conn_ && used < bytes.size()) {
        conn_->unreadAtClose = true;
    }
}

void Controller::writeConnection() {
    Connection& c = *conn_;
    // A bounded write a turn: on loopback the kernel delivers a send in the sender's time, so
    // a fast reader of a flood would otherwise hold the loop for a whole refill, and the other
    // controllers' answers with it.
    std::size_t budget = kWriteBudget;
    while (c.pending() > 0 && budget > 0) {
        // With split writes, each send carries a single byte.
        const std::size_t size = options_.splitWrites ? 1 : std::min(c.pending(), budget);
        // With MSG_NOSIGNAL, a peer that has gone yields EPIPE instead of a SIGPIPE.
        const ssize_t n = ::send(c.fd, c.out.data() + c.outHead, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            }
            closeConnection(false, errno == ECONNRESET || errno == EPIPE
                                       ? std::string("connection reset by peer")
                                       : "connection error: " + errnoText("send"));
            return;
        }
        c.outHead += static_cast<std::size_t>(n);
        budget -= static_cast<std::size_t>(n);
        if (c.phase == Connection::Phase::Ending) {
            c.deadline = Clock::now() + kEndingBound;  // a slow reader is still a reader
        }
        if (options_.splitWrites && options_.splitGap.count() > 0) {
            c.nextWrite = Clock::now() + options_.splitGap;
            // With a gap set, only one byte goes out per turn, and the next waits for nextWrite.
            break;
        }
    }
    if (c.outHead == c.out.size()) {
        c.out.clear();
        c.outHead = 0;
    } else if (c.outHead > kFloodRefill && c.outHead > c.out.size() / 2) {
        c.out.erase(0, c.outHead);
        c.outHead = 0;
    }
}

void Controller::runTimers(Clock::time_point now) {
    Connection& c = *conn_;
    if (c.phase != Connection::Phase::Serving || c.silent) {
        return;
    }
    if (options_.nopEvery && now >= c.nextNop) {
        // If the loop ran late by more than one period, the next tick counts from now instead of
        // firing in a burst. For example, with a period of 1 s, nextNop at 10 s and now at 12.5 s,
        // 11 s is before 12.5 s, so the next tick is at 12.5 s.
        c.nextNop = std::max(c.nextNop + *options_.nopEvery, now);
        if (options_.bareNop) {
            send("\xF1", "bare-nop");
        } else {
            send("\xFF\xF1", "nop");
        }
    }
    if (options_.textEvery && now >= c.nextText) {
        c.nextText = std::max(c.nextText + *options_.textEvery, now);
        send("QM47 text line " + std::to_string(++c.textLines) + "\r\n", "text");
    }
}

void Controller::runScript(Clock::time_point now) {
    auto runDue = [this, now](auto& entries) {
        for (std::size_t i = 0; i < entries.size();) {
            auto& [time, command] = entries[i];
            if (time > now) {
                ++i;
                continue;
            }
            // The command is copied before the erase below, which would invalidate the reference
            // to it.
            const TimedCommand copy = command;
            if (copy.when == TimedCommand::When::Every) {
                // A repeating entry moves on by its period. If that is still in the past, it
                // counts from now instead. i is not advanced after an erase.
                time += copy.time;
                if (time <= now) {
                    time = now + copy.time;
                }
                ++i;
            } else {
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            }
            run(copy.command, copy.line == 0 ? std::string("standard input")
                                             : "script line " + std::to_string(copy.line));
        }
    };
    runDue(timed_);
    if (conn_) {
        runDue(conn_->afterAccept);
    }
}

void Controller::playReplay(Clock::time_point now) {
    while (conn_ && conn_->replay) {
        const ReplayStep* step = conn_->replay->takeDue(now);
        if (step == nullptr) {
            return;
        }
        const std::string where = replay_->path + ":" + std::to_string(step->line);
        switch (step->kind) {
            case ReplayStep::Kind::Send:
                send(step->bytes, "from " + where);
                break;
            case ReplayStep::Kind::Close:
                beginEnding(false, "closed as at " + where);
                break;
            case ReplayStep::Kind::Reset:
                beginEnding(true, "reset as at " + where);
                break;
        }
        // Once a step has started ending the connection, any further steps would only be dropped
        // by send.
        if (conn_->phase != Connection::Phase::Serving) {
            return;
        }
    }
}

void Controller::progress(Clock::time_point now) {
    Connection& c = *conn_;
    // One refill per turn of the loop, so a fast reader of a long flood cannot starve it.
    if (floodWaiting()) {
        const std::uint64_t done = options_.flood - c.floodLeft;
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(c.floodLeft, kFloodRefill));
        // Whole pieces of the line, not a byte at a time: a refill is on every turn of a
        // rack's loop while it floods.
        std::string chunk;
        chunk.reserve(size);
        // The flood continues the line where the last refill stopped. The line is 56 bytes, so
        // after one 65536-byte refill the next starts at offset 65536 % 56 = 16.
        std::size_t at = static_cast<std::size_t>(done % kFloodLine.size());
        while (chunk.size() < size) {
            const std::size_t piece = std::min(kFloodLine.size() - at, size - chunk.size());
            chunk.append(kFloodLine.substr(at, piece));
            at = 0;
        }
        c.floodLeft -= size;
        if (outbound_.holds()) {
            outbound_.push(chunk, now);
        } else {
            c.out += chunk;
        }
        if (wantsWrite(now)) {
            writeConnection();
            if (!conn_) {
                return;
            }
        }
    }
    const std::size_t unsent = c.pending() + outbound_.heldBytes();
    // Output beyond maxQueue, counting what the outbound line holds, drops the connection with a
    // reset.
    if (unsent > options_.maxQueue) {
        closeConnection(true, "connection dropped: " + std::to_string(unsent) +
                                  " bytes of output waiting, more than the queue bound " +
                                  std::to_string(options_.maxQueue));
        return;
    }
    const bool flushed = unsent == 0 && (c.floodLeft == 0 || c.silent);
    // When output is being delayed, the close is stamped through the outbound line, so it lands
    // after the last delayed bytes.
    if (c.phase == Connection::Phase::Ending && flushed && outbound_.holds()) {
        if (!c.closeDue) {
            c.closeDue = outbound_.stamp(now);
        }
        if (now < *c.closeDue) {
            return;
        }
    }
    if (c.phase == Connection::Phase::Ending && flushed) {
        if (c.endByReset) {
            closeConnection(true, "connection reset (" + c.endReason + ")");
            return;
        }
        char next = 0;
        // A non-blocking peek of one byte finds any bytes the kernel has received but not yet
        // passed on.
        if (c.unreadAtClose || !inbound_.empty() ||
            ::recv(c.fd, &next, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
            // Closing a socket with unread bytes resets it.
            closeConnection(true,
                            "connection reset (" + c.endReason + ": bytes came after the close)");
            return;
        }
        // A real close, not a half close that goes on reading: bytes that come later are the
        // kernel's to refuse with a reset and never acknowledge, as at a controller's closed
        // socket, so a client cannot take them for delivered.
        closeConnection(false, "connection closed (" + c.endReason + ")");
        return;
    }
    // Bytes a long link still holds are not the peer's to have taken yet.
    if (c.phase == Connection::Phase::Ending && now >= c.deadline && outbound_.empty()) {
        closeConnection(true, "connection reset (" + c.endReason + ": output not taken in time)");
    }
}

void Controller::closeConnection(bool reset, std::string_view why) {
    if (reset) {
        // SO_LINGER with a zero timeout makes close send a reset instead of a normal close.
        const linger hard{1, 0};
        ::setsockopt(conn_->fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    poller_.forget(conn_->fd);
    ::close(conn_->fd);
    conn_.reset();
    connectionWatched_ = 0;
    // Both delay lines are emptied, so no bytes from this connection reach the next one.
    inbound_.clear();
    outbound_.clear();
    log(why);
}

bool Controller::onUnit(const RxUnit& unit) {
    Connection& c = *conn_;
    logFrame("rx " + describe(unit));
    if (c.replay) {
        c.replay->clientSent(classify(unit), Clock::now());
    }
    // Units that are not frames are logged and passed to the replay, but are not counted and get
    // no answer.
    if (!unit.isFrame()) {
        return true;
    }
    // In a replay, the recording supplies any refusals.
    if (unit.kind == RxUnit::Kind::OptionCommand && !c.replay) {
        refuseOption(unit);
    }
    ++c.frames;
    const bool resetNow = options_.resetAfter == c.frames;
    const bool last = resetNow || options_.closeAfter == c.frames;
    // The frame that ends the connection gets a cut report instead of its answer when cutLast is
    // set.
    if (last && options_.cutLast) {
        sendCutReport();
    } else {
        answer(unit);
    }
    if (options_.silentAfter == c.frames) {
        c.silent = true;
        log("silent after " + std::to_string(c.frames) + " frames");
    }
    if (last) {
        beginEnding(resetNow,
                    (resetNow ? "reset-after " : "close-after ") + std::to_string(c.frames));
        // Returning false stops the parser at this frame.
        return false;
    }
    return true;
}

void Controller::answer(const RxUnit& unit) {
    if (unit.kind == RxUnit::Kind::ControllerFrame && unit.code == protocol::kWriteOutputsCommand) {
        // Outputs are recorded even during a replay.
        outputs_ = unit.data;
        if (options_.followOutputs) {
            inputs_ = unit.data;
        }
    }
    if (conn_->replay) {
        return;  // the recording answers
    }
    if (unit.kind == RxUnit::Kind::Command && unit.code == protocol::kAyt) {
        send(kAytAnswer, "ayt-answer " + quoted(kAytAnswer));
    } else if (unit.kind == RxUnit::Kind::ControllerFrame &&
               unit.code == protocol::kReadInputsCommand) {
        send(protocol::inputReportFrame(inputs_), "input-report " + hexByte(inputs_));
    }
}

void Controller::refuseOption(const RxUnit& unit) {
    // The controller takes up no Telnet option: each request or offer is refused once, and a
    // refusal gets no answer, so two such peers never talk in a loop.
    constexpr std::uint8_t kWill = 0xFB;
    constexpr std::uint8_t kWont = 0xFC;
    constexpr std::uint8_t kDo = 0xFD;
    constexpr std::uint8_t kDont = 0xFE;
    Connection& c = *conn_;
    const bool asked = unit.code == kDo;
    // Each option is refused once per connection and direction, and WONT or DONT are never
    // answered.
    if ((!asked && unit.code != kWill) || (asked ? c.refusedDo : c.refusedWill)[unit.option]) {
        return;
    }
    (asked ? c.refusedDo : c.refusedWill)[unit.option] = true;
    const char answer[] = {static_cast<char>(protocol::kIac),
                           static_cast<char>(asked ? kWont : kDont),
                           static_cast<char>(unit.option)};
    send(std::string_view(answer, 3),
         std::string(asked ? "wont " : "dont ") + hexByte(unit.option) + " refused");
}

void Controller::sendCutReport() {
    const std::string report = protocol::inputReportFrame(inputs_);
    // Only the first cutLast bytes are sent; substr stops at the end of the frame if cutLast is
    // longer.
    send(std::string_view(report).substr(0, *options_.cutLast),
         "input-report cut after " + std::to_string(*options_.cutLast) + " bytes");
}

void Controller::send(std::string_view bytes, std::string_view meaning) {
    Connection& c = *conn_;
    // Output is dropped while silent or after ending has begun, including timers and replayed
    // steps.
    if (c.silent || c.phase != Connection::Phase::Serving) {
        return;
    }
    if (outbound_.holds()) {
        outbound_.push(bytes, Clock::now());
    } else {
        c.out.append(bytes);
    }
    if (options_.quiet) {
        return;
    }
    std::string line = "tx ";
    protocol::appendHexDump(bytes.substr(0, kLoggedTxBytes), line);
    if (bytes.size() > kLoggedTxBytes) {
        line += "... (" + std::to_string(bytes.size()) + " bytes) ";
    }
    logFrame(line + std::string(meaning));
}

void Controller::beginEnding(bool reset, std::string reason) {
    Connection& c = *conn_;
    c.phase = Connection::Phase::Ending;
    c.endByReset = reset;
    c.endReason = std::move(reason);
    // Calling it again replaces the reason and restarts the deadline.
    c.deadline = Clock::now() + kEndingBound;
}

void Controller::schedule(const TimedCommand& command) {
    if (command.when != TimedCommand::When::After) {
        timed_.emplace_back(started_ + command.time, command);
        return;
    }
    afterAccept_.push_back(command);
    // The current connection gets the command counted from now; later connections get it counted
    // from their accept.
    if (conn_) {
        conn_->afterAccept.emplace_back(Clock::now() + command.time, command);
    }
}

void Controller::run(const SimCommand& command, std::string_view source) {
    const std::string from = source.empty() ? std::string() : " (" + std::string(source) + ")";
    switch (command.kind) {
        case SimCommand::Kind::Inputs:
            inputs_ = command.value;
            log("inputs " + hexByte(inputs_) + from);
            return;
        case SimCommand::Kind::Toggle:
            // value is a bit index: with inputs 0x05, toggle 1 gives 0x07.
            inputs_ = static_cast<std::uint8_t>(inputs_ ^ (1U << command.value));
            log("inputs " + hexByte(inputs_) + " (toggle " + std::to_string(command.value) +
                (source.empty() ? ")" : ", " + std::string(source) + ")"));
            return;
        default:
            break;
    }
    // Commands other than inputs and toggle act only on a connection that is still Serving.
    if (!conn_ || conn_->phase != Connection::Phase::Serving) {
        log(command.text() + ": no connection" + from);
        return;
    }
    const std::string reason = source.empty() ? "standard input" : std::string(source);
    switch (command.kind) {
        case SimCommand::Kind::Silent:
            conn_->silent = true;
            log("silent" + from);
            break;
        case SimCommand::Kind::Close:
            beginEnding(false, reason);
            break;
        case SimCommand::Kind::Reset:
            beginEnding(true, reason);
            break;
        default:
            break;
    }
}

}  // namespace sim
