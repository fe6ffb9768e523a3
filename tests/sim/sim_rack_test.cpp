// Many controllers in one simulator: each keeps its own state, and one that floods or says
// nothing leaves the others' answers as quick as in a rack without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "loopback_client.h"
#include "sim_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using simtest::kReadInputs;
using simtest::LoopbackClient;
using testsupport::ChildProcess;
using testsupport::SimProcess;
using testsupport::TempDir;

constexpr int kRack = 200;  // a multiple of eight

struct Target {
    std::string address;
    std::uint16_t port = 0;
    std::string name;
};

std::vector<Target> readTargets(const std::string& path) {
    std::vector<Target> targets;
    std::istringstream text(TempDir::read(path));
    std::string address;
    std::string name;
    while (text >> address >> name) {
        const auto colon = address.rfind(':');
        targets.push_back(
            {address, static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1))), name});
    }
    return targets;
}

class Rack {
  public:
    Rack(const TempDir& dir, const std::string& name, std::vector<std::string> args) {
        targetsPath_ = dir.file(name + ".targets");
        args.insert(args.begin(), {"--controllers", std::to_string(kRack), "--quiet",
                                   "--targets-out", targetsPath_});
        started_ = sim_.start(args);
        if (started_) {
            targets_ = readTargets(targetsPath_);
        }
    }
    ~Rack() {
        if (started_) {
            EXPECT_EQ(sim_.stop(), 0) << "the rack did not end cleanly";
        }
    }
    bool started() const { return started_; }
    const std::string& error() const { return sim_.error(); }
    const std::vector<Target>& targets() const { return targets_; }
    SimProcess& sim() { return sim_; }

  private:
    SimProcess sim_;
    bool started_ = false;
    std::string targetsPath_;
    std::vector<Target> targets_;
};

TEST(SimRack, EveryControllerKeepsItsOwnOutputsAndInputs) {
    TempDir dir;
    Rack rack(dir, "rack", {"--follow-outputs"});
    ASSERT_TRUE(rack.started()) << rack.error();
    ASSERT_EQ(rack.targets().size(), static_cast<std::size_t>(kRack));
    std::set<std::uint16_t> ports;
    for (int k = 0; k < kRack; ++k) {
        const Target& t = rack.targets()[static_cast<std::size_t>(k)];
        EXPECT_EQ(t.name, "c" + std::to_string(k + 1));
        EXPECT_TRUE(t.address.starts_with("127.0.0.1:")) << t.address;
        ports.insert(t.port);
    }
    EXPECT_EQ(ports.size(), static_cast<std::size_t>(kRack)) << "a port given twice";
    // Every listening line is printed, in the targets' order.
    EXPECT_TRUE(rack.sim().waitForCount("listening on ", kRack));

    // Each written, then read, with a mask of its own; a report that crossed over shows as
    // another controller's mask.
    // Eight at a time, so the racks' connections overlap.
    constexpr int kAtOnce = 8;
    auto maskOf = [](int k) {
        char mask[8];
        std::snprintf(mask, sizeof mask, "0x%02X", k + 1);
        return std::string(mask);
    };
    for (int first = 0; first < kRack; first += kAtOnce) {
        std::vector<ChildProcess> ctls(kAtOnce);
        for (int k = first; k < first + kAtOnce; ++k) {
            ASSERT_TRUE(ctls[static_cast<std::size_t>(k - first)].start(
                std::string(QM47_BIN_DIR) + "/qm47ctl",
                {rack.targets()[static_cast<std::size_t>(k)].address, "write", maskOf(k), "read"},
                ChildProcess::Input::Closed));
        }
        for (int k = first; k < first + kAtOnce; ++k) {
            ChildProcess& ctl = ctls[static_cast<std::size_t>(k - first)];
            ASSERT_EQ(ctl.waitExit(10s), 0) << "c" << k + 1;
            EXPECT_EQ(ctl.outputLines(), std::vector<std::string>{maskOf(k)}) << "c" << k + 1;
        }
    }
    // And each keeps its outputs after its client has gone.
    ASSERT_TRUE(rack.sim().sendLine("c77 outputs?"));
    EXPECT_TRUE(rack.sim().waitForLine("c77 outputs 0x4D"));
}

