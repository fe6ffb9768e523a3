#include "app/qt_program.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "app/artwork.h"
#include "app/capture_menu.h"
#include "app/history_menu.h"
#include "app/qm47_form.h"
#include "qm47_version.h"
#include "toolkit/application.h"
#include "toolkit/net/tcp_socket.h"
#include "toolkit/qt/form_view.h"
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
    // Once the window has closed, nobody may be there to close a box its end shows (a settings
    // file that cannot be written): a signal then says the box on standard error and ends it.
    bool windowClosed = false;
    tk::TerminationSignals termination(loop, [&form, &boxes, &windowClosed] {
        if (!windowClosed) {
            form.operatorClose();
            return;
        }
        for (std::string text : boxes.closeOpenBoxes()) {
            std::replace(text.begin(), text.end(), '\r', ' ');
            std::fprintf(stderr, "qm47: ended by a signal; the box said: %s\n", text.c_str());
        }
    });
    if (start.beforeShow) {
        start.beforeShow(form, *view.window());
    }
    addCaptureToLogMenu(form, view);
    addHistoryToMainWindow(form, view);
    view.show();
    if (!start.captureTarget.empty()) {
        loop.dispatch([&] { form.StartCapture(start.captureTarget); });
    }
    loop.run();
    windowClosed = true;
    form.destroy();
    return 0;
}
