/*
 * Checks that raising SIGTERM or SIGINT while a tk::TerminationSignals object lives makes the Qt
 * loop run the callback it was given, here closing the form as its close control would, and that
 * the loop then quits. The form's OnClose must fire exactly once per signal. Once the object goes
 * out of scope, the signal's earlier handler must be back in place.
 */
#include "toolkit/termination_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

#include "tests/qt/qt_test_support.h"
#include "tests/support/recording_boxes.h"
#include "toolkit/application.h"
#include "toolkit/controls.h"

namespace {

struct SignalCase {
    std::string name;
    int signal;
};

// Failure messages and test names show the case's name, "Term" or "Int", rather than raw bytes.
void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class TerminationSignal : public testing::TestWithParam<SignalCase> {};

// A script or a desktop session ends the program as the window's close control does.
TEST_P(TerminationSignal, ClosesTheMainWindowAsItsCloseControl) {
    tkqt::QtEventLoop loop;
    testsupport::RecordingBoxes boxes;
    tk::Application app(loop, boxes);
    tk::TForm form(app, "Main");
    // The handler in place before TerminationSignals installs its own, compared at the end.
    struct sigaction before {};
    ::sigaction(GetParam().signal, nullptr, &before);
    int closes = 0;
    form.OnClose = [&](tk::TObject*, tk::TCloseAction&) { ++closes; };
    {
        // The inner scope ends before the handler is checked, so the object's destructor has run
        // by then.
        tk::TerminationSignals termination(loop, [&form] { form.operatorClose(); });
        // raise returns 0 once the signal has been delivered to this thread.
        ASSERT_EQ(std::raise(GetParam().signal), 0);
        // The signal's work reaches the form only through the loop, so the loop is run until it
        // reports that it is quitting.
        EXPECT_TRUE(qttest::runLoopUntil(loop, [&] { return loop.quitting(); }));
    }
    EXPECT_EQ(closes, 1);

    struct sigaction restored {};
    ::sigaction(GetParam().signal, nullptr, &restored);
    EXPECT_EQ(restored.sa_handler, before.sa_handler) << "the previous handler is back";
}

// The lambda names each instance after its case, as in
// Signals/TerminationSignal.ClosesTheMainWindowAsItsCloseControl/Term.
INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal,
                         testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Int", SIGINT}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
