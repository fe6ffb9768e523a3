// Real modal message boxes. The box's own nested loop keeps the program's timers and socket
// notifiers running while it is open; the main window takes no input meanwhile.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

#include "toolkit/message_boxes.h"

class QMessageBox;

namespace tkqt {

class QtMessageBoxes : public tk::MessageBoxes {
  public:
    // The window the boxes belong to: a box is its child, centred on it and kept above it by
    // the window manager, so it cannot end up behind another window. Until the window shows
    // (a box of the start-up), a box is centred on the screen.
    void setOwner(QWidget* window) { owner_ = window; }

    // Plain text only (never markup), one OK button; plain has no icon, warning the exclamation
    // icon, error and the error report the stop icon.
    void show(tk::BoxKind kind, const std::string& title, const std::string& text) override;

    // Closes every open box as its OK button would; the texts they showed, outermost first.
    // For an end that cannot wait for the operator (a termination signal).
    std::vector<std::string> closeOpenBoxes();

  private:
    struct OpenBox {
        QMessageBox* box;
        std::string text;
    };

    QPointer<QWidget> owner_;
    std::vector<OpenBox> open_;
};

}  // namespace tkqt
