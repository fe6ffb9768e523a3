// The writers checked by readers that are not ours: sigrok-cli reads the VCD, and the CSV is
// split back by the rules of RFC 4180.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "history/csv_writer.h"
#include "history/history_model.h"
#include "history/vcd_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using history::Micros;
using history::Model;

constexpr Micros kStart = 1'797'084'131'260'118;

// A short session in microseconds, so sigrok's 1 MHz samples stay few.
Model session() {
    Model model;
    model.note(kStart, "capture started");
    model.sessionStart(kStart + 5, "connected to 127.0.0.1:4000");
    model.outputs(kStart + 9, 0x09);
    model.report(kStart + 12, 0xF7);
    model.report(kStart + 14, 0xF7);
    model.report(kStart + 20, 0xF5);
    model.inputsStale(kStart + 31, true);
    model.report(kStart + 40, 0xF5);
    model.outputs(kStart + 41, 0x00);
    model.sessionEnd(kStart + 50, "closed by the controller");
    model.text(kStart + 55, "after");
    return model;
}

std::string written(const std::function<void(history::TextSink&)>& write) {
    std::string text;
    history::TextSink sink([&](std::string_view block) { text += block; });
    write(sink);
    sink.flush();
    return text;
}

// Per wire name, the times (from the dump's start) at which its level changed, as levels go
// 0/1 with x read as 0, which is how sigrok reads it.
using Transitions = std::map<std::string, std::vector<std::pair<Micros, int>>>;

Transitions expectedTransitions(const Model& model) {
    Transitions out;
    const Micros origin = model.row(0).first;
    auto levels = [](const history::State& s) {
        std::vector<std::pair<std::string, int>> v;
        for (int k = 0; k < 8; ++k) {
            v.emplace_back("input" + std::to_string(k),
                           s.has(history::kInputsKnown) && ((s.inputs >> k) & 1) == 0);
            v.emplace_back("output" + std::to_string(k),
                           s.has(history::kOutputsKnown) && ((s.outputs >> k) & 1) != 0);
        }
        v.emplace_back("connected", s.has(history::kConnected));
        v.emplace_back("inputs_stale", s.has(history::kStale));
        return v;
    };
    auto last = levels(model.stateBefore(0));
    for (std::size_t i = 0; i < model.size(); ++i) {
        const auto now = levels(model.row(i).after);
        for (std::size_t w = 0; w < now.size(); ++w) {
            if (now[w].second != last[w].second) {
                out[now[w].first].emplace_back(model.row(i).first - origin, now[w].second);
            }
        }
        last = now;
    }
    return out;
}

struct SigrokReading {
    std::size_t wires = 0;
    Transitions seen;
    Micros samples = 0;
};

// sigrok-cli's reading of `vcd` through its VCD input with `options` ("vcd", "vcd:downsample=N").
SigrokReading readBySigrok(const std::string& vcd, const std::string& input) {
    SigrokReading reading;
    testsupport::TempDir dir;
    testsupport::TempDir::write(dir.file("h.vcd"), vcd);
    testsupport::ChildProcess sigrok;
    EXPECT_TRUE(sigrok.start("/usr/bin/sigrok-cli",
                             {"-I", input, "-i", dir.file("h.vcd"), "-O", "csv"},
                             testsupport::ChildProcess::Input::Closed))
        << sigrok.error();
    EXPECT_EQ(sigrok.waitExit(std::chrono::seconds(30)), 0);
    // "; Channels (18/18): input0, ..." then "logic,logic,..." then one line per sample.
    std::vector<std::string> names;
    std::vector<int> last;
    bool inData = false;
    for (const std::string& line : sigrok.outputLines()) {
        if (line.rfind("; Channels", 0) == 0) {
            std::stringstream list(line.substr(line.find(':') + 1));
            for (std::string name; std::getline(list, name, ',');) {
                names.push_back(name.substr(name.find_first_not_of(' ')));
            }
            continue;
        }
        if (line.rfind("logic", 0) == 0) {
            inData = true;
            continue;
        }
        if (!inData || line.empty() || line[0] == ';') {
            continue;
        }
        std::vector<int> levels;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) {
            levels.push_back(cell == "1");
        }
        EXPECT_EQ(levels.size(), names.size()) << line;
        if (last.empty()) {
            last.assign(levels.size(), 0);
        }
        for (std::size_t w = 0; w < levels.size() && w < names.size(); ++w) {
            if (levels[w] != last[w]) {
                reading.seen[names[w]].emplace_back(reading.samples, levels[w]);
            }
        }
        last = levels;
        ++reading.samples;
    }
    reading.wires = names.size();
    return reading;
}

