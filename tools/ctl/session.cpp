#include "ctl/session.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <deque>
#include <optional>

#include "ctl/output_format.h"
#include "ctl/pattern_run.h"
#include "protocol/frames.h"

namespace ctl {

namespace {

using namespace std::chrono_literals;

// The ayt answer is complete once the controller has said nothing for this long.
constexpr auto kAytQuietGap = 300ms;
// How long the close waits for the controller to close its side too.
constexpr auto kCloseBound = 1000ms;

struct Failure {
    std::string message;
};
struct Interrupted {};

std::string reportJson(std::string_view command, const InputReport& report,
                       std::string_view extra = {}) {
    return "{\"command\":\"" + std::string(command) + "\",\"time\":\"" + isoTime(report.time) +
           "\",\"mask\":\"" + maskText(report.mask) + "\",\"on\":" + onInputsJson(report.mask) +
           std::string(extra) + "}";
}

bool isOn(std::uint8_t mask, unsigned bit) {
    return ((mask >> bit) & 1U) == 0;
}

}  // namespace

int Session::run(const std::vector<Command>& commands) {
    int status = 0;
    try {
        for (const Command& command : commands) {
            if (stopped_) {
                break;
            }
            switch (command.kind) {
                case Command::Kind::Ayt:
                    ayt();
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
            }
        }
    } catch (const Failure& failure) {
        std::fprintf(stderr, "qm47ctl: %s\n", failure.message.c_str());
        status = 1;
    } catch (const Interrupted&) {
        const int signal = link_.stopSignal();
        std::fprintf(stderr, "qm47ctl: stopped by %s\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
        status = 128 + signal;
    }
    link_.closeInOrder(std::min<std::chrono::milliseconds>(settings_.timeout, kCloseBound));
    return status;
}

void Session::fail(const std::string& message) const {
    throw Failure{message};
}

void Session::interrupted() const {
    throw Interrupted{};
}

void Session::requireOpen() const {
    if (link_.ended()) {
        fail(link_.endText());
    }
}

std::string Session::timeoutText() const {
    return std::to_string(settings_.timeout.count()) + " ms";
}

void Session::print(const std::string& line) {
    if (!printer_.line(line)) {
        fail(printer_.error());
    }
}

void Session::waitUntil(Clock::time_point wake) {
    while (Clock::now() < wake) {
        switch (link_.pumpOnce(wake)) {
            case Connection::Wake::Stopped:
                interrupted();
            case Connection::Wake::Ended:
                fail(link_.endText());
            case Connection::Wake::Ok:
                break;
        }
    }
}

void Session::flush() {
    // The bound runs from the last byte the controller took, so a long text may take its time.
    while (link_.pending() > 0) {
        if (Clock::now() >= link_.lastWrite() + settings_.timeout) {
            fail("the controller took no data for " + timeoutText());
        }
        switch (link_.pumpOnce(link_.lastWrite() + settings_.timeout)) {
            case Connection::Wake::Stopped:
                interrupted();
            case Connection::Wake::Ended:
                fail(link_.endText());
            case Connection::Wake::Ok:
                break;
        }
    }
}

void Session::ayt() {
    requireOpen();
    link_.collectText(true);
    link_.queue(protocol::kAytProbe);
    flush();
    const auto deadline = Clock::now() + settings_.timeout;
    bool ended = false;
    while (!ended) {
        const bool answered = !link_.text().empty();
        const auto now = Clock::now();
        if (answered && now >= link_.lastTextTime() + kAytQuietGap) {
            break;
        }
        if (now >= deadline) {
            if (!answered) {
                link_.collectText(false);
                fail("no answer to AYT within " + timeoutText());
            }
            break;
        }
        const auto wake =
            answered ? std::min(link_.lastTextTime() + kAytQuietGap, deadline) : deadline;
        switch (link_.pumpOnce(wake)) {
            case Connection::Wake::Stopped:
                interrupted();
            case Connection::Wake::Ended:
                if (link_.text().empty()) {
                    fail(link_.endText());
                }
                ended = true;
                break;
            case Connection::Wake::Ok:
                break;
        }
    }
    const std::string text = link_.text();
    link_.collectText(false);
    if (settings_.json) {
        print("{\"command\":\"ayt\",\"text\":" + jsonString(text) + "}");
        return;
    }
    std::string shown = terminalText(text);
    if (shown.ends_with('\n')) {
        shown.pop_back();
    }
    print(shown);
}

void Session::write(const Command& command) {
    requireOpen();
    link_.queue(protocol::writeOutputsFrame(command.mask));
    flush();
}

void Session::read(const Command& command) {
    requireOpen();
    // Reports that came before this request answer somebody else's.
    link_.reports().clear();
    link_.queue(protocol::kReadInputsRequest);
    flush();
    const auto deadline = Clock::now() + settings_.timeout;
    while (link_.reports().empty()) {
        if (Clock::now() >= deadline) {
            fail("no input report within " + timeoutText());
        }
        switch (link_.pumpOnce(deadline)) {
            case Connection::Wake::Stopped:
                interrupted();
            case Connection::Wake::Ended:
                if (link_.reports().empty()) {
                    fail(link_.endText());
                }
                break;
            case Connection::Wake::Ok:
                break;
        }
    }
    const InputReport report = link_.reports().front();
    if (settings_.json) {
        print(reportJson("read", report));
    } else {
        print(command.bits ? bitsText(report.mask) : maskText(report.mask));
    }
}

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
        reports.erase(reports.begin(), reports.begin() + static_cast<std::ptrdiff_t>(taken));
        if (done) {
            // Let the answers still on their way arrive here, not in the next command.
            const auto bound = Clock::now() + settings_.timeout;
            while (reports.size() < unanswered.size() && Clock::now() < bound &&
                   link_.pumpOnce(bound) == Connection::Wake::Ok) {
            }
            return PollEnd::Done;
        }
        requireOpen();
        const auto now = Clock::now();
        if (now >= until) {
            return PollEnd::OutOfTime;
        }
        if (!unanswered.empty() && now >= unanswered.front() + settings_.timeout) {
            fail("no input report within " + timeoutText());
        }
        if (now >= nextPoll) {
            link_.queue(protocol::kReadInputsRequest);
            unanswered.push_back(now);
            nextPoll += interval;
            if (nextPoll <= now) {
                nextPoll = now + interval;  // late: poll again a whole period from now
            }
        }
        auto wake = std::min(nextPoll, until);
        if (!unanswered.empty()) {
            wake = std::min(wake, unanswered.front() + settings_.timeout);
        }
        if (link_.pending() > 0 && Clock::now() >= link_.lastWrite() + settings_.timeout) {
            fail("the controller took no data for " + timeoutText());
        }
        if (link_.pumpOnce(wake) == Connection::Wake::Stopped) {
            return PollEnd::Stopped;
        }
    }
}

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
    stopped_ = end == PollEnd::Stopped;
}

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
                fail("no input report within " + std::to_string(within.count()) + " ms");
            }
            fail(asked + " not seen within " + std::to_string(within.count()) +
                 " ms (last inputs " + maskText(last->mask) + ")");
        case PollEnd::Done:
            break;
    }
    if (settings_.json) {
        print(reportJson("wait-input", *last,
                         ",\"input\":" + std::to_string(command.bit) + ",\"state\":\"" +
                             (command.wantOn ? "on" : "off") + "\""));
    } else {
        print(asked + ": " + maskText(last->mask));
    }
}

