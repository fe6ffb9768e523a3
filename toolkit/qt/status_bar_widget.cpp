#include "toolkit/qt/status_bar_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "toolkit/qt/display_text.h"

namespace tkqt {

namespace {

// Dark text on amber: readable on every theme, and not the red of the credit label.
const QColor kWarningBackground(0xFF, 0xC1, 0x07);
const QColor kWarningText(0x00, 0x00, 0x00);

// Qt's own interface lists a hidden child too, as a nameless entry: a reader would stop at every
// empty panel. This one lists the panels that show words.
class StatusLineAccessible : public QAccessibleWidget {
  public:
    explicit StatusLineAccessible(StatusBarWidget* bar)
        : QAccessibleWidget(bar, QAccessible::StatusBar), bar_(bar) {}

    int childCount() const override { return static_cast<int>(shown().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QLabel*> labels = shown();
        return index >= 0 && index < labels.size()
                   ? QAccessible::queryAccessibleInterface(labels[index])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child == nullptr
                   ? -1
                   : static_cast<int>(shown().indexOf(qobject_cast<QLabel*>(child->object())));
    }

  private:
    QList<QLabel*> shown() const {
        QList<QLabel*> labels;
        for (std::size_t i = 0; i < bar_->panelCount(); ++i) {
            if (!bar_->panel(i)->isHidden()) {
                labels << bar_->panel(i);
            }
        }
        return labels;
    }

    StatusBarWidget* bar_;
};

QAccessibleInterface* statusLineFactory(const QString& /*className*/, QObject* object) {
    if (auto* bar = dynamic_cast<StatusBarWidget*>(object)) {
        return new StatusLineAccessible(bar);
    }
    return nullptr;
}

}  // namespace

StatusBarWidget::StatusBarWidget(const tk::TStatusBar& model, QWidget* parent)
    : QFrame(parent), model_(model) {
    static const bool accessible = [] {
        QAccessible::installFactory(statusLineFactory);
        return true;
    }();
    (void)accessible;
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    // Two rows: the designed width holds half the panels' words, not all of them.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 1, 4, 1);
    rows->setSpacing(0);
    for (QHBoxLayout*& row : rows_) {
        row = new QHBoxLayout;
        row->setSpacing(12);
        rows->addLayout(row);
    }
    normal_ = palette();
    warning_ = palette();
    warning_.setColor(QPalette::Window, kWarningBackground);
    warning_.setColor(QPalette::WindowText, kWarningText);
    for (std::size_t i = 0; i < model.panels().size(); ++i) {
        auto* label = new QLabel(this);
        // Addresses and file names come from the operator: never markup.
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->hide();
        panels_.push_back(label);
    }
    if (parent != nullptr) {
        parent->installEventFilter(this);
    }
    panelsChanged();
}

void StatusBarWidget::panelsChanged() {
    const auto& panels = model_.panels();
    std::vector<QLabel*> speaking;
    for (std::size_t i = 0; i < panels.size() && i < panels_.size(); ++i) {
        QLabel* label = panels_[i];
        const QString text = fromLatin1(panels[i].text);
        if (label->text() != text) {
            label->setText(text);
        }
        if (!text.isEmpty()) {
            speaking.push_back(label);
        }
        label->setAutoFillBackground(panels[i].warning);
        label->setPalette(panels[i].warning ? warning_ : normal_);
    }
    if (speaking != speaking_) {
        speaking_ = std::move(speaking);
        flow();
    }
}

// The panels with words share the two rows evenly, so empty ones leave no row crowded and
// the other bare.
void StatusBarWidget::flow() {
    for (QHBoxLayout* row : rows_) {
        while (QLayoutItem* item = row->takeAt(0)) {
            delete item;
        }
    }
    for (QLabel* label : panels_) {
        label->hide();
    }
    const std::size_t firstRow = (speaking_.size() + 1) / 2;
    for (std::size_t i = 0; i < speaking_.size(); ++i) {
        rows_[i < firstRow ? 0 : 1]->addWidget(speaking_[i]);
        speaking_[i]->show();
    }
    for (QHBoxLayout* row : rows_) {
        row->addStretch(1);
    }
}

void StatusBarWidget::announce() {
    setAccessibleDescription(fromLatin1(model_.announcement()));
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

bool StatusBarWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        dock();
    }
    return false;
}

// Along the bottom edge, whatever the frame took of the designed outer size.
void StatusBarWidget::dock() {
    const QWidget* parent = parentWidget();
    setGeometry(0, parent->height() - model_.height(), parent->width(), model_.height());
}

}  // namespace tkqt
