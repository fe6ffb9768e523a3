/*
 * Runs one command line's commands over one connection and turns every way it can stop into a
 * RunResult. run dispatches each Command to its method; the methods queue frames on the
 * Connection, flush them and wait through await and pump, which never wait past the command line's
 * deadline. A failure, a stop signal or a broken output is thrown as a Failure, Interrupted or
 * OutputGone value and caught in run, which records it on that command and stops before the next.
 * The orderly close always follows, even after a failure. runInvocation first connects, retrying
 * as settings allow, then hands the open socket to a Session.
 */
#include "ctl/session.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <deque>
#include <optional>

#include "ctl/listen_output.h"
#include "ctl/output_format.h"
#include "ctl/pattern_run.h"
#include "ctl/shown_text.h"
#include "protocol/frames.h"

namespace ctl {

namespace {

using namespace std::chrono_literals;

// Thrown only by fail; `status` becomes the run's exit status, kExitFailure or kExitNotInTime in
// the calls here.
struct Failure {
    std::string message;
    int status;
};
// Thrown when a stop signal wakes a wait or cuts a write short; run stops trying commands and
// reports the signal rather than an error.
struct Interrupted {};
// Thrown when the printer's write fails for any reason other than EINTR or ETIMEDOUT; the message
// is the printer's own error text.
struct OutputGone {
    std::string message;
};

std::string msText(std::chrono::milliseconds ms) {
    return std::to_string(ms.count()) + " ms";
}

// `extra` goes in just before the closing brace, so it must start with a comma, as waitInput's
// ",\"input\":..." does.
std::string reportJson(std::string_view command, const InputReport& report,
                       std::string_view extra = {}) {
    return "{\"command\":\"" + std::string(command) + "\",\"time\":\"" + isoTime(report.time) +
           "\",\"mask\":\"" + maskText(report.mask) + "\",\"on\":" + onInputsJson(report.mask) +
           std::string(extra) + "}";
}

// A 0 bit means on: for mask 0xFE, bit 0 is 0 and reads as on, while bit 1 is 1 and reads as off.
bool isOn(std::uint8_t mask, unsigned bit) {
    return ((mask >> bit) & 1U) == 0;
}

}  // namespace

namespace {

// The words of a command for messages: "write 0x05", "send (5 bytes)".
std::string commandWords(const Command& command) {
    switch (command.kind) {
        case Command::Kind::Ayt:
            return "ayt";
        case Command::Kind::Write:
            return "write " + maskText(command.mask);
        case Command::Kind::Read:
            return "read";
        case Command::Kind::Watch:
            return "watch";
        case Command::Kind::WaitInput:
            return "wait-input";
        case Command::Kind::Send:
            return "send (" + std::to_string(command.bytes.size()) + " bytes)";
        case Command::Kind::Pattern:
            return "pattern";
        case Command::Kind::Listen:
            return "listen";
        case Command::Kind::Pause:
            return "pause";
    }
    // Reached only by a kind value outside the enumerators, since each case above returns.
    return "a command";
}

// The length of the answer's first line with its line end, or 0 while none ended: CR LF and LF
// end a line wherever TCP cut them; a CR ends it when another byte follows, or at the quiet gap.
std::size_t answerLineLength(std::string_view text, bool quiet) {
    // For "OK\r\n", end is 2, the next byte is LF, so the length is 4; "OK\rX" gives 3; a lone
    // trailing "OK\r" gives 0 until `quiet`, then 3, because an LF may still be on its way.
    const auto end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        return 0;
    }
    if (text[end] == '\n') {
        return end + 1;
    }
    if (end + 1 < text.size()) {
        return end + (text[end + 1] == '\n' ? 2 : 1);
    }
    return quiet ? end + 1 : 0;
}

}  // namespace

