/*
 * Parses the window's arguments in one pass, in order. --help and --version end the scan as soon
 * as they are met, whatever follows them. --capture and --settings take a value either from the
 * next argument or after '=', and each may be given once at most. Any other argument is an error.
 * The first mistake ends the parse with Outcome::Error and words for the operator. The usage and
 * version texts are the ones printed for --help and --version.
 */
#include "app/command_line.h"

#include "qm47_version.h"

namespace cmdline {

namespace {

// An Error result; the other fields keep their defaults.
WindowCommandLine failed(std::string error) {
    WindowCommandLine result;
    result.outcome = WindowCommandLine::Outcome::Error;
    result.error = std::move(error);
    return result;
}

}  // namespace

WindowCommandLine parseWindowCommandLine(const std::vector<std::string_view>& args) {
    WindowCommandLine result;
    bool settingsGiven = false;
    bool captureGiven = false;
    // An option that takes its value from the next argument moves `i` past it, so the value is
    // never parsed as an option itself.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Takes effect only if no mistake came before it. "--help --bogus" gives Help, but
        // "--bogus --help" gives an error.
        if (arg == "--help" || arg == "-h") {
            result.outcome = WindowCommandLine::Outcome::Help;
            return result;
        }
        if (arg == "--version") {
            result.outcome = WindowCommandLine::Outcome::Version;
            return result;
        }
        std::string_view value;
        if (arg == "--capture" || arg.starts_with("--capture=")) {
            if (arg == "--capture") {
                if (i + 1 == args.size()) {
                    return failed("option --capture needs a value FILE");
                }
                // Taken whatever it looks like: "--capture --help" captures to a file named
                // "--help".
                value = args[++i];
            } else {
                // "--capture=" leaves an empty value, which is refused below.
                value = arg.substr(std::string_view("--capture=").size());
            }
            if (captureGiven) {
                return failed("option --capture given twice");
            }
            // A trailing '/' is allowed here, unlike for --settings: a folder is a valid capture
            // target and gets a new file.
            if (value.empty()) {
                return failed("bad value '' for --capture: not a file or folder name");
            }
            captureGiven = true;
            result.captureTarget = value;
            continue;
        }
        if (arg == "--settings") {
            if (i + 1 == args.size()) {
                return failed("option --settings needs a value FILE");
            }
            value = args[++i];
        } else if (arg.starts_with("--settings=")) {
            value = arg.substr(std::string_view("--settings=").size());
        } else if (arg.starts_with("-")) {
            return failed("unknown option '" + std::string(arg) + "'");
        } else {
            return failed("unexpected argument '" + std::string(arg) + "'");
        }
        // Two files would leave the reader guessing which one keeps the settings.
        if (settingsGiven) {
            return failed("option --settings given twice");
        }
        // An empty name or one ending in "/" names a folder, where no file can be written.
        if (value.empty() || value.ends_with('/')) {
            return failed("bad value '" + std::string(value) + "' for --settings: not a file name");
        }
        settingsGiven = true;
        // Copied into the result's own string; the value is only a view into `args`.
        result.settingsFile = value;
    }
    return result;
}

std::string windowUsageText() {
    return "Usage: qm47 [OPTION]...\n"
           "Exercise a networked QM47 digital I/O controller (8 outputs, 8 inputs) from one\n"
           "window: switch the outputs, read the inputs, send text or hex bytes over its Telnet\n"
           "connection and watch what it sends back.\n"
           "\n"
           "Options:\n"
           "  --settings FILE  read the address, port and log options from FILE at start and\n"
           "                   write them back to it at exit; its folder is created if missing.\n"
           "                   Without it the settings file lies beside the program file and\n"
           "                   bears its name: qm47.ini\n"
           "  --capture FILE   write every event of the session to FILE as it happens, one\n"
           "                   line each (time, rx/tx/--, byte count, hex, text); a folder\n"
           "                   gets a new file qm47-YYYYMMDD-HHMMSSZ-ADDRESS-PORT.cap (UTC).\n"
           "                   The log's menu starts and stops a capture too\n"
           "  --help           print this help and exit\n"
           "  --version        print the version and exit\n"
           "\n"
           "SIGTERM and SIGINT close the window as its Close button does, so the settings are\n"
           "written as usual. The desktop entry starts it with --settings in the user's\n"
           "configuration folder ($XDG_CONFIG_HOME/qm47/qm47.ini, ~/.config by default).\n"
           "\n"
           "Exit status:\n"
           "  0  the window was closed\n"
           "  2  a mistake on the command line; no window was opened\n";
}

std::string windowVersionText() {
    // Ends with a newline, so it can be printed as it is.
    return std::string("qm47 ") + QM47_VERSION + "\n";
}

}  // namespace cmdline
