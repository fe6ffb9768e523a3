// qm47ctl as a child process against the simulator on 127.0.0.1, every wait bounded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/sim_launcher.h"

namespace ctltest {

inline std::string ctlPath() {
    return std::string(QM47_BIN_DIR) + "/qm47ctl";
}

struct CtlRun {
    std::optional<int> exit;  // nullopt: still running after the bound (it was killed)
    std::vector<std::string> out;
    std::vector<std::string> err;
    std::chrono::milliseconds took{0};
};

// Runs `program` with `args` (standard input closed) and waits for it, at most `bound`.
inline CtlRun runProgram(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    testsupport::ChildProcess child;
    CtlRun run;
    const auto started = std::chrono::steady_clock::now();
    if (!child.start(program, args, testsupport::ChildProcess::Input::Closed)) {
        ADD_FAILURE() << child.error();
        return run;
    }
    run.exit = child.waitExit(bound);
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    if (!run.exit) {
        child.stop();
    }
    run.out = child.outputLines();
    run.err = child.errorLines();
    return run;
}

inline CtlRun runCtl(const std::vector<std::string>& args,
                     std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    return runProgram(ctlPath(), args, bound);
}

class CtlSimTest : public ::testing::Test {
  protected:
    void startSim(const std::vector<std::string>& args) {
        started_ = sim.start(args);
        ASSERT_TRUE(started_) << sim.error();
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(sim.port()); }

    void TearDown() override {
        if (started_) {
            EXPECT_EQ(sim.stop(), 0) << "the simulator did not end cleanly";
        }
    }

    testsupport::SimProcess sim;

  private:
    bool started_ = false;
};

}  // namespace ctltest