// The commands run strictly in order; the first failure leaves every later command NotRun, yet the
// connection is still closed in order and judged before the result returns.
RunResult Session::run(const std::vector<Command>& commands) {
    RunResult result;
    result.commands.resize(commands.size());
    // The message goes both to the command and to the whole result; a non-empty result.error is
    // what ends the loop below.
    auto failed = [&result](std::size_t at, std::string message, int status) {
        result.commands[at].state = CommandOutcome::State::Failed;
        result.commands[at].error = message;
        result.error = std::move(message);
        result.status = status;
    };
    for (std::size_t i = 0; i < commands.size() && !stopped_ && result.error.empty(); ++i) {
        const Command& command = commands[i];
        // Output is kept only while keepOutput_ is set, and kept_ is cleared after the loop so no
        // later print writes into this result's vector.
        kept_ = keepOutput_ ? &result.commands[i].output : nullptr;
        try {
            starting(commandWords(command));
            switch (command.kind) {
                case Command::Kind::Ayt:
                    ayt(command);
                    break;
                case Command::Kind::Write:
                    write(command);
                    break;
                case Command::Kind::Read:
                    read(command);
                    break;
                case Command::Kind::Watch:
                    watch(command);
                    break;
                case Command::Kind::WaitInput:
                    waitInput(command);
                    break;
                case Command::Kind::Send:
                    send(command);
                    break;
                case Command::Kind::Pattern:
                    pattern();
                    break;
                case Command::Kind::Listen:
                    listen(command);
                    break;
                case Command::Kind::Pause:
                    // Reading on, so a close or reset meanwhile fails here, as at the next step.
                    waitUntil(Clock::now() + command.pause);
                    break;
            }
            // Done is set before the after-each check, so an unmet expectation turns a command
            // that ran without error into Failed.
            result.commands[i].state = CommandOutcome::State::Done;
            if (afterEach_) {
                if (auto unmet = afterEach_(i)) {
                    failed(i, std::move(*unmet), kExitFailure);
                }
            }
        } catch (const Failure& failure) {
            failed(i, failure.message, failure.status);
        } catch (const OutputGone& gone) {
            failed(i, gone.message, kExitFailure);
            // Only a broken pipe counts as the reader going away; any other write error is just a
            // failure.
            result.outputGone = printer_.errorNumber() == EPIPE;
        } catch (const Interrupted&) {
            // A signal sets no result.error: the status stays as it was, and the signal is
            // reported through result.signal after the loop.
            stopped_ = true;
            result.commands[i].state = CommandOutcome::State::Failed;
            result.commands[i].error = "stopped by a signal";
        }
    }
    kept_ = nullptr;
    if (stopped_) {
        result.signal = link_.stopSignal();
    }
    // Only the close tells whether the controller took everything in order; the deadline
    // shortens it like every other wait.
    auto bound = settings_.closeWait;
    bool deadlineCut = false;
    if (deadline_ != Clock::time_point::max()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            std::max(deadline_ - Clock::now(), Clock::duration::zero()));
        deadlineCut = left < bound;
        bound = std::min(bound, left);
    }
    const EndVerdict verdict = link_.closeInOrder(bound);
    // The end of the connection is judged only when every command succeeded and no signal came;
    // otherwise the earlier cause stands.
    if (result.error.empty() && !stopped_) {
        const EndOutcome outcome = endOutcome(
            verdict, {link_.endContext(), link_.sent(), link_.unacknowledged(), link_.pending()});
        if (outcome.status != kExitSuccess) {
            result.status = outcome.status;
            result.error = outcome.message;
            // When the deadline shortened the close and the controller had not taken or
            // acknowledged everything, the fault is blamed on the deadline, with exit status
            // kExitNotInTime.
            if (deadlineCut &&
                (verdict == EndVerdict::NotTaken || verdict == EndVerdict::Unacknowledged)) {
                result.status = kExitNotInTime;
                result.error = "the command line ran past its deadline of " +
                               msText(*settings_.deadline) + ": " + outcome.message;
            }
        }
    }
    return result;
}

void Session::fail(const std::string& message, int status) const {
    throw Failure{message, status};
}

void Session::interrupted() const {
    throw Interrupted{};
}

void Session::pastDeadline() const {
    fail("the command line ran past its deadline of " + msText(*settings_.deadline) + " during " +
             link_.runningCommand(),
         kExitNotInTime);
}

void Session::starting(std::string command) {
    link_.running(std::move(command));
}

void Session::requireOpen() const {
    if (link_.ended()) {
        fail(link_.endText());
    }
}

std::string Session::timeoutText() const {
    return msText(settings_.timeout);
}

void Session::print(const std::string& line) {
    printRaw(line + '\n');
}

// The bytes are kept before they are written, so the kept output holds them even if this write
// then fails.
void Session::printRaw(std::string_view bytes) {
    if (kept_ != nullptr) {
        kept_->append(bytes);
    }
    if (printer_.write(bytes)) {
        return;
    }
    // A write that a stop signal or the deadline cut short is no failure of the output.
    if (printer_.errorNumber() == EINTR) {
        interrupted();
    }
    if (printer_.errorNumber() == ETIMEDOUT) {
        pastDeadline();
    }
    throw OutputGone{printer_.error()};
}

