// The Windows Sockets error numbers the window logic knows, in one table with the words the
// status line shows for each and the POSIX errno values each stands for. The window logs the
// number alone; only 10053 ends a session.
#pragma once

#include <cerrno>
#include <span>

namespace tk::net {

// X(number, name, words, errno sources...)
#define QM47_WINSOCK_ERRORS(X)                                               \
    X(10049, WSAEADDRNOTAVAIL, "Address not available", EADDRNOTAVAIL)       \
    X(10051, WSAENETUNREACH, "Network unreachable", ENETUNREACH, ENETDOWN)   \
    X(10053, WSAECONNABORTED, "Connection aborted", ECONNABORTED, ETIMEDOUT) \
    X(10054, WSAECONNRESET, "Reset by the controller", ECONNRESET, EPIPE)    \
    X(10057, WSAENOTCONN, "Not connected", ENOTCONN)                         \
    X(10060, WSAETIMEDOUT, "No answer to the connect")                       \
    X(10061, WSAECONNREFUSED, "Refused", ECONNREFUSED)                       \
    X(10065, WSAEHOSTUNREACH, "Host unreachable", EHOSTUNREACH)              \
    X(11001, WSAHOST_NOT_FOUND, "Host not found")

enum WinsockError : int {
#define QM47_WINSOCK_ENUM(number, name, words, ...) name = number,
    QM47_WINSOCK_ERRORS(QM47_WINSOCK_ENUM)
#undef QM47_WINSOCK_ENUM
};

// Every number of the table, in its order.
std::span<const int> winsockErrorNumbers();

// What the number means, in the operator's words ("Refused" for 10061); "Socket error" for a
// number outside the table.
const char* winsockErrorWords(int number);

// A live connection's failure (ETIMEDOUT on an established socket is an abort, 10053).
// Anything not in the table maps to 10053 too: the connection is gone either way.
int winsockErrorFromErrno(int err);

// A connection attempt's failure: ETIMEDOUT there is the connect time-out, 10060.
int winsockConnectErrorFromErrno(int err);

}  // namespace tk::net
