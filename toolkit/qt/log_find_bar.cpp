/*
 * Builds the log's find bar as a row of widgets and hands what the operator does to callbacks its
 * owner sets. Typing a term or toggling any of the three boxes calls onOptionsChanged. Enter,
 * Shift+Enter and the find-next and find-previous keys, pressed in the edit, call onFind and show
 * its result in the status label. Escape and the Close button call onClose, or just hide the bar
 * when onClose is unset. The bar starts hidden: open shows it, and place puts it under the
 * viewport.
 */
#include "toolkit/qt/log_find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>

namespace tkqt {

LogFindBar::LogFindBar(QWidget* parent)
    : QFrame(parent),
      edit_(new QLineEdit(this)),
      matchCase_(new QCheckBox(QStringLiteral("Match &case"), this)),
      wholeWords_(new QCheckBox(QStringLiteral("&Whole words"), this)),
      highlightAll_(new QCheckBox(QStringLiteral("&Highlight all"), this)),
      status_(new QLabel(this)),
      close_(new QToolButton(this)) {
    setObjectName(QStringLiteral("LogFindBar"));
    setAccessibleName(QStringLiteral("Find bar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("&Find:"), this);
    label->setBuddy(edit_);
    label->setAccessibleName(QStringLiteral("Find:"));
    edit_->setObjectName(QStringLiteral("LogFindText"));
    edit_->setAccessibleName(QStringLiteral("Find in the log"));
    // The filter sees the edit's key presses before the QLineEdit does, so Enter and Escape reach
    // eventFilter.
    edit_->installEventFilter(this);
    matchCase_->setObjectName(QStringLiteral("LogFindMatchCase"));
    wholeWords_->setObjectName(QStringLiteral("LogFindWholeWords"));
    highlightAll_->setObjectName(QStringLiteral("LogFindHighlightAll"));
    // Says "Not found"; named for what it is while it is empty.
    status_->setObjectName(QStringLiteral("LogFindStatus"));
    status_->setAccessibleName(QStringLiteral("Find result"));
    close_->setObjectName(QStringLiteral("LogFindClose"));
    close_->setText(QStringLiteral("\u2715"));
    close_->setAccessibleName(QStringLiteral("Close find bar"));
    close_->setToolTip(QStringLiteral("Close (Escape)"));
    close_->setAutoRaise(true);
    layout->addWidget(label);
    layout->addWidget(edit_, 1);
    layout->addWidget(matchCase_);
    layout->addWidget(wholeWords_);
    layout->addWidget(highlightAll_);
    layout->addWidget(status_);
    layout->addWidget(close_);
    // All three boxes go through optionsChanged, including Highlight all, which options() leaves
    // out: the owner reads highlightAll() itself.
    for (QCheckBox* box : {matchCase_, wholeWords_, highlightAll_}) {
        connect(box, &QCheckBox::toggled, this, [this] { optionsChanged(); });
    }
    // Each keystroke counts as a change, so the marked matches follow the term as it is typed; no
    // search is made here.
    connect(edit_, &QLineEdit::textChanged, this, [this] { optionsChanged(); });
    connect(close_, &QToolButton::clicked, this, [this] { close(); });
    hide();
}

void LogFindBar::open() {
    // Drops the "Not found" of an earlier search.
    status_->clear();
    show();
    raise();
    edit_->setFocus(Qt::ShortcutFocusReason);
    // With the old term selected, typing replaces it, while Enter searches for it again.
    edit_->selectAll();
}

void LogFindBar::place(const QRect& viewport) {
    // QRect::bottom() is the last pixel row, hence +1: a viewport from 0 with height 300 has
    // bottom 299, so the bar starts at 300.
    setGeometry(viewport.left(), viewport.bottom() + 1, viewport.width(), sizeHint().height());
}

LogFindOptions LogFindBar::options() const {
    // Highlight all is left out: it decides whether matches are marked, not which text matches.
    return {matchCase_->isChecked(), wholeWords_->isChecked()};
}

void LogFindBar::showFound(bool found) {
    // A match clears the label rather than saying anything.
    status_->setText(found ? QString() : QStringLiteral("Not found"));
}

void LogFindBar::optionsChanged() {
    if (onOptionsChanged) {
        onOptionsChanged();
    }
}

void LogFindBar::close() {
    // When set, onClose does all the closing, hiding included.
    if (onClose) {
        onClose();
    } else {
        hide();
    }
}

bool LogFindBar::eventFilter(QObject* watched, QEvent* event) {
    // Anything but a key press in the edit passes on untouched.
    if (watched != edit_ || event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    const bool next = key->matches(QKeySequence::FindNext);
    const bool previous = key->matches(QKeySequence::FindPrevious);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || next || previous) {
        // Backward only for find-previous or with Shift held, so Shift+Enter searches backward and
        // plain Enter forward.
        const bool forward = !previous && !key->modifiers().testFlag(Qt::ShiftModifier);
        // With no onFind the result counts as not found; returning true keeps the QLineEdit from
        // handling the key as well.
        showFound(onFind && onFind(edit_->text(), forward));
        return true;
    }
    return false;
}

}  // namespace tkqt