// The deadline is checked twice: before waiting, and again when the wait was cut to the deadline
// itself and came back Ok, so a wait never ends silently at the deadline.
Connection::Wake Session::pump(Clock::time_point wake) {
    if (Clock::now() >= deadline_) {
        pastDeadline();
    }
    const auto wakeBy = std::min(wake, deadline_);
    const auto woke = link_.pumpOnce(wakeBy);
    if (woke == Connection::Wake::Ok && wakeBy == deadline_ && Clock::now() >= deadline_) {
        pastDeadline();
    }
    return woke;
}

// The Stopped case needs no break: interrupted never returns.
bool Session::await(Clock::time_point wake, bool endAnswers) {
    switch (pump(wake)) {
        case Connection::Wake::Stopped:
            interrupted();
        case Connection::Wake::Ended:
            if (!endAnswers) {
                fail(link_.endText());
            }
            return false;
        case Connection::Wake::Ok:
            break;
    }
    return true;
}

// One await can return early on any traffic, so it is repeated until the clock reaches `wake`.
void Session::waitUntil(Clock::time_point wake) {
    while (Clock::now() < wake) {
        await(wake);
    }
}

// A controller that keeps taking bytes never times out here; the failure comes only after a full
// timeout without progress since lastWrite.
void Session::flush() {
    // The bound runs from the last byte the controller took, so a long text may take its time.
    while (link_.pending() > 0) {
        if (Clock::now() >= link_.lastWrite() + settings_.timeout) {
            fail("the controller took no data for " + timeoutText() + " " + link_.endContext(),
                 kExitNotInTime);
        }
        await(link_.lastWrite() + settings_.timeout);
    }
}

// Text collection starts before the probe is queued, so an answer that comes at once is not
// missed.
void Session::ayt(const Command& command) {
    requireOpen();
    link_.collectText(true);
    link_.queue(protocol::kAytProbe, "ayt");
    flush();
    const auto deadline = Clock::now() + settings_.timeout;
    // The LF of the last answer's CR LF, if it comes late, is no part of this one.
    auto text = [this] {
        std::string_view t = link_.text();
        if (answerEndedInCr_ && t.starts_with('\n')) {
            t.remove_prefix(1);
        }
        return t;
    };
    // The quiet gap is measured from the last text that came, not from the probe.
    auto quiet = [this, &command] {
        return Clock::now() >= link_.lastTextTime() + command.quietGap;
    };
    // The answer is complete at its line end, or once the controller has said nothing for the
    // quiet gap.
    auto complete = [&] {
        return !text().empty() && (answerLineLength(text(), quiet()) > 0 || quiet());
    };
    // An end of the connection that comes after some text makes that text the answer instead of a
    // failure.
    bool ended = false;  // the answer came, and then the end of the connection
    while (!ended && !complete()) {
        const bool answered = !text().empty();
        if (Clock::now() >= deadline) {
            link_.collectText(false);
            fail((answered ? "no complete answer to AYT within " : "no answer to AYT within ") +
                     timeoutText(),
                 kExitNotInTime);
        }
        // Once some text has come, the wait ends at the quiet gap, so completeness is checked
        // again; before any text, it waits for the whole timeout.
        const auto wake =
            answered ? std::min(link_.lastTextTime() + command.quietGap, deadline) : deadline;
        if (!await(wake, true)) {
            if (text().empty()) {
                link_.collectText(false);
                fail(link_.endText());
            }
            ended = true;
        }
    }
    const std::string_view all = text();
    const std::size_t line = answerLineLength(all, true);
    // With no line end (the controller fell quiet or closed), all of the text is the answer.
    std::string answer(all.substr(0, line > 0 ? line : all.size()));
    link_.collectText(false);
    // A trailing CR means the LF may still come; the next ayt drops it from the start of its
    // answer.
    answerEndedInCr_ = answer.ends_with('\r');
    if (settings_.json) {
        print("{\"command\":\"ayt\",\"text\":" + jsonString(answer) + "}");
        return;
    }
    // The plain output strips the line end, while the JSON output keeps the answer exactly as it
    // came.
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) {
        answer.pop_back();
    }
    print(terminalText(answer));
}

