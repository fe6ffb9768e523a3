// The least a program can do for one input read: connect to 127.0.0.1:PORT, send the 7-byte
// read-inputs request, read the 7-byte report, close, print the mask. Blocking calls, no
// checks beyond what keeps it from hanging: the baseline qm47ctl read is measured against.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: qm47_ctl_bare_client PORT\n", stderr);
        return 2;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const timeval bound{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        return 1;
    }
    const unsigned char request[7] = {0xFF, 0xFA, 0x2C, 0x32, 0x00, 0xFF, 0xF0};
    if (::send(fd, request, sizeof request, MSG_NOSIGNAL) != sizeof request) {
        return 1;
    }
    unsigned char report[7];
    std::size_t got = 0;
    while (got < sizeof report) {
        const ssize_t n = ::recv(fd, report + got, sizeof report - got, 0);
        if (n <= 0) {
            return 1;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    std::printf("0x%02X\n", report[4]);
    return 0;
}
