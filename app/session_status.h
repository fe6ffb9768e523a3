// What the window knows of its session, in the status line's words: the state and since when,
// and this session's counters (each new attempt starts them at zero). The caller gives the
// times and what the socket says; it keeps no timer, draws nothing and knows no control.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

class SessionStatus {
  public:
    using MonoTime = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;
    enum class Phase { none, connecting, live, ended };

    // A new attempt at address:port: the counters start again.
    void connecting(std::string address, std::string port, WallTime wall, MonoTime mono);
    void connected(WallTime wall, MonoTime mono);
    // The session, or the attempt, is over; the first reason given is the one kept. False when
    // none was running.
    bool ended(std::string words, WallTime wall);

    void received(std::size_t bytes);
    // Bytes handed to the socket, which may still hold some of them.
    void handed(std::size_t bytes);
    void readRequest() { ++requests_; }
    void inputReport() { ++reports_; }

    Phase phase() const { return phase_; }
    // Connecting or live.
    bool running() const { return phase_ == Phase::connecting || phase_ == Phase::live; }
    const std::string& address() const { return address_; }
    const std::string& port() const { return port_; }
    // "127.0.0.1:5000"
    std::string endpoint() const { return address_ + ":" + port_; }
    // Whether any session of the program's life has received a byte (the log may hold some).
    bool receivedEver() const { return receivedEver_; }

    // "Connected to 127.0.0.1:5000 since 14:02:11 (3 min)"
    std::string sessionText(MonoTime now) const;
    // "14 bytes received, 9 sent": `kernelTook` of the bytes handed in this session are the
    // kernel's; the rest waits in the program while the session runs, and after its end was
    // never sent.
    std::string trafficText(std::uint64_t kernelTook) const;
    // "1 read, 2 reports"
    std::string readsText() const;

  private:
    Phase phase_ = Phase::none;
    std::string address_;
    std::string port_;
    std::string endWords_;
    WallTime phaseWall_{};
    MonoTime phaseMono_{};
    std::uint64_t received_ = 0;
    std::uint64_t handed_ = 0;
    std::uint64_t requests_ = 0;
    std::uint64_t reports_ = 0;
    bool receivedEver_ = false;
};

// The session's end in words for a socket error `number`; a port that the socket cannot take
// (outside 1 to 65535, or no number) is named as such rather than by the number's words.
std::string socketErrorEnding(int number, const std::string& port);
