#include "app/qt_program.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QPixmap>

#include <climits>
#include <cstdlib>

#include <unistd.h>

#include "app/artwork.h"
#include "app/qm47_form.h"
#include "qm47_version.h"
#include "toolkit/application.h"
#include "toolkit/net/tcp_socket.h"
#include "toolkit/qt/form_view.h"
#include "toolkit/qt/log_widget.h"
#include "toolkit/qt/qt_event_loop.h"
#include "toolkit/qt/qt_message_boxes.h"
#include "toolkit/qt/view_style.h"
#include "toolkit/termination_signals.h"

namespace {

// The running program file's full path: its settings file lies beside it.
std::string programFile(const char* argv0) {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
        return std::string(path, static_cast<std::size_t>(n));
    }
    char* resolved = ::realpath(argv0, nullptr);
    std::string result = resolved != nullptr ? resolved : argv0;
    std::free(resolved);
    return result;
}

// "Capture to File..." in the log's menu, "Stop Capture" while one runs. The dialog appends to
// a file that exists (no overwrite question): a capture never destroys what was captured.
void addCaptureToLogMenu(TQM47f1& form, tkqt::QtFormView& view) {
    auto* log = dynamic_cast<tkqt::LogWidget*>(view.widgetOf(form.Memo));
    if (log == nullptr) {
        return;
    }
    log->extendMenu = [&form, log](QMenu& menu) {
        tk::EventLoop& loop = form.application().loop();
        if (form.capturing()) {
            menu.addAction(QStringLiteral("Stop &Capture"),
                           [&form, &loop] { loop.dispatch([&form] { form.StopCapture(); }); });
            return;
        }
        menu.addAction(QStringLiteral("&Capture to File\u2026"), [&form, &loop, log] {
            const auto now = std::chrono::system_clock::now();
            const QString suggested = QString::fromStdString(posix::automaticCaptureName(
                QDir::currentPath().toStdString(),
                std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count(),
                form.IPAddress.text(), form.IPPort.text()));
            const QString file = QFileDialog::getSaveFileName(
                log->window(), QStringLiteral("Capture to File"), suggested,
                QStringLiteral("Capture files (*.cap);;All files (*)"), nullptr,
                QFileDialog::DontConfirmOverwrite);
            if (!file.isEmpty()) {
                loop.dispatch(
                    [&form, &file] { form.StartCapture(QFile::encodeName(file).toStdString()); });
            }
        });
    };
}

}  // namespace

QIcon programIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64}) {
        icon.addPixmap(QPixmap::fromImage(tkqt::imageOf(artwork::icon(size))));
    }
    return icon;
}

int runProgram(char* programName, const ProgramStart& start) {
    int qtArgc = 1;
    char* qtArgv[] = {programName, nullptr};
    QApplication qtApp(qtArgc, qtArgv);
    QApplication::setApplicationVersion(QM47_VERSION);
    // Ties the window to the installed desktop entry (its name and icon in the task bar).
    QGuiApplication::setDesktopFileName("org.example.qm47");
    QApplication::setWindowIcon(programIcon());

    tkqt::QtEventLoop loop;
    tkqt::QtMessageBoxes boxes;
    tk::Application app(loop, boxes);
    tk::net::TcpSocket socket(loop);

    TQM47f1 form(app, socket, programFile(programName), start.settingsFile);
    form.create();
    tkqt::QtFormView view(form);
    boxes.setOwner(view.window());
    // A script or the desktop session ends the program as the window's close control would.
    tk::TerminationSignals termination(loop, [&form] { form.operatorClose(); });
    if (start.beforeShow) {
        start.beforeShow(form, *view.window());
    }
    addCaptureToLogMenu(form, view);
    view.show();
    if (!start.captureTarget.empty()) {
        loop.dispatch([&] { form.StartCapture(start.captureTarget); });
    }
    loop.run();
    form.destroy();
    return 0;
}
