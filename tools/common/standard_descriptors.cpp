/*
 * Checks descriptors 0, 1 and 2 with F_GETFD, opens /dev/null on each one that is closed, and
 * reports which were.
 */
#include "common/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

namespace tools {

ClosedDescriptors keepStandardDescriptors() {
    ClosedDescriptors closed;
    bool* flags[] = {&closed.input, &closed.output, &closed.error};
    // Ascending order matters: open returns the lowest free number, which is fd itself because
    // every lower one is open by then.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1) {
            *flags[fd] = true;
            ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        }
    }
    return closed;
}

}  // namespace tools
