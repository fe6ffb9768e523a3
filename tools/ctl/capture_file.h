// qm47ctl --capture: the session on disk as it happens, in the window's capture format and
// through the window's writer. Each line goes to the kernel as it is made, so a kill loses
// nothing captured before it. A write that fails stops the capture, said once; the commands go
// on.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ctl/endpoint.h"
#include "protocol/capture_line.h"
#include "toolkit/posix/capture_writer.h"

namespace ctl {

class CaptureFile {
  public:
    // Hears, once, why a capture that was running stopped.
    using Stopped = std::function<void(const std::string& why)>;

    // Opens `target` for appending, or a new automatically named file for `endpoint` when
    // `target` is a folder, and records "capture started"; openError() says when it cannot.
    CaptureFile(const std::string& target, const Endpoint& endpoint, Stopped stopped);

    const std::string& path() const { return writer_.path(); }
    // 0, or the errno that kept the file from opening.
    int openError() const { return openError_; }

    // The tap of the connection: bytes both ways and the session's events.
    void record(protocol::CaptureDirection direction, std::string_view bytes);
    // Records "capture stopped"; nothing is written after it.
    void stop();

  private:
    posix::CaptureWriter writer_;
    std::string line_;  // reused: a line is formatted here, then handed to the writer
    Stopped stopped_;
    int openError_ = 0;
    bool running_ = false;
};

}  // namespace ctl
