/*
 * Runs the capture file. start opens a CaptureWriter on the path and hands it to a WriterThread,
 * and the loop watches the thread's wake descriptor for a failure. record stamps each event, gives
 * it to OnRecord, and packs it into the writer's batch; one flush posted per turn of the loop
 * hands the batch over, and formatPacked turns it into lines on the writer's thread. stop records
 * "capture stopped", finishes the writer and releases it. Posted calls check alive_, so none acts
 * after the recording is destroyed.
 */
#include "app/capture_recording.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "toolkit/posix/capture_name.h"

namespace {

// The start of every file name made in a folder, and of the name offered to the operator.
constexpr std::string_view kFilePrefix = "qm47-";

long long unixSeconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// Why a file cannot take the capture, in the operator's words.
std::string reasonFor(int error) {
    // Two errors get words of their own; any other uses the system's message.
    switch (error) {
        case ENXIO:
            return "a FIFO with no reader: the capture would wait for one";
        case EINVAL:
            return "not a regular file";
        default:
            return std::strerror(error);
    }
}

// A record in a batch: its time, direction and size, then its bytes.
struct PackedHead {
    std::int64_t unixMicros;
    std::uint64_t size;
    protocol::CaptureDirection direction;
};

void pack(std::string& batch, std::int64_t unixMicros, protocol::CaptureDirection direction,
          std::string_view bytes) {
    // The head goes into the batch as raw bytes in its in-memory layout, padding included. It is
    // only read back by formatPacked, on the same program's other thread.
    const PackedHead head{unixMicros, bytes.size(), direction};
    batch.append(reinterpret_cast<const char*>(&head), sizeof head);
    batch.append(bytes);
}

// On the writer's thread: the lines of the records at the start of `batch`.
std::size_t formatPacked(std::string_view batch, std::string& text, std::size_t enough) {
    std::size_t used = 0;
    // Stops once `text` reaches `enough` and returns the bytes used, so the records after them
    // stay for the next call. While `text` is short of `enough`, each pass takes one whole record:
    // its head, then head.size bytes.
    while (used < batch.size() && text.size() < enough) {
        PackedHead head{};
        // Copied out: a head's offset in the batch follows earlier records' lengths, so it need
        // not be aligned.
        std::memcpy(&head, batch.data() + used, sizeof head);
        used += sizeof head;
        protocol::appendCaptureLine(text, head.unixMicros, head.direction,
                                    batch.substr(used, head.size));
        used += head.size;
    }
    return used;
}

}  // namespace

CaptureRecording::CaptureRecording(tk::EventLoop& loop) : loop_(loop) {}

CaptureRecording::~CaptureRecording() {
    stop();
}

std::string CaptureRecording::fileFor(const std::string& target, std::string_view address,
                                      std::string_view port) const {
    return posix::captureFileFor(target, kFilePrefix, unixSeconds(loop_.wallNow()), address, port);
}

std::string CaptureRecording::suggestedName(std::string_view address, std::string_view port) const {
    return posix::automaticCaptureName("", kFilePrefix, unixSeconds(loop_.wallNow()), address,
                                       port);
}

std::string CaptureRecording::start(const std::string& path, bool holdsAll) {
    // A running capture ends in its own file, with its "capture stopped" record, before the new
    // file is opened.
    stop();
    auto file = std::make_unique<posix::CaptureWriter>(path, protocol::kCaptureHeader);
    if (file->error() != 0) {
        return "Cannot capture to\r" + path + "\r" + reasonFor(file->error());
    }
    try {
        // Starting the thread can throw; its error code is put into the same words as a failed
        // open.
        writer_ = std::make_unique<posix::WriterThread>(std::move(file), formatPacked);
    } catch (const std::system_error& error) {
        return "Cannot capture to\r" + path + "\r" + reasonFor(error.code().value());
    }
    // The writer signals this descriptor when it has news; a nonzero error ends the capture
    // through failed().
    watch_ = loop_.watchFd(writer_->wakeFd(), tk::EventLoop::ioRead, [this](unsigned) {
        if (writer_) {
            failed(writer_->takeNews());
        }
    });
    holdsAll_ = holdsAll;
    // The first record in the new file, after the header.
    event("capture started");
    return {};
}

void CaptureRecording::stop() {
    if (!writer_) {
        return;
    }
    // Packed before finish(), so it reaches the file with the rest of the batch.
    event("capture stopped");
    writer_->finish();
    // A write that fails while finishing is still told; failed() returns at once when the error is
    // zero.
    failed(writer_->takeNews());
    release();
}

void CaptureRecording::release() {
    // The watch goes before the writer whose descriptor it watches.
    if (watch_ != 0) {
        loop_.unwatchFd(watch_);
        watch_ = 0;
    }
    writer_.reset();
}

const std::string& CaptureRecording::path() const {
    // With no capture, an empty string that lives on, so the returned reference stays valid.
    static const std::string none;
    return writer_ ? writer_->path() : none;
}

std::int64_t CaptureRecording::record(protocol::CaptureDirection direction,
                                      std::string_view bytes) {
    const std::int64_t now = protocol::unixMicros(loop_.wallNow());
    // Called on every record, even when no capture runs.
    if (OnRecord) {
        OnRecord(now, direction, bytes);
    }
    if (!writer_) {
        return now;
    }
    pack(writer_->batch(), now, direction, bytes);
    // A flush is already posted for this turn; it will hand in this record too. The posted call
    // clears the flag, so the next turn's first record posts again.
    if (flushPosted_) {
        return now;
    }
    // One hand-in for the whole turn: a flood's slice is hundreds of chunks.
    flushPosted_ = true;
    loop_.post([this, alive = std::weak_ptr<char>(alive_)] {
        if (!alive.expired()) {
            flushPosted_ = false;
            flush();
        }
    });
    return now;
}

void CaptureRecording::flush() {
    if (writer_) {
        writer_->handIn();
    }
}

void CaptureRecording::failed(int error) {
    // Zero means nothing failed; without a writer, the capture has already been released.
    if (error == 0 || !writer_) {
        return;
    }
    const std::string words =
        "The capture stopped: writing\r" + writer_->path() + "\rfailed: " + std::strerror(error);
    // Released before the words are posted, so running() is false by the time OnFailed runs, and
    // later records are not packed.
    release();
    // Told from a call of its own: a box inside a data handler would hold the next chunk.
    loop_.post([this, alive = std::weak_ptr<char>(alive_), words] {
        if (!alive.expired() && OnFailed) {
            OnFailed(words);
        }
    });
}
