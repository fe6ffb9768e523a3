// Start-up and shutdown: the four settings read into the window at creation and written back
// at destruction, and the log's limit, only read; the caption and the application title; which
// file holds the settings.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/artwork.h"
#include "app/qm47_form.h"
#include "toolkit/ini_file.h"

namespace {

constexpr const char* kSection = "Settings";
// The four settings in the order start-up applies them and the end writes them.
constexpr std::array<const char*, 4> kKeys = {"IPAddress", "Port", "FilterEcho", "HexOut"};
// The log's limit when the settings name none (or a negative one), in MiB of its lines' bytes.
constexpr std::int32_t kDefaultLogLimitMB = 64;

}  // namespace

std::string settingsFileFor(const std::string& programPath) {
    const std::size_t slash = programPath.rfind('/');
    const std::size_t dot = programPath.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? programPath.substr(0, dot) : programPath) + ".ini";
}

std::string TQM47f1::settingsFile() const {
    return settingsFile_.empty() ? settingsFileFor(programPath_) : settingsFile_;
}

ChosenSettingsFile chooseSettingsFile(const std::string& given) {
    namespace fs = std::filesystem;
    ChosenSettingsFile chosen;
    std::error_code error;
    // Without a current folder (removed under us) the name stays as given.
    fs::path path = fs::absolute(given, error);
    if (error) {
        path = given;
    }
    chosen.path = path.string();
    if (fs::is_directory(path, error)) {
        chosen.refusal = chosen.path + " is a folder";
        return chosen;
    }
    // The file itself comes into being only when the settings are written at exit.
    fs::create_directories(path.parent_path(), error);
    if (error) {
        chosen.warning = "cannot create the folder " + path.parent_path().string() + ": " +
                         error.message() + "; the settings will not be kept";
    }
    return chosen;
}

std::array<std::string, 4> TQM47f1::settingTexts() const {
    return {IPAddress.text(), IPPort.text(), NVTFiltr.checked() ? "1" : "0",
            HexOutput.checked() ? "1" : "0"};
}

void TQM47f1::FormCreate(tk::TObject* /*Sender*/) {
    const tk::TIniFile settings(settingsFile());
    designedSettings_ = settingTexts();
    settingsApplied_ = 0;
    // First, so that a bad value further on (which ends start-up) still leaves the log bounded.
    // It is only read: the operator sets it in the file, which keeps it.
    std::int32_t logLimitMB = settings.readInteger(kSection, "LogLimitMB", kDefaultLogLimitMB);
    logLimitMB = logLimitMB < 0 ? kDefaultLogLimitMB : logLimitMB;
    Memo.setLimit(static_cast<std::size_t>(logLimitMB) << 20);
    // The history's bound in rows (24 bytes each at most), read the same way.
    const std::int32_t historyRows = settings.readInteger(
        kSection, "HistoryRows", static_cast<std::int32_t>(history::Model::kDefaultLimit));
    History.model().setLimit(historyRows > 0 ? static_cast<std::size_t>(historyRows)
                                             : history::Model::kDefaultLimit);
    // Each text set here runs its check when it changes the box; the port's check runs last.
    // Counted before each is set: a check that fails inside the setting ends start-up, the
    // text already in its box.
    settingsApplied_ = 1;
    IPAddress.setText(settings.readString(kSection, kKeys[0], "192.168.0.25"));
    settingsApplied_ = 2;
    IPPort.setText(settings.readString(kSection, kKeys[1], "80"));
    settingsApplied_ = 3;
    NVTFiltr.setChecked(settings.readInteger(kSection, kKeys[2], 1) != 0);
    settingsApplied_ = 4;
    HexOutput.setChecked(settings.readInteger(kSection, kKeys[3], 1) != 0);
    QM47f1->setCaption(std::string("I/O Controller Exerciser (QM47) ") + artwork::kWebAddress +
                       " (Version: 18 June 2005)");
    application().setTitle("QM47");
}

void TQM47f1::FormClose(tk::TObject* /*Sender*/, tk::TCloseAction& /*Action*/) {
    ClientSocket.close();
    // The capture's last word on the session comes before "capture stopped".
    if (session_.running()) {
        capture_.event("disconnected");
        EndSession("Disconnected");
    }
}

void TQM47f1::FormDestroy(tk::TObject* /*Sender*/) {
    tk::TIniFile settings(settingsFile());
    const auto texts = settingTexts();
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        // A setting start-up never applied keeps its stored line, unless the operator changed
        // the control since: the designed default in its place would lose what was stored.
        if (i < settingsApplied_ || texts[i] != designedSettings_[i]) {
            // A failed write raises and so skips the values after it.
            settings.writeString(kSection, kKeys[i], texts[i]);
        }
    }
}
