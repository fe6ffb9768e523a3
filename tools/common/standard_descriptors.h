// What every command-line tool does first, before it opens a socket.
#pragma once

namespace tools {

// Started with a standard descriptor closed, the first socket would take its number: our output
// would go to the peer, or the peer's bytes be read as our input. Parks /dev/null there instead.
void keepStandardDescriptors();

}  // namespace tools
