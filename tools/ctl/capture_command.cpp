/*
 * Runs qm47ctl capture. The arguments pick one output form and the files. Every file is loaded
 * into a single history model, and only then is the model printed, row by row or by a writer,
 * through a TextSink feeding a FilePrinter on stdout. A failed write stops further output, and a
 * broken pipe ends the process by SIGPIPE. captureOptions feeds the help text, and its order is
 * the index into Form.
 */
#include "ctl/capture_command.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <limits>
#include <string>

#include "ctl/exit_status.h"
#include "ctl/output_format.h"
#include "ctl/printer.h"
#include "history/capture_file.h"
#include "history/csv_writer.h"
#include "history/event_words.h"
#include "history/vcd_writer.h"
#include "qm47_version.h"

namespace ctl {

namespace {

// In the order of captureOptions().
enum class Form { events, inputs, csv, json, vcd };

// Matches the long name exactly. The pointer returned points into captureOptions' static vector,
// and captureCommand turns it into an index.
const OptionEntry* findOption(std::string_view word) {
    for (const OptionEntry& option : captureOptions()) {
        if (word == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// "[0,3]"
std::string onJson(std::uint8_t onBits) {
    std::string out = "[";
    for (int k = 0; k < 8; ++k) {
        // Bit k set puts k in the list: 0x09 gives "[0,3]".
        if (((onBits >> k) & 1) != 0) {
            if (out.size() > 1) {
                out.push_back(',');
            }
            out.push_back(static_cast<char>('0' + k));
        }
    }
    return out + "]";
}

void appendJsonRow(std::string& out, const history::Model& model, std::size_t i) {
    const history::Row& row = model.row(i);
    const history::State& state = row.after;
    out += "{\"time\":\"" + history::utcText(row.first) + "\",\"event\":\"";
    out += history::kindWord(row.kind);
    out += "\"";
    // Inputs are on where their mask bit is 0, so the complement goes to onJson: inputs 0x0F list
    // 4 to 7 as on. Outputs are on where their bit is 1.
    if (state.has(history::kInputsKnown)) {
        out += ",\"inputs\":\"" + history::maskText(state.inputs) +
               "\",\"inputs_on\":" + onJson(static_cast<std::uint8_t>(~state.inputs));
    }
    if (state.has(history::kOutputsKnown)) {
        out += ",\"outputs\":\"" + history::maskText(state.outputs) +
               "\",\"outputs_on\":" + onJson(state.outputs);
    }
    out += ",\"session\":\"";
    out += history::sessionWords(state);
    out += "\"";
    // Only a report row carries its count and the time of its last occurrence. A field whose state
    // is unknown is left out, not written as null.
    if (row.kind == history::RowKind::report) {
        out += ",\"reports\":" + std::to_string(row.value) + ",\"until\":\"" +
               history::utcText(row.last) + "\"";
    }
    if (history::hasWords(row.kind)) {
        out += ",\"words\":" + jsonString(model.words(row));
    }
    out += "}\n";
}

}  // namespace

const std::vector<OptionEntry>& captureOptions() {
    static const std::vector<OptionEntry> options = {
        {"--events", "", "", CompletionHint::None, kOnLine,
         "the History window's event list, one line each (the default): \"12:00:01.234 input 3 "
         "off → on\"; identical reports collapse to \"report 0x0F, 240 times, FIRST–LAST\"; "
         "local times"},
        {"--inputs", "", "", CompletionHint::None, kOnLine,
         "only the lines where an input changed"},
        {"--csv", "", "", CompletionHint::None, kOnLine,
         "time,event,inputs,inputs_on,outputs,outputs_on,session,reports,until,words"},
        {"--json", "", "", CompletionHint::None, kOnLine, "one JSON object a line, times in UTC"},
        {"--vcd", "", "", CompletionHint::None, kOnLine,
         "a Value Change Dump: a wire per input and output (1 = on) and the session band "
         "(connected, inputs_stale), timescale 1 us, time 0 at the first event"},
    };
    return options;
}

std::string captureHelpText() {
    std::string text =
        "Reading capture files:\n"
        "  qm47ctl capture [--events|--inputs|--csv|--json|--vcd] FILE...\n"
        "    reads capture files (the window's and --capture's) into one history, in the\n"
        "    order given, and prints it:\n";
    // Each option's help wrapped at 80 columns beside its name.
    for (const OptionEntry& option : captureOptions()) {
        std::string line = "    " + std::string(option.name);
        // Names sit in a 15-column field, and continuation lines are indented to the same column.
        line.resize(15, ' ');
        std::string_view rest = option.help;
        while (!rest.empty()) {
            std::size_t take = rest.size();
            if (line.size() + take > 80) {
                // Break at the last space that still fits in 80 columns. With no such space, or
                // one only at the start, the remainder goes out whole, even if overlong.
                take = rest.rfind(' ', 80 - line.size());
                take = take == std::string_view::npos || take == 0 ? rest.size() : take;
            }
            text += line + std::string(rest.substr(0, take)) + "\n";
            // take + 1 drops the space the break fell on; the min keeps the cut inside rest when
            // the whole remainder was taken.
            rest.remove_prefix(std::min(rest.size(), take + 1));
            line.assign(15, ' ');
        }
    }
    return text +
           "    Waveform viewers open the VCD: GTKWave, PulseView and sigrok-cli (input format\n"
           "    vcd). A file that is not a capture, or a broken line, is FILE:LINE and exit 2\n"
           "    with nothing printed; a last line cut off (its writer was killed) is skipped\n"
           "    with a warning.\n";
}

int captureCommand(const std::vector<std::string_view>& args, bool outputClosedAtStart) {
    Form form = Form::events;
    std::vector<std::string> files;
    bool optionsEnd = false;
    // Options may follow files until "--"; after it, every word is a file, even one starting with
    // '-'. A lone "-" is always a file. When several form options are given, the last one wins.
    for (const std::string_view arg : args) {
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && (arg == "-h" || arg == "--help")) {
            std::fputs(captureHelpText().c_str(), stdout);
            // Help exits with failure if stdout was closed at start or flushing it fails, so a
            // lost help text is not reported as success.
            return std::fflush(stdout) == 0 && !outputClosedAtStart ? 0 : kExitFailure;
        } else if (const auto* option = findOption(arg); !optionsEnd && option != nullptr) {
            // The entry's offset in captureOptions is its Form, which is why the enum follows that
            // vector's order.
            form = static_cast<Form>(option - captureOptions().data());
        } else if (!optionsEnd && arg.size() > 1 && arg.front() == '-') {
            std::fprintf(stderr,
                         "qm47ctl: capture: unknown option '%.*s' (--events, --inputs, --csv, "
                         "--json or --vcd)\n",
                         static_cast<int>(arg.size()), arg.data());
            return kExitUsage;
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty()) {
        std::fputs("qm47ctl: capture: which file? (qm47ctl capture [--vcd|...] FILE...)\n", stderr);
        return kExitUsage;
    }

    // Read whole before anything is printed: a broken file prints nothing.
    history::Model model(std::numeric_limits<std::size_t>::max(),
                         std::numeric_limits<std::size_t>::max());
    // Both model limits are the largest size_t, so no row is dropped. Files go in in the order
    // given, and the first one that fails to load ends the command before any output.
    for (const std::string& file : files) {
        const history::CaptureLoad load = history::loadCapture(file, model);
        if (!load.ok) {
            std::fprintf(stderr, "qm47ctl: %s\n", load.error.c_str());
            return kExitUsage;
        }
        if (!load.warning.empty()) {
            std::fprintf(stderr, "qm47ctl: warning: %s\n", load.warning.c_str());
        }
    }

    FilePrinter printer(stdout, false, outputClosedAtStart);
    bool printed = true;
    {
        // Once a write fails, printed stays false and later blocks are not written; the loops
        // below also stop on it. The braces end the sink's life before printed is read.
        history::TextSink sink(
            [&](std::string_view block) { printed = printed && printer.write(block); });
        switch (form) {
            case Form::events:
            case Form::inputs:
                for (std::size_t i = 0; i < model.size() && printed; ++i) {
                    // --inputs is the event list with every row that changes no input left out.
                    if (form == Form::inputs && !history::changesInputs(model, i)) {
                        continue;
                    }
                    sink.line() += history::rowWords(model, i);
                    sink.line().push_back('\n');
                    sink.done();
                }
                break;
            case Form::csv:
                history::writeCsv(model, sink);
                break;
            case Form::json:
                for (std::size_t i = 0; i < model.size() && printed; ++i) {
                    appendJsonRow(sink.line(), model, i);
                    sink.done();
                }
                break;
            case Form::vcd: {
                // The VCD names its source as the file names joined by ", ".
                std::string source;
                for (const std::string& file : files) {
                    source += (source.empty() ? "" : ", ") + file;
                }
                history::writeVcd(model, source, "qm47ctl " QM47_VERSION, sink);
                break;
            }
        }
    }
    // SIGPIPE's action is reset to the default before it is raised, so the process ends by the
    // signal whatever action was set earlier.
    if (!printed && printer.errorNumber() == EPIPE) {
        // The reader went away (| head): end quietly, as `yes | head` does.
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    // Any other write error, such as a full disk, is reported with the printer's text and a
    // failure status.
    if (!printed) {
        std::fprintf(stderr, "qm47ctl: standard output: %s\n", printer.error().c_str());
        return kExitFailure;
    }
    return 0;
}

}  // namespace ctl