void Session::write(const Command& command) {
    requireOpen();
    link_.queue(protocol::writeOutputsFrame(command.mask), "write " + maskText(command.mask));
    flush();
    if (settings_.json) {
        print("{\"command\":\"write\",\"mask\":\"" + maskText(command.mask) + "\"}");
    }
}

// Only the first report after the request is used; any later ones stay in reports() until the next
// command clears them.
void Session::read(const Command& command) {
    requireOpen();
    // Reports that came before this request answer somebody else's.
    link_.reports().clear();
    link_.queue(protocol::kReadInputsRequest, "read");
    flush();
    const auto deadline = Clock::now() + settings_.timeout;
    while (link_.reports().empty()) {
        if (Clock::now() >= deadline) {
            fail("no input report within " + timeoutText(), kExitNotInTime);
        }
        if (!await(deadline, true) && link_.reports().empty()) {
            fail(link_.endText());
        }
    }
    const InputReport report = link_.reports().front();
    if (settings_.json) {
        print(reportJson("read", report));
    } else {
        print(command.bits ? bitsText(report.mask) : maskText(report.mask));
    }
}

// Requests and reports are matched by order only: each report takes away the oldest time in
// `unanswered`, and that oldest time is what the timeout is checked against.
template <typename OnReport>
Session::PollEnd Session::pollInputs(std::chrono::milliseconds interval, Clock::time_point until,
                                     OnReport onReport) {
    requireOpen();
    std::vector<InputReport>& reports = link_.reports();
    reports.clear();
    std::deque<Clock::time_point> unanswered;  // when each request went out
    auto nextPoll = Clock::now();
    while (true) {
        // Every report counts, even two in one chunk; each answers the oldest request.
        std::size_t taken = 0;
        bool done = false;
        while (taken < reports.size() && !done) {
            if (!unanswered.empty()) {
                unanswered.pop_front();
            }
            done = onReport(reports[taken++]);
        }
        // Only the handled reports are removed; the ones after the report that ended the poll stay
        // for the drain below.
        reports.erase(reports.begin(), reports.begin() + static_cast<std::ptrdiff_t>(taken));
        if (done) {
            // Let the answers still on their way arrive here, not in the next command.
            const auto bound = std::min(Clock::now() + settings_.timeout, deadline_);
            // This waits, up to the timeout or the deadline, until each request still out has a
            // report. It uses pumpOnce directly, so reaching the bound or an end of the connection
            // just stops the wait and throws nothing.
            while (reports.size() < unanswered.size() && Clock::now() < bound &&
                   link_.pumpOnce(bound) == Connection::Wake::Ok) {
            }
            return PollEnd::Done;
        }
        // An end that pump reported on the previous pass fails here, before another request is
        // queued.
        requireOpen();
        const auto now = Clock::now();
        if (now >= until) {
            return PollEnd::OutOfTime;
        }
        if (!unanswered.empty() && now >= unanswered.front() + settings_.timeout) {
            fail("no input report within " + timeoutText(), kExitNotInTime);
        }
        if (now >= nextPoll) {
            link_.queue(protocol::kReadInputsRequest, "read");
            unanswered.push_back(now);
            // The schedule keeps its phase: with a 100 ms interval, polls go at 0, 100, 200 ms. If
            // a poll goes late at 350 ms, 200 is not past now, so the next is at 450.
            nextPoll += interval;
            if (nextPoll <= now) {
                nextPoll = now + interval;  // late: poll again a whole period from now
            }
        }
        auto wake = std::min(nextPoll, until);
        if (!unanswered.empty()) {
            wake = std::min(wake, unanswered.front() + settings_.timeout);
        }
        // The same stall check as in flush: queued bytes that the controller has not touched for a
        // whole timeout fail the command.
        if (link_.pending() > 0 && Clock::now() >= link_.lastWrite() + settings_.timeout) {
            fail("the controller took no data for " + timeoutText() + " " + link_.endContext(),
                 kExitNotInTime);
        }
        // Only a signal leaves the loop here; Ended and Ok go round again, and requireOpen reports
        // the end.
        if (pump(wake) == Connection::Wake::Stopped) {
            return PollEnd::Stopped;
        }
    }
}