// The median time of one read-inputs round trip on each of two racks, controller by
// controller alternately (from the third on), so that other work on the machine falls on both
// alike.
std::pair<std::chrono::nanoseconds, std::chrono::nanoseconds> medianAnswerTimes(
    const std::vector<Target>& first, const std::vector<Target>& second) {
    std::array<std::vector<std::chrono::nanoseconds>, 2> times;
    for (std::size_t i = 2; i < first.size(); ++i) {
        for (int rack = 0; rack < 2; ++rack) {
            const Target& target = (rack == 0 ? first : second)[i];
            LoopbackClient client(target.port);
            for (int round = 0; round < 3; ++round) {
                const auto start = std::chrono::steady_clock::now();
                if (!client.send(kReadInputs) || client.receive(7).size() != 7) {
                    ADD_FAILURE() << target.name << " did not answer";
                    return {};
                }
                times[rack].push_back(std::chrono::steady_clock::now() - start);
            }
        }
    }
    auto median = [](std::vector<std::chrono::nanoseconds>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return {median(times[0]), median(times[1])};
}

// A flood read, from a thread, at about the rate of a 100 Mbit/s link: the fastest a
// controller's flood comes in the field. Read faster on loopback, the flooding process turns
// CPU-bound and loses the scheduler's preference for a waking process: the kernel's fair share,
// not the loop's doing.
class Drain {
  public:
    explicit Drain(std::uint16_t port) : client_(port) {
        thread_ = std::thread([this] {
            while (!stop_) {
                const std::string got = client_.receive(std::size_t{64} * 1024);
                if (got.empty()) {
                    return;
                }
                drained_ += got.size();
                std::this_thread::sleep_for(5ms);
            }
        });
    }
    ~Drain() {
        stop_ = true;  // the flood never ends, so the thread sees this within one read
        thread_.join();
    }
    std::uint64_t drained() const { return drained_; }

  private:
    LoopbackClient client_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> drained_{0};
    std::thread thread_;
};

TEST(SimRack, AFloodAndASilentControllerDoNotSlowTheOthers) {
    TempDir dir;
    const std::string endless = "100000000000";
    Rack plain(dir, "plain", {});
    Rack faulty(dir, "faulty",
                {"--only", "1", "--flood", endless, "--only", "2", "--silent-after", "0"});
    SimProcess elsewhere;
    ASSERT_TRUE(plain.started()) << plain.error();
    ASSERT_TRUE(faulty.started()) << faulty.error();
    ASSERT_TRUE(elsewhere.start({"--quiet", "--flood", endless})) << elsewhere.error();
    LoopbackClient silent(faulty.targets()[1].port);
    ASSERT_TRUE(silent.send(kReadInputs));

    // The rack without them is timed beside a flood of another process, so both racks share
    // the two cores alike and only what the flood costs inside the simulator's loop counts.
    // Other work on the machine comes and goes: the comparison is tried again before it
    // counts as a failure.
    const Drain outside(elsewhere.port());
    const Drain inside(faulty.targets()[0].port);
    std::chrono::nanoseconds without{}, with{};
    bool within = false;
    for (int attempt = 0; attempt < 3 && !within; ++attempt) {
        std::tie(without, with) = medianAnswerTimes(plain.targets(), faulty.targets());
        within = with.count() > 0 && with <= 2 * without;
    }
    EXPECT_GE(inside.drained(), std::uint64_t{256} * 1024) << "the flood was not flowing";
    EXPECT_TRUE(within) << "median answer " << with.count() << " ns beside a flood and a silent "
                        << "controller, " << without.count() << " ns without them";
    EXPECT_TRUE(silent.nothingWaiting());
}

}  // namespace
