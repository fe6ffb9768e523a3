// The simulator's command line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// What one controller does; the first block (host to quiet) is the whole rack's.
struct Options {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
    std::size_t controllers = 1;
    std::string targetsOut;
    std::uint8_t inputs = 0;
    bool followOutputs = false;
    bool quiet = false;

    // Faults, counted in frames received on one connection.
    std::optional<std::uint64_t> closeAfter;
    std::optional<std::uint64_t> resetAfter;
    std::optional<std::uint64_t> silentAfter;
    std::optional<std::size_t> cutLast;  // bytes of an input report sent before the end
    bool splitWrites = false;
    std::chrono::milliseconds splitGap{1};
    std::optional<std::chrono::milliseconds> nopEvery;
    bool bareNop = false;
    std::uint64_t flood = 0;
    std::optional<std::chrono::milliseconds> textEvery;
    std::size_t maxQueue = std::size_t{64} << 20;

    // A long link: every byte each way is held this long, plus up to `jitter` more.
    std::chrono::microseconds latency{0};
    std::chrono::microseconds jitter{0};
    std::string scriptPath;
    std::string replayPath;
    double speed = 1.0;  // recorded gaps are divided by it
};

// Options that follow `--only FIRST[-LAST]` apply to those controllers (numbered from 1).
struct OptionOverride {
    std::size_t first = 1;
    std::size_t last = 1;
    std::size_t rule = 0;
    std::string value;
};

struct ParsedCommandLine {
    enum class Outcome { Run, Help, Version, Error };
    Outcome outcome = Outcome::Run;
    Options options;
    std::vector<OptionOverride> overrides;
    std::string error;

    // The options of controller `number` (1 to options.controllers).
    Options optionsFor(std::size_t number) const;
};

// The most controllers one process serves.
inline constexpr std::size_t kMaxControllers = 10'000;

ParsedCommandLine parseCommandLine(const std::vector<std::string_view>& args);

std::string usageText();

}  // namespace sim
