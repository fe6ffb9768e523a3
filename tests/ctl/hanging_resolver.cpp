// A name service that never answers, preloaded into qm47ctl: a lookup that hangs, so a test can
// show that --timeout, --deadline and the stop signals still bound a run while it waits.
#include <netdb.h>
#include <unistd.h>

extern "C" int getaddrinfo(const char* /*node*/, const char* /*service*/, const addrinfo* /*hints*/,
                           addrinfo** /*result*/) {
    for (;;) {
        ::pause();
    }
}
