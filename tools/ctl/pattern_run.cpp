#include "ctl/pattern_run.h"

namespace ctl {

// As the window's switches move: the step repeats what they show, the untick of the lit one
// sends all off, the tick of the next sends it lit. The last step has no next to light.
std::vector<std::vector<std::uint8_t>> patternSteps() {
    std::vector<std::vector<std::uint8_t>> steps{{0x01}};
    for (unsigned lit = 0; lit < 7; ++lit) {
        steps.push_back({static_cast<std::uint8_t>(1U << lit), 0x00,
                         static_cast<std::uint8_t>(1U << (lit + 1))});
    }
    steps.push_back({0x80, 0x00});
    return steps;
}

}  // namespace ctl
