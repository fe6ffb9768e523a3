#include "toolkit/qt/log_view.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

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
}

void LogBinding::applyOwn(tk::Aspect aspect) {
    if (aspect != tk::Aspect::lines) {
        return;
    }
    if (!drawn_) {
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
    if (model_.clearCount() != shownClears_) {
        shownClears_ = model_.clearCount();
        box()->showFromStart();
        return;
    }
    box()->showNewLines();
}

}  // namespace tkqt
