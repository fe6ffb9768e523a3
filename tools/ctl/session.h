// The commands of one qm47ctl command line, in order, over one connection, then an orderly
// close. Nothing here exits or writes to the standard streams: results go to the printer, and
// the outcome comes back as a value, so a runner of many command lines can reuse it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ctl/command_line.h"
#include "ctl/connection.h"
#include "ctl/exit_status.h"
#include "ctl/printer.h"

namespace ctl {

struct CommandOutcome {
    enum class State { NotRun, Done, Failed };
    State state = State::NotRun;
    std::string error;   // why it failed
    std::string output;  // what it printed, when the session keeps it (see keepOutput)
};

struct RunResult {
    int status = kExitSuccess;
    // The stop signal that ended the run, or 0; the caller dies by it once the run is over.
    int signal = 0;
    bool outputGone = false;  // the reader of the output went away (EPIPE)
    // The cause of a status other than 0, one line. Every command may be Done and the run still
    // fail: the close found that the controller did not end the connection in order.
    std::string error;
    std::vector<CommandOutcome> commands;  // one per command, in order
};

class Session {
  public:
    // `started`: when the command line began, for --deadline.
    Session(Connection& connection, const Settings& settings, Printer& printer,
            Clock::time_point started = Clock::now())
        : link_(connection),
          settings_(settings),
          printer_(printer),
          deadline_(settings.deadline ? started + *settings.deadline : Clock::time_point::max()) {}

    // Each command's output also goes to its CommandOutcome (a runner that checks it wants
    // that; a long watch does not).
    void keepOutput(bool on) { keepOutput_ = on; }

    // Runs the commands, then closes the connection in order; no outcome is fixed before the
    // close is done.
    RunResult run(const std::vector<Command>& commands);

    // Called after each command that succeeded, with its index: the reason it still fails (an
    // expectation on its output not met), or nullopt. A check run's steps.
    using AfterCommand = std::function<std::optional<std::string>(std::size_t index)>;
    void afterEach(AfterCommand check) { afterEach_ = std::move(check); }

  private:
    void ayt(const Command& command);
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

    // One wait of the connection, never past the deadline of the whole command line.
    Connection::Wake pump(Clock::time_point wake);
    // One wait until `wake`: a stop signal ends the run; the controller's end fails the command
    // unless `endAnswers` (what was read before it is the answer). False once it ended.
    bool await(Clock::time_point wake, bool endAnswers = false);
    // Waits until everything queued went out.
    void flush();
    // Names the command that runs, for the words of an end or a deadline during it.
    void starting(std::string command);
    // Waits until `wake`; a stop signal or the end of the connection throws.
    void waitUntil(Clock::time_point wake);
    void print(const std::string& line);
    void printRaw(std::string_view bytes);
    void requireOpen() const;
    [[noreturn]] void fail(const std::string& message, int status = kExitFailure) const;
    [[noreturn]] void interrupted() const;
    [[noreturn]] void pastDeadline() const;
    std::string timeoutText() const;

    Connection& link_;
    const Settings& settings_;
    Printer& printer_;
    Clock::time_point deadline_;
    bool keepOutput_ = false;
    std::string* kept_ = nullptr;   // the running command's CommandOutcome::output
    bool stopped_ = false;          // a stop signal ended the run
    bool answerEndedInCr_ = false;  // an LF that comes next belongs to the last answer
    AfterCommand afterEach_;
};

// What a check run or a capture adds to a command line: the wire trace (the connect attempts
// and their outcome as events too) and a check after each command.
struct RunHooks {
    Connection::WireTap onWire;
    Session::AfterCommand afterCommand;
};

// Connects (with the retries asked for) and runs the command line: the reusable whole of one
// qm47ctl run. `notice` hears the --verbose remarks; `keepOutput` as Session::keepOutput;
// `started`: when the command line began, for --deadline.
RunResult runInvocation(const Invocation& invocation, posix::SignalPipe& stop, Printer& output,
                        std::function<void(const std::string&)> notice = nullptr,
                        bool keepOutput = false, const RunHooks& hooks = {},
                        Clock::time_point started = Clock::now());

}  // namespace ctl
