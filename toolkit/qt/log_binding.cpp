#include "toolkit/qt/log_binding.h"

#include <QFile>
#include <string>

#include "toolkit/log_file.h"
#include "toolkit/qt/display_text.h"

namespace tkqt {

LogBinding::LogBinding(ViewState& view, tk::TMemo& model, QWidget* parent)
    : ControlBinding(view, model, new LogWidget(model.lines(), parent)),
      model_(model),
      shownClears_(model.clearCount()) {
    frame_ = view_.frames.subscribe([this] { view_.enter([this] { flush(); }); });
    box()->onSaveLog = [this] { view_.enter([this] { saveLog(); }); };
}

LogBinding::~LogBinding() {
    view_.frames.unsubscribe(frame_);
}

void LogBinding::saveLog() {
    const QString chosen = box()->chooseSaveFile ? box()->chooseSaveFile() : QString();
    if (chosen.isEmpty()) {
        return;
    }
    const std::string path = QFile::encodeName(chosen).toStdString();
    const std::string reason = tk::saveLogLines(model_.lines(), path);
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
    // Rows point into the model's lines, so those of dropped lines must go at once; showing
    // what came waits for the frame.
    if (model_.lines().dropped() != takenDrops_) {
        takenDrops_ = model_.lines().dropped();
        box()->takeModelChanges();
    }
    view_.frames.request(frame_);
}

void LogBinding::flush() {
    drawn_ = true;
    shownClears_ = model_.clearCount();
    takenDrops_ = model_.lines().dropped();
    box()->showNewLines();
}

}  // namespace tkqt
