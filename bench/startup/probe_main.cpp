// The program's start through the program's own wiring (app/qt_program.h), for the start-up
// bench: it prints when the window first paints (CLOCK_MONOTONIC, which the bench compares with
// the moment it started this process) and how many widgets the window has, then ends as the
// program does on its close button. The program itself stays free of such instruments.
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <ctime>

#include "app/qm47_form.h"
#include "app/qt_program.h"

namespace {

class FirstPaint : public QObject {
  public:
    // Owned by the window it watches.
    FirstPaint(TQM47f1& form, QWidget& window) : QObject(&window), form_(form) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const auto* window = static_cast<QWidget*>(watched);
            std::printf(
                "PAINT %.0f\nWIDGETS %lld\n",
                static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3,
                static_cast<long long>(window->findChildren<QWidget*>().size()));
            std::fflush(stdout);
            QMetaObject::invokeMethod(
                this, [this] { form_.operatorClose(); }, Qt::QueuedConnection);
        }
        return false;
    }

  private:
    TQM47f1& form_;
    bool seen_ = false;
};

}  // namespace

int main(int /*argc*/, char** argv) {
    ProgramStart start;
    start.beforeShow = [](TQM47f1& form, QWidget& window) {
        window.installEventFilter(new FirstPaint(form, window));
    };
    return runProgram(argv[0], start);
}