void Session::send(const Command& command) {
    if (command.bytes.empty()) {
        return;  // as the window's send box: nothing to send, nothing to report
    }
    requireOpen();
    link_.queue(command.bytes);
    flush();
}

void Session::pattern() {
    requireOpen();
    const auto start = Clock::now();
    const auto steps = patternSteps();
    for (std::size_t step = 0; step < steps.size(); ++step) {
        waitUntil(start + kPatternStep * static_cast<int>(step));
        requireOpen();
        for (const std::uint8_t mask : steps[step]) {
            link_.queue(protocol::writeOutputsFrame(mask));
        }
    }
    flush();
}

void Session::listen(const Command& command) {
    requireOpen();
    const bool json = settings_.json;
    const bool hex = command.hex;
    link_.onChunk(
        [this, json, hex](const DecodedChunk& chunk) {
            std::string hexLine = chunk.hex;
            if (hexLine.ends_with(' ')) {
                hexLine.pop_back();
            }
            if (json) {
                if (chunk.text.empty() && !hex && chunk.reports.empty()) {
                    return;
                }
                std::string line = "{\"command\":\"listen\",\"time\":\"" +
                                   isoTime(std::chrono::system_clock::now()) +
                                   "\",\"text\":" + jsonString(chunk.text);
                if (hex) {
                    line += ",\"hex\":\"" + hexLine + "\"";
                }
                if (!chunk.reports.empty()) {
                    line += ",\"reports\":[";
                    for (std::size_t i = 0; i < chunk.reports.size(); ++i) {
                        line += (i > 0 ? ",\"" : "\"") + maskText(chunk.reports[i]) + "\"";
                    }
                    line += "]";
                }
                print(line + "}");
            } else {
                if (!chunk.text.empty()) {
                    std::string shown = terminalText(chunk.text);
                    if (shown.ends_with('\n')) {
                        shown.pop_back();
                    }
                    print(shown);
                }
                if (hex) {
                    print(hexLine);
                }
            }
            // Shown in the chunk's line; they answer no request of this command.
            link_.reports().clear();
        },
        hex);
    const auto until = command.seconds ? Clock::now() + *command.seconds : Clock::time_point::max();
    bool listening = true;
    try {
        while (listening && Clock::now() < until) {
            switch (link_.pumpOnce(until)) {
                case Connection::Wake::Stopped:
                    stopped_ = true;
                    listening = false;
                    break;
                case Connection::Wake::Ended:
                    listening = false;  // the controller is done talking; so is listen
                    break;
                case Connection::Wake::Ok:
                    break;
            }
        }
    } catch (...) {
        link_.onChunk(nullptr, false);
        throw;
    }
    link_.onChunk(nullptr, false);
}

}  // namespace ctl