// The poll has no end time, so watch ends only when `count` lines have been printed or on a
// signal. With `changes`, each report is compared to the one before it, whether or not that one
// was printed.
void Session::watch(const Command& command) {
    std::optional<std::uint8_t> last;
    std::uint64_t printed = 0;
    const auto end =
        pollInputs(command.interval, Clock::time_point::max(), [&](const InputReport& r) {
            if (!command.changes || last != r.mask) {
                print(settings_.json ? reportJson("watch", r)
                                     : isoTime(r.time) + " " + maskText(r.mask));
                ++printed;
            }
            last = r.mask;
            return command.count && printed >= *command.count;
        });
    if (end == PollEnd::Stopped) {
        interrupted();
    }
}

// `within` defaults to the timeout. The last report is kept so that a timeout can name the inputs
// last seen.
void Session::waitInput(const Command& command) {
    const auto within = command.within.value_or(settings_.timeout);
    std::optional<InputReport> last;
    const auto end = pollInputs(command.interval, Clock::now() + within, [&](const InputReport& r) {
        last = r;
        return isOn(r.mask, command.bit) == command.wantOn;
    });
    const std::string asked =
        "input " + std::to_string(command.bit) + (command.wantOn ? " on" : " off");
    switch (end) {
        case PollEnd::Stopped:
            interrupted();
        case PollEnd::OutOfTime:
            if (!last) {
                fail("no input report within " + msText(within), kExitNotInTime);
            }
            fail(asked + " not seen within " + msText(within) + " (last inputs " +
                     maskText(last->mask) + ")",
                 kExitNotInTime);
        case PollEnd::Done:
            break;
    }
    // Done happens only after onReport returned true, so `last` holds the report that matched.
    if (settings_.json) {
        print(reportJson("wait-input", *last,
                         ",\"input\":" + std::to_string(command.bit) + ",\"state\":\"" +
                             (command.wantOn ? "on" : "off") + "\""));
    } else {
        print(asked + ": " + maskText(last->mask));
    }
}

// Empty bytes skip even the open check, so a send of nothing succeeds on a connection that has
// ended.
void Session::send(const Command& command) {
    // As the window's send box: nothing to send is not an error.
    if (!command.bytes.empty()) {
        requireOpen();
        link_.queue(command.bytes, "send (" + std::to_string(command.bytes.size()) + " bytes)");
        flush();
    }
    if (settings_.json) {
        print("{\"command\":\"send\",\"bytes\":" + std::to_string(command.bytes.size()) + "}");
    }
}

// Step i is queued at start + i × kPatternStep, measured from one start time so waits don't add up
// drift; all steps are flushed once, at the end.
void Session::pattern() {
    requireOpen();
    const auto start = Clock::now();
    const auto steps = patternSteps();
    std::size_t frames = 0;
    for (std::size_t step = 0; step < steps.size(); ++step) {
        waitUntil(start + kPatternStep * static_cast<int>(step));
        requireOpen();
        for (const std::uint8_t mask : steps[step]) {
            link_.queue(protocol::writeOutputsFrame(mask), "pattern");
            ++frames;
        }
    }
    flush();
    if (settings_.json) {
        print("{\"command\":\"pattern\",\"frames\":" + std::to_string(frames) + "}");
    }
}

// The chunk callback captures the local `output`, so every way out of this method unregisters it
// first.
void Session::listen(const Command& command) {
    requireOpen();
    ListenOutput output(command.chunks ? ListenOutput::Mode::Chunks
                        : command.hex  ? ListenOutput::Mode::HexDump
                                       : ListenOutput::Mode::Text,
                        settings_.json, command.hex);
    link_.reports().clear();
    link_.onChunk([this, &output](std::string_view raw, const ReceivedChunk& chunk) {
        printRaw(output.chunk(raw, chunk, std::chrono::system_clock::now()));
        // Shown with the chunk; they answer no request of this command.
        link_.reports().clear();
    });
    // With no `seconds`, listen runs until the controller ends the connection or a signal comes.
    const auto until = command.seconds ? Clock::now() + *command.seconds : Clock::time_point::max();
    try {
        while (Clock::now() < until) {
            const auto idle = output.flushDue();
            if (!await(idle ? std::min(until, *idle) : until, true)) {
                // A reset fails the command after printing what was buffered; an orderly end by
                // the controller just ends listen.
                if (link_.wasReset()) {
                    link_.onChunk(nullptr);
                    printRaw(output.finish());
                    fail(link_.endText());
                }
                break;  // the controller is done talking; so is listen
            }
            if (const auto due = output.flushDue(); due && Clock::now() >= *due) {
                printRaw(output.flushIdle());
            }
        }
    } catch (const Interrupted&) {
        // On a signal the buffered output is printed as a best effort; a failure to print it is
        // dropped, so the Interrupted that is rethrown still decides the outcome.
        link_.onChunk(nullptr);
        try {
            printRaw(output.finish());
        } catch (...) {  // NOLINT(bugprone-empty-catch): the signal ends the run either way
        }
        throw;
    } catch (...) {
        link_.onChunk(nullptr);
        throw;
    }
    link_.onChunk(nullptr);
    printRaw(output.finish());
}

