// One qm47-sim serving 1000 controllers, every one with an idle client connected, and eight of
// them read in a loop by a bare blocking client: the answer time beside a simulator serving
// only those eight, read the same way in alternating blocks; and the simulator's resident
// memory per controller.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/measure.h"
#include "tests/support/sim_launcher.h"
#include "tests/support/temp_dir.h"

namespace {

// The size of the rack under test. The memory figure divides the growth in resident memory by
// kRack - kRead, which is 992 here.
constexpr int kRack = 1000;
// The number of controllers read in the loop. Reads rotate over the first kRead clients of each
// simulator, and the baseline simulator has exactly this many controllers.
constexpr int kRead = 8;

// Returns a blocking loopback connection to `port`, or -1 when the socket or the connect fails.
// Nagle is off, so each 7-byte request leaves at once. The 5 s receive timeout makes a silent
// simulator end readOnce with a failure instead of a hang.
int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const timeval bound{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

// One read-inputs round trip in microseconds; negative when it failed.
double readOnce(int fd) {
    static const unsigned char request[7] = {0xFF, 0xFA, 0x2C, 0x32, 0x00, 0xFF, 0xF0};
    const double start = bench::nowUs();
    // A short send counts as a failure. MSG_NOSIGNAL turns a closed peer into an error return
    // instead of SIGPIPE.
    if (::send(fd, request, sizeof request, MSG_NOSIGNAL) != sizeof request) {
        return -1;
    }
    unsigned char report[7];
    std::size_t got = 0;
    // The 7-byte report may arrive in pieces, so recv is repeated until all of it is in. A closed
    // peer, an error or the receive timeout gives -1. The measured time covers both the send and
    // the whole receive.
    while (got < sizeof report) {
        const ssize_t n = ::recv(fd, report + got, sizeof report - got, 0);
        if (n <= 0) {
            return -1;
        }
        got += static_cast<std::size_t>(n);
    }
    return bench::nowUs() - start;
}

// VmRSS of a process, in KiB.
long residentKib(pid_t pid) {
    // Parses a line such as "VmRSS:    12345 kB". stol skips the spaces after the 6-character
    // label and stops at " kB", giving 12345. It returns -1 when the file cannot be read or has no
    // such line.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// The clients are closed in the destructor body, which runs before the member sim is destroyed.
struct Served {
    testsupport::SimProcess sim;
    std::vector<int> clients;
    ~Served() {
        for (const int fd : clients) {
            ::close(fd);
        }
    }
};

// Starts a simulator with `controllers` and connects a client to each of them.
bool serve(Served& served, int controllers, const testsupport::TempDir& dir) {
    // The simulator writes its controllers' addresses to this file. The name carries the count, so
    // the two simulators sharing dir do not overwrite each other's list.
    const std::string targets = dir.file(std::to_string(controllers) + ".targets");
    if (!served.sim.start(
            {"--controllers", std::to_string(controllers), "--quiet", "--targets-out", targets},
            testsupport::ChildProcess::Input::Closed)) {
        std::fprintf(stderr, "sim rack bench: %s\n", served.sim.error().c_str());
        return false;
    }
    std::istringstream lines(testsupport::TempDir::read(targets));
    std::string address;
    std::string name;
    while (lines >> address >> name) {
        const int fd = connectTo(
            static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1))));
        if (fd < 0) {
            std::fprintf(stderr, "sim rack bench: cannot connect to %s\n", address.c_str());
            return false;
        }
        served.clients.push_back(fd);
    }
    // Succeeds only when every listed controller got a client and waitForCount sees as many
    // "connection accepted". Measurement therefore starts with all connections in place.
    return static_cast<int>(served.clients.size()) == controllers &&
           served.sim.waitForCount("connection accepted", static_cast<std::size_t>(controllers));
}

}  // namespace

int main() {
    // A thousand idle clients here, beside the simulator's own thousand.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Raises the soft descriptor limit to the hard limit, since this process holds more than a
    // thousand client sockets. Failures of getrlimit or setrlimit are not checked.
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);

    testsupport::TempDir dir;
    Served rack;
    Served eight;
    if (!serve(eight, kRead, dir)) {
        return 1;
    }
    // Resident memory is read only after every client is connected, so both figures include each
    // connection's cost.
    const long eightKib = residentKib(eight.sim.process().pid());
    if (!serve(rack, kRack, dir)) {
        return 1;
    }
    const long rackKib = residentKib(rack.sim.process().pid());

    const int blocks = bench::fastMode() ? 10 : 50;
    constexpr int kPerBlock = 200;
    std::vector<double> inRack;
    std::vector<double> alone;
    // Blocks alternate between the rack and the baseline, 200 reads each, so drift in the
    // machine's load falls on both sets alike. Block -1 runs but is not recorded. With 50 blocks,
    // each set gets 10,000 samples; fast mode gives 2,000.
    for (int block = -1; block < blocks; ++block) {  // the first block warms up, not counted
        for (Served* served : {&rack, &eight}) {
            for (int i = 0; i < kPerBlock; ++i) {
                // i % kRead spreads a block's 200 reads over the 8 clients, 25 each. All reads run
                // on this one thread, so they never overlap.
                const double us = readOnce(served->clients[static_cast<std::size_t>(i % kRead)]);
                if (us < 0) {
                    std::fprintf(stderr, "sim rack bench: a read failed\n");
                    return 1;
                }
                if (block >= 0) {
                    (served == &rack ? inRack : alone).push_back(us);
                }
            }
        }
    }
    // percentile sorts inRack and alone in place.
    const double rackP50 = bench::percentile(inRack, 50);
    const double rackP99 = bench::percentile(inRack, 99);
    const double aloneP50 = bench::percentile(alone, 50);
    const double aloneP99 = bench::percentile(alone, 99);
    // The 8-controller simulator stands for the fixed cost. For example, rackKib 70,000 and
    // eightKib 6,000 give 64,000 / 992, about 64.5 KiB per controller.
    const double perControllerKib =
        static_cast<double>(rackKib - eightKib) / static_cast<double>(kRack - kRead);
    std::fprintf(stderr,
                 "sim rack bench: p50 %.1f / %.1f us, p99 %.1f / %.1f us, resident %ld / %ld KiB\n",
                 rackP50, aloneP50, rackP99, aloneP99, rackKib, eightKib);
    const std::string reads = std::to_string(inRack.size());
    bench::printRow(
        "11",
        "qm47-sim --controllers 1000, all connected, 8 read in a loop by a bare "
        "client (" +
            reads + " reads)",
        "p50 " + bench::fixed(rackP50, 0) + " us, p99 " + bench::fixed(rackP99, 0) + " us",
        "p50 " + bench::fixed(aloneP50, 0) + " us, p99 " + bench::fixed(aloneP99, 0) +
            " us (a simulator of those 8)",
        "p99 <= 2x baseline (" + bench::fixed(rackP99 / aloneP99, 2) + "x)",
        bench::yesNo(rackP99 <= 2 * aloneP99));
    // Integer division truncates the KiB figures to whole MiB.
    bench::printRow("11", "qm47-sim --controllers 1000: resident memory per controller, connected",
                    bench::fixed(perControllerKib, 1) + " KiB",
                    std::to_string(rackKib / 1024) + " MiB for 1000, " +
                        std::to_string(eightKib / 1024) + " MiB for 8",
                    "<= 64 KiB", bench::yesNo(perControllerKib <= 64));
    return 0;
}
