// The window's capture: every event of the session on disk as it happens, one line each. Each
// record is stamped when it happens; the records of one turn of the loop are handed, from a call
// posted behind them, to a thread that writes their lines, so a flood's capture costs the
// window little more than a copy of the bytes. A write that fails stops the capture; the session
// goes on. It knows no control: the window starts and stops it and hears, through OnFailed,
// when it stopped by itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "protocol/capture_line.h"
#include "toolkit/event_loop.h"
#include "toolkit/posix/writer_thread.h"

class CaptureRecording {
  public:
    // The loop gives the lines' times and runs the flushes; it must outlive the recording.
    explicit CaptureRecording(tk::EventLoop& loop);
    // A running capture records "capture stopped" and is flushed.
    ~CaptureRecording();
    CaptureRecording(const CaptureRecording&) = delete;
    CaptureRecording& operator=(const CaptureRecording&) = delete;

    // The file a target names: itself, or in a folder a new file named for now and for the
    // controller at address:port.
    std::string fileFor(const std::string& target, std::string_view address,
                        std::string_view port) const;
    // The name the operator is offered for a capture of address:port started now.
    std::string suggestedName(std::string_view address, std::string_view port) const;

    // Stops a running capture, then writes to `path` and records "capture started". Empty, or
    // the words for the operator when the file cannot be opened. `holdsAll`: nothing was
    // received or dropped from the log before it.
    std::string start(const std::string& path, bool holdsAll);
    // Records "capture stopped" and waits until the kernel has every line.
    void stop();

    bool running() const { return writer_ != nullptr; }
    const std::string& path() const;
    // Every row the log dropped is in the file: it began before anything was received or
    // dropped, and runs still.
    bool holdsAll() const { return running() && holdsAll_; }

    // Returns the time the record was stamped with.
    std::int64_t record(protocol::CaptureDirection direction, std::string_view bytes);
    void event(std::string_view words) { record(protocol::CaptureDirection::event, words); }

    // Every record, with its time, whether a capture runs or not (the window's history).
    std::function<void(std::int64_t unixMicros, protocol::CaptureDirection direction,
                       std::string_view bytes)>
        OnRecord;

    // Runs from the loop, after the handler whose write failed, with the words for the operator.
    std::function<void(const std::string& words)> OnFailed;

  private:
    void flush();
    // The writer's thread failed with `error`: the capture ends and the operator is told.
    void failed(int error);
    void release();

    tk::EventLoop& loop_;
    std::unique_ptr<posix::WriterThread> writer_;
    tk::EventLoop::Handle watch_ = 0;
    bool holdsAll_ = false;
    bool flushPosted_ = false;
    // Posted calls hold it weakly, so none runs after the recording is gone.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};
