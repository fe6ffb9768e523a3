#include "ctl/telnet_reader.h"

#include "ctl/output_format.h"
#include "protocol/frames.h"

namespace ctl {

namespace {

constexpr std::uint8_t kWill = 0xFB;
constexpr std::uint8_t kWont = 0xFC;
constexpr std::uint8_t kDo = 0xFD;
constexpr std::uint8_t kDont = 0xFE;
// Enough of a subnegotiation to name it; the rest is only counted.
constexpr std::size_t kSubKept = 16;

std::string hexByte(std::uint8_t b) {
    return "0x" + hexPairs(std::string(1, static_cast<char>(b)));
}

}  // namespace

void TelnetReader::read(std::string_view bytes, ReceivedChunk& out) {
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        switch (state_) {
            case State::Data:
                if (b == protocol::kIac) {
                    state_ = State::Iac;
                } else if (!(filterNop_ && b == protocol::kNop)) {
                    out.text += c;
                }
                break;
            case State::Iac:
                state_ = State::Data;
                if (b == protocol::kIac) {
                    out.text += c;
                } else {
                    command(b, out);
                }
                break;
            case State::Option:
                state_ = State::Data;
                option(b, out);
                break;
            case State::Sub:
                if (b == protocol::kIac) {
                    state_ = State::SubIac;
                    break;
                }
                if (subSize_ < kSubKept) {
                    sub_ += c;
                }
                ++subSize_;
                // The report's mask travels raw: after 2C 96 the next byte is data, even 0xFF.
                if (subSize_ == 2 && sub_[0] == static_cast<char>(protocol::kControllerOption) &&
                    sub_[1] == static_cast<char>(protocol::kInputReportCode)) {
                    state_ = State::SubMask;
                }
                break;
            case State::SubMask:
                sub_ += c;
                ++subSize_;
                state_ = State::Sub;
                break;
            case State::SubIac:
                if (b == protocol::kIac) {
                    if (subSize_ < kSubKept) {
                        sub_ += c;
                    }
                    ++subSize_;
                    state_ = State::Sub;
                } else if (b == protocol::kSe) {
                    state_ = State::Data;
                    endSubnegotiation(true, out);
                } else {
                    // IAC and anything but SE or IAC cuts the subnegotiation short; the command
                    // stands on its own.
                    state_ = State::Data;
                    endSubnegotiation(false, out);
                    command(b, out);
                }
                break;
        }
    }
}

void TelnetReader::command(std::uint8_t code, ReceivedChunk& out) {
    if (code >= kWill && code <= kDont) {
        verb_ = code;
        state_ = State::Option;
    } else if (code == protocol::kSb) {
        sub_.clear();
        subSize_ = 0;
        state_ = State::Sub;
    } else if (code != protocol::kNop) {
        out.notices.push_back("ignored the Telnet command FF " +
                              hexPairs(std::string(1, static_cast<char>(code))));
    }
}

void TelnetReader::option(std::uint8_t option, ReceivedChunk& out) {
    // We take up no option and ask for none, so every option stays off on both sides: a DO or
    // WILL asks for a change each time and gets its refusal each time, while a WONT or DONT
    // agrees with what holds and is never answered, so no two peers can loop (RFC 1143).
    auto refuse = [&](std::uint8_t answer, const char* what) {
        out.replies += static_cast<char>(protocol::kIac);
        out.replies += static_cast<char>(answer);
        out.replies += static_cast<char>(option);
        out.notices.push_back(std::string("refused ") + what + " option " + hexByte(option));
    };
    if (verb_ == kDo) {
        refuse(kWont, "the controller's request to enable");
    } else if (verb_ == kWill) {
        refuse(kDont, "the controller's offer of");
    }
}

void TelnetReader::endSubnegotiation(bool complete, ReceivedChunk& out) {
    const bool report = complete && subSize_ == 3 &&
                        sub_[0] == static_cast<char>(protocol::kControllerOption) &&
                        sub_[1] == static_cast<char>(protocol::kInputReportCode);
    if (report) {
        out.reports.push_back(static_cast<std::uint8_t>(sub_[2]));
        return;
    }
    std::string bytes = "FF FA";
    if (!sub_.empty()) {
        bytes += " " + hexPairs(sub_);
    }
    if (subSize_ > sub_.size()) {
        bytes += " ...";
    }
    bytes += complete ? " FF F0" : " FF";
    out.notices.push_back("not an input report: " + bytes +
                          (complete ? "" : " (cut short by another command)"));
}

}  // namespace ctl
