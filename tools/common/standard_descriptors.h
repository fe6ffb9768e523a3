// What every command-line tool does first, before it opens a socket.
#pragma once

namespace tools {

struct ClosedDescriptors {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Started with a standard descriptor closed, the first socket would take its number: our output
// would go to the peer, or the peer's bytes be read as our input. Parks /dev/null there instead,
// and says which were closed, so that a tool can refuse to print into the void.
ClosedDescriptors keepStandardDescriptors();

}  // namespace tools
