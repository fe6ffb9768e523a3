/*
 * Implements the scripted socket's recording and event raising. Connect, close and every accepted
 * send append to calls, and sends also keep the raw bytes and add to accepted_, which bytesSent
 * reports. The raise methods set state_ first and then hand the notification to loop_.dispatch, so
 * a handler already sees the new state. Incoming bytes collect in inbox for receive to hand out,
 * and offerData repeats the data notification when raiseData was called during the handler.
 */
#include "tests/support/scripted_socket.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "toolkit/net/winsock_errors.h"

namespace testsupport {

// Upper-case hex, two digits per byte, separated by single spaces: "\x01\xAB" gives "01 AB", and
// an empty input gives an empty string.
std::string toHex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : bytes) {
        if (!hex.empty()) {
            hex += ' ';
        }
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

void ScriptedSocket::connect() {
    calls.push_back("connect " + addr() + ":" + port() + " " + proto());
    state_ = tk::net::wsConnecting;
    accepted_ = 0;
    // A new connection starts bytesSent from zero.
    kernelHoldsBack = 0;
}

void ScriptedSocket::close() {
    calls.emplace_back("close");
    state_ = tk::net::wsClosed;
}

int ScriptedSocket::sendStr(std::string_view bytes) {
    // An empty send returns 0 before the state check, so it records nothing and raises no error
    // even when not connected.
    if (bytes.empty()) {
        return 0;
    }
    if (state_ != tk::net::wsConnected) {
        failInside(tk::net::WSAENOTCONN);
        return -1;
    }
    calls.push_back("send " + toHex(bytes));
    sends.emplace_back(bytes);
    accepted_ += bytes.size();
    if (onSend) {
        onSend(bytes);
    }
    return static_cast<int>(bytes.size());
}

int ScriptedSocket::receive(void* buffer, int size) {
    if (receiveOverride) {
        // Taken out before it runs, so it answers just this call, and the override itself may set
        // a new one for the next call.
        auto override = std::exchange(receiveOverride, nullptr);
        return override();
    }
    // A negative size counts as 0; with 5 queued bytes and size 3, three are copied and two stay
    // in inbox.
    const auto n = std::min<std::size_t>(inbox.size(), static_cast<std::size_t>(std::max(size, 0)));
    if (n == 0) {
        return 0;
    }
    std::memcpy(buffer, inbox.data(), n);
    inbox.erase(0, n);
    return static_cast<int>(n);
}

void ScriptedSocket::raiseConnected(std::uint16_t errCode) {
    state_ = tk::net::wsConnected;
    loop_.dispatch([this, errCode] {
        if (OnSessionConnected) {
            OnSessionConnected(this, errCode);
        }
    });
}

void ScriptedSocket::raiseClosed(std::uint16_t errCode) {
    state_ = tk::net::wsClosed;
    loop_.dispatch([this, errCode] {
        if (OnSessionClosed) {
            OnSessionClosed(this, errCode);
        }
    });
}

void ScriptedSocket::raiseError(int number) {
    loop_.dispatch([this, number] { failInside(number); });
}

void ScriptedSocket::failInside(int number) {
    lastError_ = number;
    if (OnError) {
        OnError(this);
    }
}

void ScriptedSocket::raiseData(std::string_view bytes) {
    inbox.append(bytes);
    if (inDataHandler_) {
        offerPending_ = true;
        return;
    }
    offerData();
}

void ScriptedSocket::offerData() {
    do {
        offerPending_ = false;
        // Set around the dispatch so that a raiseData from inside the handler only sets
        // offerPending_, and this loop offers again once the handler has returned.
        inDataHandler_ = true;
        loop_.dispatch([this] {
            if (OnDataAvailable) {
                OnDataAvailable(this, 0);
            }
        });
        inDataHandler_ = false;
    } while (offerPending_);
}

void ScriptedSocket::drain(int limit) {
    for (int i = 0; i < limit && !inbox.empty(); ++i) {
        offerData();
    }
}

std::string ScriptedSocket::wire() const {
    std::string all;
    for (const auto& send : sends) {
        all += send;
    }
    return all;
}

}  // namespace testsupport