std::string vcdOf(const Model& model, std::string_view source = "test") {
    return written(
        [&](history::TextSink& sink) { history::writeVcd(model, source, "qm47 test", sink); });
}

TEST(VcdExport, SigrokReadsTheSameTransitions) {
    const Model model = session();
    const std::string vcd = vcdOf(model, "test $end \x1b[2J");
    EXPECT_NE(vcd.find("$timescale 1 us $end"), std::string::npos);
    EXPECT_NE(vcd.find("$date 2026-12-12T14:02:11.260118Z $end"), std::string::npos);
    // A name cannot end the comment early nor reach a terminal as a command.
    EXPECT_NE(vcd.find("history of test ?end ?[2J;"), std::string::npos);

    const SigrokReading reading = readBySigrok(vcd, "vcd");
    ASSERT_EQ(reading.wires, 18u);
    EXPECT_EQ(reading.seen, expectedTransitions(model));
    // The dump lasts to a millisecond after the last row.
    EXPECT_EQ(reading.samples, 55 + 1000);
}

// Read one sample a millisecond, as the README tells: a session that ends within the last
// millisecond of its last report keeps that report's changes and its end.
TEST(VcdExport, SigrokByTheMillisecondKeepsTheLastChanges) {
    Model model;
    model.sessionStart(kStart, "connected to 127.0.0.1:4000");
    model.outputs(kStart + 1'200, 0x09);
    model.report(kStart + 2'400, 0xF7);
    model.report(kStart + 3'300, 0xFF);
    model.outputs(kStart + 3'310, 0x00);
    model.sessionEnd(kStart + 3'500, "closed by the controller");

    const SigrokReading reading = readBySigrok(vcdOf(model), "vcd:downsample=1000");
    // A change shows in the sample of the millisecond it fell in.
    Transitions byMillisecond = expectedTransitions(model);
    for (auto& [wire, changes] : byMillisecond) {
        for (auto& change : changes) {
            change.first /= 1000;
        }
    }
    EXPECT_EQ(reading.seen, byMillisecond);
}

std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1);
    std::string cell;
    bool quoted = false;
    rows.back().emplace_back();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                rows.back().back().push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                rows.back().back().push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\n') {
            rows.emplace_back();
            rows.back().emplace_back();
        } else {
            rows.back().back().push_back(c);
        }
    }
    rows.pop_back();  // after the last line end
    return rows;
}

TEST(CsvExport, ParsesBackToTheRows) {
    Model model = session();
    model.text(kStart + 60, "=HYPERLINK(\"x\"),\r\n");
    const auto rows =
        csvRows(written([&](history::TextSink& sink) { history::writeCsv(model, sink); }));
    ASSERT_EQ(rows.size(), model.size() + 1);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 10u);
    }
    EXPECT_EQ(rows[0][0], "time");
    // The second report row: a run of two.
    EXPECT_EQ(rows[4], (std::vector<std::string>{"2026-12-12T14:02:11.260130Z", "report", "0xF7",
                                                 "3", "0x09", "0 3", "connected", "2",
                                                 "2026-12-12T14:02:11.260132Z", ""}));
    EXPECT_EQ(rows[2][1], "session-start");
    EXPECT_EQ(rows[2][2], "");  // no reading yet
    EXPECT_EQ(rows[2][9], "connected to 127.0.0.1:4000");
    EXPECT_EQ(rows[6][6], "inputs stale");
    // Received text cannot run as a formula nor break the line.
    EXPECT_EQ(rows.back()[9], "'=HYPERLINK(\"x\"),␍␊");
}

}  // namespace
