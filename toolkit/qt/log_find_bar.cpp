#include "toolkit/qt/log_find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>

namespace tkqt {

LogFindBar::LogFindBar(QWidget* parent)
    : QFrame(parent), edit_(new QLineEdit(this)), status_(new QLabel(this)) {
    setObjectName(QStringLiteral("LogFindBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("&Find:"), this);
    label->setBuddy(edit_);
    edit_->setObjectName(QStringLiteral("LogFindText"));
    edit_->setAccessibleName(QStringLiteral("Find in the log"));
    edit_->setClearButtonEnabled(true);
    edit_->installEventFilter(this);
    layout->addWidget(label);
    layout->addWidget(edit_, 1);
    layout->addWidget(status_);
    hide();
}

void LogFindBar::open() {
    status_->clear();
    show();
    raise();
    edit_->setFocus(Qt::ShortcutFocusReason);
    edit_->selectAll();
}

void LogFindBar::showFound(bool found) {
    status_->setText(found ? QString() : QStringLiteral("Not found"));
}

bool LogFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_ || event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        hide();
        if (onClose) {
            onClose();
        }
        return true;
    }
    const bool next = key->matches(QKeySequence::FindNext);
    const bool previous = key->matches(QKeySequence::FindPrevious);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || next || previous) {
        const bool forward = !previous && !key->modifiers().testFlag(Qt::ShiftModifier);
        showFound(onFind && onFind(edit_->text(), forward));
        return true;
    }
    return false;
}

}  // namespace tkqt
