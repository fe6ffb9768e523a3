#include "toolkit/qt/log_view.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <string>

#include "toolkit/qt/display_text.h"
#include "toolkit/qt/log_file.h"

namespace tkqt {

LogBinding::LogBinding(ViewState& view, tk::TMemo& model, QWidget* parent)
    : ControlBinding(view, model, new LogWidget(model.lines(), parent)),
      model_(model),
      shownClears_(model.clearCount()) {
    if (const QScreen* screen = QGuiApplication::primaryScreen();
        screen != nullptr && screen->refreshRate() > 1) {
        frameMs_ = std::max(1, static_cast<int>(1000 / screen->refreshRate()));
    }
    frame_.setSingleShot(true);
    connect(&frame_, &QTimer::timeout, this, [this] { view_.enter([this] { flush(); }); });
    box()->onSaveLog = [this] { view_.enter([this] { saveLog(); }); };
}

void LogBinding::saveLog() {
    const QString chosen = box()->chooseSaveFile ? box()->chooseSaveFile() : QString();
    if (chosen.isEmpty()) {
        return;
    }
    const std::string path = QFile::encodeName(chosen).toStdString();
    const std::string reason = saveLogLines(model_.lines(), path);
    if (!reason.empty()) {
        // The path as the operator typed it; the box shows Latin-1, the reason is ASCII.
        view_.form.application().messageBox(
            tk::BoxKind::error,
            "The log could not be saved as \"" + toLatin1(chosen) + "\": " + reason + ".");
    }
}

void LogBinding::applyOwn(tk::Aspect aspect) {
    if (aspect != tk::Aspect::lines) {
        return;
    }
    // The box's rows point into the model's lines: after a clear they must go in this call.
    if (!drawn_ || model_.clearCount() != shownClears_) {
        flush();  // the initial text shows with the window's first paint
        return;
    }
    if (!frame_.isActive()) {
        const auto waited = static_cast<int>(sinceFlush_.elapsed());
        frame_.start(std::max(0, frameMs_ - waited));
    }
}

void LogBinding::flush() {
    frame_.stop();
    sinceFlush_.start();
    drawn_ = true;
    shownClears_ = model_.clearCount();
    box()->showNewLines();
}

}  // namespace tkqt
