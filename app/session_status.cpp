/*
 * Keeps one session's phase, endpoint, end reason and counters, and turns them into the status
 * line's texts. connecting() starts each attempt and zeroes the counters, connected() makes it
 * live, and ended() closes only a running phase. The counting calls add up between one
 * connecting() and the next, while receivedEver_ is never reset.
 */
#include "app/session_status.h"

#include <algorithm>

#include "app/socket_error_words.h"
#include "app/status_text.h"
#include "toolkit/int_text.h"
#include "toolkit/net/winsock_errors.h"

void SessionStatus::connecting(std::string address, std::string port, WallTime wall,
                               MonoTime mono) {
    phase_ = Phase::connecting;
    address_ = std::move(address);
    port_ = std::move(port);
    endWords_.clear();
    phaseWall_ = wall;
    phaseMono_ = mono;
    // The counters reset here rather than in connected(), so a failed attempt shows its own zero
    // totals.
    received_ = 0;
    handed_ = 0;
    requests_ = 0;
    reports_ = 0;
}

void SessionStatus::connected(WallTime wall, MonoTime mono) {
    phase_ = Phase::live;
    phaseWall_ = wall;
    // The live duration counts from the connection, not from the attempt.
    phaseMono_ = mono;
}

bool SessionStatus::ended(std::string words, WallTime wall) {
    // A second end, such as a socket error followed by the close, keeps the first words and time.
    if (!running()) {
        return false;
    }
    phase_ = Phase::ended;
    endWords_ = std::move(words);
    phaseWall_ = wall;
    return true;
}

void SessionStatus::received(std::size_t bytes) {
    received_ += bytes;
    receivedEver_ = receivedEver_ || bytes > 0;
}

void SessionStatus::handed(std::size_t bytes) {
    handed_ += bytes;
}

std::string SessionStatus::sessionText(MonoTime now) const {
    switch (phase_) {
        case Phase::none:
            break;
        case Phase::connecting:
            return "Connecting to " + endpoint() + " since " + status_text::clock(phaseWall_);
        case Phase::live:
            return "Connected to " + endpoint() + " since " + status_text::clock(phaseWall_) +
                   " (" +
                   status_text::duration(
                       std::chrono::duration_cast<std::chrono::milliseconds>(now - phaseMono_)) +
                   ")";
        case Phase::ended:
            return endWords_ + " at " + status_text::clock(phaseWall_);
    }
    return "Not connected";
}

std::string SessionStatus::trafficText(std::uint64_t kernelTook) const {
    using status_text::grouped;
    // The cap keeps the subtraction below from wrapping. With 14 bytes handed and the kernel at 9,
    // 5 are left, shown as "waiting" while running and "never sent" after the end.
    const std::uint64_t sent = std::min(kernelTook, handed_);
    std::string text = grouped(received_) + " bytes received, " + grouped(sent) + " sent";
    if (const std::uint64_t left = handed_ - sent; left > 0) {
        text += ", " + grouped(left) + (running() ? " waiting" : " never sent");
    }
    return text;
}

std::string SessionStatus::readsText() const {
    using status_text::grouped;
    return grouped(requests_) + (requests_ == 1 ? " read, " : " reads, ") + grouped(reports_) +
           (reports_ == 1 ? " report" : " reports");
}

std::string socketErrorEnding(int number, const std::string& port) {
    if (number == tk::net::WSAEADDRNOTAVAIL) {
        const auto value = tk::parseInteger(port);
        // For 70000 or "x" this gives "Port 70000 is outside 1 to 65535 (number)" instead of the
        // socket's words.
        if (!value || *value < 1 || *value > 65535) {
            return "Port " + port + " is outside 1 to 65535 (" + std::to_string(number) + ")";
        }
    }
    return std::string(socketErrorWords(number)) + " (" + std::to_string(number) + ")";
}
