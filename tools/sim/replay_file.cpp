/*
 * Turns a capture file's text into replay sessions. readReplayFile splits the text into lines,
 * checks the header, parses each line into a capture record and hands it to a Reader. The Reader
 * opens a session on a "connected to" event, or on the first data record seen outside a session.
 * Each record that is neither an event nor sent becomes a Send step, and an ending event closes
 * the session, adding a Close or Reset step when the controller ended it. Bytes the program sent
 * are classified into frame kinds, which become the awaited list of the next step; two gaps are
 * measured for each step, one from the step before and one from the last send.
 */
#include "sim/replay_file.h"

#include <algorithm>
#include <optional>

#include "protocol/capture_line.h"
#include "protocol/frames.h"

namespace sim {

// Command units other than AYT, and controller frames with other codes, all fall through to Other,
// which a step can still wait for.
ClientFrame classify(const RxUnit& unit) {
    if (unit.kind == RxUnit::Kind::Text) {
        return ClientFrame::Text;
    }
    if (unit.kind == RxUnit::Kind::Command && unit.code == protocol::kAyt) {
        return ClientFrame::Ayt;
    }
    if (unit.kind == RxUnit::Kind::ControllerFrame) {
        if (unit.code == protocol::kReadInputsCommand) {
            return ClientFrame::ReadInputs;
        }
        if (unit.code == protocol::kWriteOutputsCommand) {
            return ClientFrame::WriteOutputs;
        }
    }
    return ClientFrame::Other;
}

namespace {

// Session events that say how the controller ended the connection, and those that end it by
// the program's side or after an error the controller did not cause.
bool endedByController(std::string_view words, ReplayStep::Kind& kind) {
    if (words == "closed by the controller") {
        kind = ReplayStep::Kind::Close;
        return true;
    }
    if (words == "reset by the controller" || words.starts_with("socket error 10054")) {
        kind = ReplayStep::Kind::Reset;
        return true;
    }
    return false;
}

bool endsSession(std::string_view words) {
    return words == "disconnected" || words == "closed in order" || words == "connection closed" ||
           words.starts_with("socket error") || words.starts_with("connection lost") ||
           words.starts_with("failed") || words.starts_with("stopped by");
}

class Reader {
  public:
    explicit Reader(ReplayFile& file) : file_(file) {}

    void record(const protocol::CaptureRecord& r, std::size_t line) {
        if (r.direction == protocol::CaptureDirection::event) {
            ReplayStep::Kind kind{};
            // A "connected to" event starts a new session even when one is open; the open one
            // keeps the steps it already has.
            if (r.bytes.starts_with("connected to")) {
                begin(r.unixMicros, line);
            } else if (session_ && endedByController(r.bytes, kind)) {
                add(kind, {}, r.unixMicros, line);
                session_ = nullptr;
            } else if (endsSession(r.bytes)) {
                session_ = nullptr;
            }
            return;
        }
        // Data with no open session means the capture began mid-session, so a session is started
        // at this record's time.
        if (!session_) {
            begin(r.unixMicros, line);
        }
        if (r.direction == protocol::CaptureDirection::sent) {
            sentParser_.feed(r.bytes, [this](const RxUnit& unit) {
                const ClientFrame kind = classify(unit);
                // Consecutive Text units collapse into one Text entry, because TCP splits text
                // arbitrarily; for example, "AB" and "CD" arriving as two units are recorded as a
                // single Text.
                if (kind != ClientFrame::Text || awaited_.empty() ||
                    awaited_.back() != ClientFrame::Text) {
                    awaited_.push_back(kind);
                }
                return true;
            });
            lastSent_ = r.unixMicros;
            return;
        }
        add(ReplayStep::Kind::Send, r.bytes, r.unixMicros, line);
    }

  private:
    // session_ always points at the last element and is taken again after each push_back, so a
    // reallocation never leaves it pointing at a moved vector.
    void begin(std::int64_t micros, std::size_t line) {
        file_.sessions.push_back({line, {}});
        session_ = &file_.sessions.back();
        previous_ = micros;
        lastSent_ = micros;
        awaited_.clear();
        // A fresh parser means a frame left half-fed by the previous session is not continued into
        // this one.
        sentParser_ = DeviceParser{};
    }

    void add(ReplayStep::Kind kind, std::string bytes, std::int64_t micros, std::size_t line) {
        ReplayStep step;
        step.kind = kind;
        step.bytes = std::move(bytes);
        // Clamped at zero so times that go backwards give no negative wait; for example, previous
        // 1,000,000 and this record at 1,250,000 give 250,000.
        step.afterPreviousMicros = std::max<std::int64_t>(0, micros - previous_);
        previous_ = micros;
        // If nothing was sent since the session began, lastSent_ still holds the begin time, so
        // the gap counts from the session start.
        step.gapMicros = std::max<std::int64_t>(0, micros - lastSent_);
        step.awaited = std::move(awaited_);
        step.line = line;
        // Cleared after the move because a moved-from vector is valid but in an unspecified state.
        awaited_.clear();
        session_->steps.push_back(std::move(step));
    }

    ReplayFile& file_;
    ReplaySession* session_ = nullptr;
    std::int64_t previous_ = 0;
    std::int64_t lastSent_ = 0;
    std::vector<ClientFrame> awaited_;
    DeviceParser sentParser_;
};

}  // namespace

std::variant<ReplayFile, std::string> readReplayFile(const std::string& path,
                                                     std::string_view text) {
    // Lines are compared after their newline is split off, so the header is compared without its
    // own.
    const std::string_view header = protocol::kCaptureHeader.substr(
        0, protocol::kCaptureHeader.size() - 1);  // without its newline
    ReplayFile file;
    file.path = path;
    Reader reader(file);
    auto where = [&path](std::size_t line) { return path + ":" + std::to_string(line) + ": "; };
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Only the first line must be the header; later copies are skipped below.
        if (number == 1 && line != header) {
            return where(1) + "not a capture file (its first line is not '" + std::string(header) +
                   "')";
        }
        if (line == header || line.empty()) {
            continue;  // files joined with cat keep their headers
        }
        const auto record = protocol::parseCaptureLine(line);
        // An unparseable line with no newline after it ends the read with a warning instead of an
        // error, keeping every earlier session.
        if (!record && end == std::string_view::npos) {
            // No line end: the writer was stopped inside it, as a capture at a site may be.
            file.warning = where(number) + "the last line is cut off, skipped";
            break;
        }
        if (!record) {
            return where(number) + "not a capture line";
        }
        reader.record(*record, number);
    }
    // number stays 0 only when the text was empty, because any text, even a single newline, counts
    // at least one line.
    if (number == 0) {
        return where(1) + "not a capture file (it is empty)";
    }
    if (file.sessions.empty()) {
        return where(number) + "no session recorded (no 'connected to', rx or tx line)";
    }
    return file;
}

}  // namespace sim