// Connecting also counts toward the deadline, which runs from `started`; the same `started` is
// given to the Session.
RunResult runInvocation(const Invocation& invocation, posix::SignalPipe& stop, Printer& output,
                        std::function<void(const std::string&)> notice, bool keepOutput,
                        const RunHooks& hooks, Clock::time_point started) {
    const Settings& settings = invocation.settings;
    const auto deadline =
        settings.deadline ? started + *settings.deadline : Clock::time_point::max();
    RunResult result;
    result.commands.resize(invocation.commands.size());
    auto tell = [&hooks](const std::string& words) {
        if (hooks.onWire) {
            hooks.onWire(protocol::CaptureDirection::event, words);
        }
    };
    Connection::Opening opening;
    for (unsigned attempt = 0;; ++attempt) {
        // Each attempt waits at most the timeout, cut to what the deadline leaves, but never below
        // one millisecond after rounding up, so the bound passed to open is never zero.
        auto bound = settings.timeout;
        if (deadline != Clock::time_point::max()) {
            bound = std::min(bound, std::chrono::ceil<std::chrono::milliseconds>(
                                        std::max(deadline - Clock::now(), Clock::duration(1))));
        }
        if (notice && settings.retries > 0) {
            notice("connecting to " + invocation.endpoint.text + ", attempt " +
                   std::to_string(attempt + 1) + " of " + std::to_string(settings.retries + 1));
        }
        tell("connecting to " + invocation.endpoint.text);
        opening = Connection::open(invocation.endpoint, bound, stop);
        // A stop signal during connecting is not reported as a failed connection on the wire
        // trace.
        if (opening.fd < 0 && opening.signal == 0) {
            tell("not connected: " + opening.error);
        }
        // The loop retries only when nothing connected, no signal came, the error can be retried
        // and attempts remain; with retries 2, it makes at most 3 attempts.
        if (opening.fd >= 0 || opening.signal != 0 || !opening.retryable ||
            attempt >= settings.retries) {
            break;
        }
        if (notice) {
            notice(invocation.endpoint.text + ": " + opening.error + "; trying again in " +
                   msText(settings.retryDelay));
        }
        // The pause between attempts still hears a stop signal.
        const auto resume = Clock::now() + settings.retryDelay;
        // A retry that would start at or after the deadline is not tried; the last attempt's error
        // is returned.
        if (resume >= deadline) {
            break;
        }
        // The pause is spent polling the stop pipe, so a signal ends it at once rather than after
        // retryDelay.
        for (auto now = Clock::now(); now < resume && stop.received() == 0; now = Clock::now()) {
            pollfd ready{stop.fd(), POLLIN, 0};
            ::poll(&ready, 1,
                   static_cast<int>(
                       std::chrono::ceil<std::chrono::milliseconds>(resume - now).count()));
            stop.take();
        }
        if (stop.received() != 0) {
            opening.signal = stop.received();
            break;
        }
    }
    // A signal ends the run with no error and no status change, before any command has run.
    if (opening.signal != 0) {
        result.signal = opening.signal;
        return result;
    }
    if (opening.fd < 0) {
        // An attempt that ran out of time gives kExitNotInTime; any other connect failure gives
        // kExitFailure.
        result.status = opening.late ? kExitNotInTime : kExitFailure;
        result.error = invocation.endpoint.text + ": " + opening.error;
        return result;
    }
    tell("connected to " + invocation.endpoint.text);
    Connection connection(opening.fd, stop, settings.filterNop, notice);
    connection.onWire(hooks.onWire);
    Session session(connection, settings, output, started);
    session.keepOutput(keepOutput);
    session.afterEach(hooks.afterCommand);
    return session.run(invocation.commands);
}

}  // namespace ctl
