// The commands of one qm47ctl run, in order, over one connection, then an orderly close.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ctl/command_line.h"
#include "ctl/connection.h"
#include "ctl/printer.h"

namespace ctl {

class Session {
  public:
    Session(Connection& connection, const Settings& settings, Printer& printer)
        : link_(connection), settings_(settings), printer_(printer) {}

    // Runs the commands and closes the connection; the exit status. A failure is one line on
    // standard error ("qm47ctl: ...").
    int run(const std::vector<Command>& commands);

    // One command, without the close and without a word on standard error: the cause of a
    // failure, or nullopt. For a check run, whose steps share the connection.
    std::optional<std::string> runStep(const Command& command);

  private:
    void dispatch(const Command& command);
    void ayt();
    void write(const Command& command);
    void read(const Command& command);
    void watch(const Command& command);
    void waitInput(const Command& command);
    void send(const Command& command);
    void pattern();
    void listen(const Command& command);

    enum class PollEnd { Done, OutOfTime, Stopped };
    // Sends a read-inputs request every `interval` and hands each report to `onReport` until it
    // returns true. Fails when a request goes unanswered for the timeout.
    template <typename OnReport>
    PollEnd pollInputs(std::chrono::milliseconds interval, Clock::time_point until,
                       OnReport onReport);

    // Waits until everything queued went out.
    void flush();
    // Waits until `wake`; a stop signal or the end of the connection throws.
    void waitUntil(Clock::time_point wake);
    void print(const std::string& line);
    void requireOpen() const;
    [[noreturn]] void fail(const std::string& message) const;
    [[noreturn]] void interrupted() const;
    std::string timeoutText() const;

    Connection& link_;
    const Settings& settings_;
    Printer& printer_;
    bool stopped_ = false;  // a stop signal ended watch or listen: the run ends there, in success
};

}  // namespace ctl
