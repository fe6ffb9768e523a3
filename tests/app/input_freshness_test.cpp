// When a reading of the inputs goes stale, without a window or a timer: due() is when it would,
// duePassed() is the caller saying that time came.
#include "app/input_freshness.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using Mono = InputFreshness::MonoTime;

// Every script's times are offsets from this default monotonic instant.
const Mono kT0{};
const std::optional<std::chrono::milliseconds> kPolling = 250ms;
const std::optional<std::chrono::milliseconds> kNotPolling = std::nullopt;

struct FreshnessCase {
    const char* name;
    // Runs from kT0 on; the reading's state is then read at kT0 + 5 s.
    std::function<void(InputFreshness&)> script;
    bool stale;
    std::optional<Mono> due;
    const char* text;
};

class Freshness : public ::testing::TestWithParam<FreshnessCase> {};

TEST_P(Freshness, RulesOfTheReading) {
    InputFreshness freshness;
    GetParam().script(freshness);
    EXPECT_EQ(freshness.stale(), GetParam().stale);
    EXPECT_EQ(freshness.due(), GetParam().due);
    EXPECT_EQ(freshness.text(kT0 + 5s), GetParam().text);
    EXPECT_EQ(freshness.staleSeconds(kT0 + 5s).has_value(), GetParam().stale);
}

// Ages are cut to tenths, not rounded: a report at 10 ms is 4.99 s old and reads "4.9 s".
const FreshnessCase kFreshness[] = {
    {"no_reading", [](InputFreshness&) {}, false, std::nullopt, "No input report"},
    {"read_once_answered",
     [](InputFreshness& f) {
         f.readOnce(kT0);
         f.report(kT0 + 10ms, kNotPolling);
     },
     false, std::nullopt, "Last report 4.9 s ago"},
    {"read_once_unanswered_goes_stale_a_second_on",
     [](InputFreshness& f) {
         f.report(kT0, kNotPolling);
         // An unanswered read is due one second on: asked at 2 s, due at 3 s.
         f.readOnce(kT0 + 2s);
         EXPECT_EQ(f.due(), kT0 + 3s);
         f.duePassed();
     },
     true, std::nullopt, "Inputs stale: last report 5.0 s ago"},
    {"a_second_read_once_keeps_the_first_due_time",
     [](InputFreshness& f) {
         f.report(kT0, kNotPolling);
         f.readOnce(kT0 + 1s);
         // The later request leaves the due time at 1 s + 1 s = 2 s.
         f.readOnce(kT0 + 1500ms);
     },
     false, kT0 + 2s, "Last report 5.0 s ago"},
    {"polling_report_is_due_again_in_two_periods",
     [](InputFreshness& f) {
         f.pollingChanged(kT0, kPolling);
         // While polling every 250 ms a report is due two periods later: 250 + 2 × 250 = 750 ms.
         f.report(kT0 + 250ms, kPolling);
     },
     false, kT0 + 750ms, "Last report 4.7 s ago"},
    {"polling_stopped_waits_for_nothing",
     [](InputFreshness& f) {
         f.pollingChanged(kT0, kPolling);
         f.report(kT0 + 250ms, kPolling);
         f.pollingChanged(kT0 + 300ms, kNotPolling);
     },
     false, std::nullopt, "Last report 4.7 s ago"},
    {"session_end_makes_a_reading_stale",
     [](InputFreshness& f) {
         f.report(kT0 + 1s, kNotPolling);
         // Ending the session makes a reading stale at once, with nothing due.
         f.sessionEnded();
     },
     true, std::nullopt, "Inputs stale: last report 4.0 s ago"},
    {"next_report_is_fresh_at_once",
     [](InputFreshness& f) {
         f.report(kT0, kNotPolling);
         f.sessionEnded();
         f.report(kT0 + 4s, kNotPolling);
     },
     false, std::nullopt, "Last report 1.0 s ago"},
    {"grey_indicators_are_never_stale",
     [](InputFreshness& f) {
         f.report(kT0, kPolling);
         // Once cleared, neither a session end nor a passed due time makes the grey indicators
         // stale.
         f.cleared();
         f.sessionEnded();
         f.readOnce(kT0 + 1s);
         f.duePassed();
     },
     false, std::nullopt, "No input report"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Freshness, ::testing::ValuesIn(kFreshness),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputFreshness, StaleAgeInWholeSeconds) {
    InputFreshness f;
    f.report(kT0, kNotPolling);
    f.sessionEnded();
    // Whole seconds are cut too: 4.999 s gives 4.
    EXPECT_EQ(f.staleSeconds(kT0 + 4999ms), 4);
}

}  // namespace
