/*
 * Gives each socket error number the words the status line and capture show for it. Nine numbers
 * have words, and any other gets "Socket error".
 */
#include "app/socket_error_words.h"

#include "toolkit/net/winsock_errors.h"

const char* socketErrorWords(int number) {
    using namespace tk::net;
    // A number outside these cases matches none and reaches the return after the switch.
    switch (static_cast<WinsockError>(number)) {
        case WSAEADDRNOTAVAIL:
            return "Address not available";
        case WSAENETUNREACH:
            return "Network unreachable";
        case WSAECONNABORTED:
            return "Connection aborted";
        case WSAECONNRESET:
            return "Reset by the controller";
        case WSAENOTCONN:
            return "Not connected";
        case WSAETIMEDOUT:
            return "No answer to the connect";
        case WSAECONNREFUSED:
            return "Refused";
        case WSAEHOSTUNREACH:
            return "Host unreachable";
        case WSAHOST_NOT_FOUND:
            return "Host not found";
    }
    return "Socket error";
}
