/*
 * Shows each box with exec() while a record of it sits in open_, so closeOpenBoxes() can reach
 * every box still open, outermost first, and end it as OK would.
 */
#include "toolkit/qt/qt_message_boxes.h"

#include <QMessageBox>

#include "toolkit/qt/display_text.h"

namespace tkqt {

namespace {

QMessageBox::Icon iconOf(tk::BoxKind kind) {
    switch (kind) {
        case tk::BoxKind::plain:
            return QMessageBox::NoIcon;
        case tk::BoxKind::warning:
            return QMessageBox::Warning;
        case tk::BoxKind::error:
        case tk::BoxKind::errorReport:
            return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void QtMessageBoxes::show(tk::BoxKind kind, const std::string& title, const std::string& text) {
    // Owned by the window only once it is visible; before that the box has no parent.
    QMessageBox box(owner_ != nullptr && owner_->isVisible() ? owner_.data() : nullptr);
    box.setIcon(iconOf(kind));
    box.setWindowTitle(fromLatin1(title));
    // Error texts may quote what a peer sent; they must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(boxTextToDisplay(text));
    box.setStandardButtons(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    // Pushed before exec() and popped after it returns, so the stored pointer is only used while
    // the box exists.
    open_.push_back({&box, text});
    box.exec();
    open_.pop_back();
}

std::vector<std::string> QtMessageBoxes::closeOpenBoxes() {
    std::vector<std::string> texts;
    for (const OpenBox& open : open_) {
        texts.push_back(open.text);
        // done() ends that box's exec(), so its show() returns and removes its entry.
        open.box->done(QMessageBox::Ok);
    }
    return texts;
}

}  // namespace tkqt
