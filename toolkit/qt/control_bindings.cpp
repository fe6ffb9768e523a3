/*
 * Binds each toolkit control model to a Qt widget. bindControl picks a binding subclass by the
 * model's kind; the subclass creates its widget and connects its signals, then applyAll copies
 * every aspect in. Later model changes reach apply through the model's view hook. apply handles
 * enabled, focus and accessibility for every kind and passes the rest to the subclass's applyOwn,
 * under ApplyingModel so that Qt's reactions are not taken for the operator's. Operator input
 * arrives through the event filter and the widgets' signals, each run through ViewState::enter,
 * and ends in the model's operator calls.
 */
#include "toolkit/qt/control_bindings.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextDocument>
#include <utility>

#include "toolkit/qt/circle_widget.h"
#include "toolkit/qt/display_text.h"
#include "toolkit/qt/log_binding.h"
#include "toolkit/qt/status_bar_widget.h"
#include "toolkit/qt/view_style.h"

namespace tkqt {

namespace {

// Sets view.applyingModel for its lifetime and then restores the earlier value rather than false,
// so nested applies (focus reapplying selection, say) keep the flag set until the outermost one
// ends.
class ApplyingModel {
  public:
    explicit ApplyingModel(ViewState& view)
        : view_(view), previous_(std::exchange(view.applyingModel, true)) {}
    ~ApplyingModel() { view_.applyingModel = previous_; }
    ApplyingModel(const ApplyingModel&) = delete;
    ApplyingModel& operator=(const ApplyingModel&) = delete;

  private:
    ViewState& view_;
    bool previous_;
};

// Used to tell whether a control has the default font, so the widget can keep the font it
// inherits; colour counts too, so a colour-only change still goes through setFont.
bool sameFont(const tk::TFont& a, const tk::TFont& b) {
    return a.pixelSize == b.pixelSize && a.bold == b.bold && a.underline == b.underline &&
           a.color == b.color;
}

}  // namespace

// ---- ControlBinding

ControlBinding::ControlBinding(ViewState& view, tk::TControl& model, QWidget* widget)
    : view_(view), model_(model), widget_(widget) {
    widget->setObjectName(QString::fromStdString(model.name()));
    // The model's design coordinates, relative to the parent widget.
    widget->setGeometry(model.left(), model.top(), model.width(), model.height());
    widget->setFocusPolicy(model.canFocus() ? Qt::StrongFocus : Qt::NoFocus);
    if (!sameFont(model.font, tk::TFont{})) {
        widget->setFont(fontOf(model.font));
    }
    if (model.font.color != tk::clWindowText) {
        QPalette palette = widget->palette();
        // All three text roles, so labels, edits and buttons alike show the model's colour.
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(role, colorOf(model.font.color));
        }
        widget->setPalette(palette);
    }
    widget->installEventFilter(this);
    // The hook captures this; the destructor clears it, so the model never calls a binding that is
    // gone.
    model.setViewHook([this](tk::Aspect aspect) { apply(aspect); });
}

ControlBinding::~ControlBinding() {
    model_.setViewHook(nullptr);
}

void ControlBinding::applyAll() {
    // Enabled and focus come last: focus reapplies the selection, which must fall on text that has
    // already been copied.
    for (auto aspect : {tk::Aspect::text, tk::Aspect::caption, tk::Aspect::checked,
                        tk::Aspect::fill, tk::Aspect::lines, tk::Aspect::selection,
                        tk::Aspect::accessibility, tk::Aspect::enabled, tk::Aspect::focus}) {
        apply(aspect);
    }
}

void ControlBinding::apply(tk::Aspect aspect) {
    // widget_ is a QPointer, null once Qt has deleted the widget with its parent, so a late model
    // change does nothing.
    if (widget_ == nullptr) {
        return;
    }
    ApplyingModel applying(view_);
    switch (aspect) {
        case tk::Aspect::enabled:
            widget_->setEnabled(model_.enabled());
            return;
        case tk::Aspect::focus:
            // Focus moves only when it differs, and the FocusIn this raises is ignored by
            // eventFilter while applyingModel is set.
            if (model_.focused() && !widget_->hasFocus()) {
                widget_->setFocus(Qt::OtherFocusReason);
            } else if (!model_.focused() && widget_->hasFocus()) {
                widget_->clearFocus();
            }
            // Qt may have moved a box's selection on the way in or out: show the model's.
            applyOwn(tk::Aspect::selection);
            return;
        case tk::Aspect::accessibility:
            widget_->setAccessibleName(fromLatin1(model_.accessibleName()));
            widget_->setAccessibleDescription(fromLatin1(model_.accessibleDescription()));
            // Virtual, so a shape can add its state's word.
            widget_->setToolTip(toolTipText());
            return;
        default:
            applyOwn(aspect);
            return;
    }
}

QString ControlBinding::toolTipText() const {
    // Example: a hint "<b>Stop</b>" is escaped and shows those characters literally rather than
    // bold text.
    const QString hint = fromLatin1(model_.hint());
    // A tooltip that looks like markup is drawn as markup: the hint is plain text.
    return Qt::mightBeRichText(hint) ? hint.toHtmlEscaped() : hint;
}

// No input specific to the widget kind: every event goes on to the widget.
bool ControlBinding::filterInput(QEvent* /*event*/) {
    return false;
}

bool ControlBinding::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::FocusIn:
            // Only focus the operator moved is told to the form.
            if (!view_.applyingModel) {
                view_.enter([this] { view_.form.focusControl(&model_); });
            }
            return false;
        case QEvent::KeyPress:
        case QEvent::MouseButtonRelease: {
            // Starts false, so the widget gets the event unless filterInput returned true.
            bool consumed = false;
            view_.enter([this, event, &consumed] { consumed = filterInput(event); });
            return consumed;
        }
        default:
            return false;
    }
}

namespace {

// ---- label

class LabelBinding : public ControlBinding {
  public:
    LabelBinding(ViewState& view, tk::TLabel& model, QWidget* parent)
        : ControlBinding(view, model, new QLabel(parent)), model_(model) {
        // Plain text, so a caption is never read as markup.
        label()->setTextFormat(Qt::PlainText);
        label()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

  protected:
    QLabel* label() const { return static_cast<QLabel*>(widget()); }

    void applyOwn(tk::Aspect aspect) override {
        if (aspect != tk::Aspect::caption) {
            return;
        }
        const QString caption = fromLatin1(model_.caption());
        label()->setText(caption);
        // A label shows "&" as an access key only when it has a buddy; it has none to give
        // the focus to, so it is its own.
        label()->setBuddy(caption.contains(QChar('&')) ? label() : nullptr);
        // A label is as wide as its text: the designed width was measured in another font.
        const int textWidth = label()->sizeHint().width();
        // The label only grows: one 50 px wide whose text needs 62 px becomes 62 wide, while a
        // text needing 40 px leaves it at 50.
        if (textWidth > label()->width()) {
            label()->resize(textWidth, label()->height());
        }
    }

    bool filterInput(QEvent* event) override {
        if (event->type() != QEvent::MouseButtonRelease) {
            return false;
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release over the label clicks the model; one dragged off the label does not. It is
        // never consumed, so QLabel still sees it.
        if (mouse->button() == Qt::LeftButton &&
            label()->rect().contains(mouse->position().toPoint())) {
            model_.operatorClick();
        }
        return false;
    }

  private:
    tk::TLabel& model_;
};

// ---- edit box

class EditBinding : public ControlBinding {
  public:
    EditBinding(ViewState& view, tk::TEdit& model, QWidget* parent)
        : ControlBinding(view, model, new QLineEdit(parent)), model_(model) {
        // textEdited fires only for the operator's edits, not for setText. The selection and
        // cursor signals both end in selectionMoved.
        connect(edit(), &QLineEdit::textEdited, this, [this](const QString& text) {
            view_.enter([this, &text] { operatorEdited(text); });
        });
        connect(edit(), &QLineEdit::selectionChanged, this,
                [this] { view_.enter([this] { selectionMoved(); }); });
        connect(edit(), &QLineEdit::cursorPositionChanged, this,
                [this] { view_.enter([this] { selectionMoved(); }); });
    }

  protected:
    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }

    void applyOwn(tk::Aspect aspect) override {
        if (aspect != tk::Aspect::text && aspect != tk::Aspect::selection) {
            return;
        }
        // Stops setText and setSelection from raising the selection signals back into the model.
        const QSignalBlocker blocker(edit());
        const QString text = fromLatin1(model_.text());
        // Compared first, because setText moves the cursor and clears the undo history even when
        // the text is the same.
        if (edit()->text() != text) {
            edit()->setText(text);
        }
        // Example: a model at (3, 0) and a widget cursor at 3 match, so nothing is done; a model
        // at (2, 4) selects four characters from 2.
        if (widgetSelection() != std::pair{model_.selStart(), model_.selLength()}) {
            if (model_.selLength() > 0) {
                edit()->setSelection(model_.selStart(), model_.selLength());
            } else {
                edit()->setCursorPosition(model_.selStart());
            }
        }
    }

    // The keys the model's key-press handler must see go to the model, which edits the text;
    // everything else (moving, paste, cut, delete) is left to the line edit and comes back as
    // a whole edit.
    bool filterInput(QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        // Shift and keypad keys still count as plain; Ctrl, Alt or Meta do not.
        const bool plain = (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
        if (plain && key->key() == Qt::Key_Backspace) {
            typeKeys("\b");
            return true;
        }
        if ((plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) ||
            (key->key() == Qt::Key_M && (mods & ~Qt::ShiftModifier) == Qt::ControlModifier)) {
            typeKeys("\r");
            return true;
        }
        const QString text = key->text();
        if (!plain || text.isEmpty()) {
            return false;
        }
        // Any control character in the key's text, such as Escape's, leaves the whole key to the
        // widget.
        for (QChar c : text) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
                return false;  // Escape, Tab, ...: the line edit and the window decide
            }
        }
        // Consumed with a beep: a character beyond U+00FF, such as "€", never reaches the line
        // edit.
        if (!isLatin1(text)) {
            QApplication::beep();
            return true;
        }
        // The line edit never sees these keys, so typeKeys shows the model's result.
        typeKeys(toLatin1(text));
        return true;
    }

  private:
    // A bare cursor is reported as (cursor, 0), the form the model's selection takes when nothing
    // is selected.
    std::pair<int, int> widgetSelection() const {
        if (edit()->hasSelectedText()) {
            return {edit()->selectionStart(), edit()->selectionLength()};
        }
        return {edit()->cursorPosition(), 0};
    }

    void typeKeys(const std::string& keys) {
        for (char key : keys) {
            model_.operatorKey(key);
        }
        // applyOwn handles text and selection together, so this also puts the cursor where the
        // model left it.
        apply(tk::Aspect::text);
    }

    void operatorEdited(const QString& text) {
        // Refused whole: the model holds bytes, and a character it cannot hold would make
        // what is sent differ from what the operator sees.
        if (isLatin1(text)) {
            model_.operatorEdit(toLatin1(text), edit()->cursorPosition());
        } else {
            QApplication::beep();
        }
        // Shows what the model kept; after a refusal it puts the model's text back, undoing the
        // operator's edit in the widget.
        apply(tk::Aspect::text);
    }

    void selectionMoved() {
        // Selection moves caused by the view's own copying are not the operator's.
        if (view_.applyingModel) {
            return;
        }
        const auto [start, length] = widgetSelection();
        model_.setSelection(start, length);
    }

    tk::TEdit& model_;
};

// ---- push button, picture button

class ButtonBinding : public ControlBinding {
  public:
    ButtonBinding(ViewState& view, tk::TButton& model, QWidget* parent)
        : ControlBinding(view, model, new QPushButton(parent)), model_(model) {
        // clicked covers both the mouse and the space bar.
        connect(button(), &QPushButton::clicked, this,
                [this] { view_.enter([this] { model_.operatorClick(); }); });
    }

  protected:
    QPushButton* button() const { return static_cast<QPushButton*>(widget()); }

    // Enter clicks the focused button, as the space bar does.
    bool filterInput(QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            model_.operatorClick();
            return true;
        }
        return false;
    }

    void applyOwn(tk::Aspect aspect) override {
        if (aspect != tk::Aspect::caption) {
            return;
        }
        button()->setText(fromLatin1(model_.caption()));
        if (model_.kind() == tk::ControlKind::bitBtn) {
            const auto& bitBtn = static_cast<const tk::TBitBtn&>(model_);
            // The glyph holds `count` images side by side, so the icon is one image wide: a 64 px
            // glyph of 4 gives 16 px. A count of 0 is taken as 1, which avoids dividing by zero.
            const int count = std::max(1, bitBtn.numGlyphs());
            button()->setIcon(glyphIcon(bitBtn.glyph(), count));
            button()->setIconSize(QSize(bitBtn.glyph().width / count, bitBtn.glyph().height));
        }
    }

  private:
    tk::TButton& model_;
};

// ---- check box

class CheckBoxBinding : public ControlBinding {
  public:
    CheckBoxBinding(ViewState& view, tk::TCheckBox& model, QWidget* parent)
        : ControlBinding(view, model, new QCheckBox(parent)), model_(model) {
        // The box has already toggled itself; the model decides, and the box follows it.
        connect(box(), &QCheckBox::clicked, this, [this] {
            view_.enter([this] {
                model_.operatorClick();
                // Shows the model's value even when the model refused the toggle.
                apply(tk::Aspect::checked);
            });
        });
    }

  protected:
    QCheckBox* box() const { return static_cast<QCheckBox*>(widget()); }

    void applyOwn(tk::Aspect aspect) override {
        const QSignalBlocker blocker(box());
        if (aspect == tk::Aspect::caption) {
            box()->setText(fromLatin1(model_.caption()));
        } else if (aspect == tk::Aspect::checked) {
            box()->setChecked(model_.checked());
        }
    }

  private:
    tk::TCheckBox& model_;
};

// ---- panel

// A panel groups its controls for a screen reader too: it reads as a group, named by its
// model ("Outputs"), where a plain frame would read as a top-level frame.
class PanelFrame : public QFrame {
  public:
    explicit PanelFrame(QWidget* parent) : QFrame(parent) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
    }

    static QAccessibleInterface* accessible(const QString& /*className*/, QObject* object) {
        if (auto* panel = dynamic_cast<PanelFrame*>(object)) {
            // Returns null for any other object, so Qt goes on to its other factories.
            return new QAccessibleWidget(panel, QAccessible::Grouping);
        }
        return nullptr;
    }
};

class PanelBinding : public ControlBinding {
  public:
    PanelBinding(ViewState& view, tk::TPanel& model, QWidget* parent)
        : ControlBinding(view, model, new PanelFrame(parent)) {
        // The factory is installed once, when the first panel is built.
        static const bool installed = [] {
            QAccessible::installFactory(&PanelFrame::accessible);
            return true;
        }();
        (void)installed;
    }

  protected:
    // A panel has no aspect of its own; enabled, focus and accessibility are handled by apply.
    void applyOwn(tk::Aspect /*aspect*/) override {}
};

// ---- circle

// Repainted and told to a reader on the window's frame clock: a flood of input reports
// changes the colours with every chunk, and a repaint and an announcement for each would take
// most of the time the chunks need and bury a reader in words. A frame tells a reader only
// what changed since the last frame it told.
class ShapeBinding : public ControlBinding {
  public:
    ShapeBinding(ViewState& view, tk::TShape& model, QWidget* parent)
        : ControlBinding(view, model, new CircleWidget(model, parent)),
          model_(model),
          frame_(view.frames.subscribe([this] { paint(); })) {}
    // Unsubscribed, so the clock never calls a binding that is gone.
    ~ShapeBinding() override { view_.frames.unsubscribe(frame_); }
    ShapeBinding(const ShapeBinding&) = delete;
    ShapeBinding& operator=(const ShapeBinding&) = delete;

  protected:
    void applyOwn(tk::Aspect aspect) override {
        if (aspect == tk::Aspect::fill) {
            // Only asks for a frame: many fill changes before the next frame give one paint.
            view_.frames.request(frame_);
        }
    }

    // An indicator's tooltip says its state in words too: "Input 3: on".
    QString toolTipText() const override {
        QString tip = ControlBinding::toolTipText();
        // Example: the hint "Input 3" and the description "on" give "Input 3: on"; with an empty
        // hint the tooltip is just "on".
        if (model_.indicatorState() != nullptr) {
            tip += (tip.isEmpty() ? QString() : QStringLiteral(": ")) +
                   fromLatin1(model_.indicatorDescription());
        }
        return tip;
    }

  private:
    void paint() {
        if (widget() == nullptr) {
            return;
        }
        // Once told, accessibility is applied again, so the tooltip and the description carry the
        // new word.
        if (static_cast<CircleWidget*>(widget())->announceState()) {
            apply(tk::Aspect::accessibility);
        }
        widget()->update();
    }

    tk::TShape& model_;
    FrameClock::Client frame_;
};

// ---- status line

class StatusBarBinding : public ControlBinding {
  public:
    StatusBarBinding(ViewState& view, tk::TStatusBar& model, QWidget* parent)
        : ControlBinding(view, model, new StatusBarWidget(model, parent)) {}

  protected:
    // applyAll never sends announcement, so the bar announces only when the model's hook asks it
    // to.
    void applyOwn(tk::Aspect aspect) override {
        auto* bar = static_cast<StatusBarWidget*>(widget());
        if (aspect == tk::Aspect::text) {
            bar->panelsChanged();
        } else if (aspect == tk::Aspect::announcement) {
            bar->announce();
        }
    }
};

// ---- picture

class ImageBinding : public ControlBinding {
  public:
    ImageBinding(ViewState& view, tk::TImage& model, QWidget* parent)
        : ControlBinding(view, model, new QLabel(parent)), model_(model) {
        static_cast<QLabel*>(widget())->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

  protected:
    void applyOwn(tk::Aspect aspect) override {
        // The pixmap is rebuilt from the model's picture on each fill change.
        if (aspect == tk::Aspect::fill) {
            static_cast<QLabel*>(widget())->setPixmap(
                QPixmap::fromImage(imageOf(model_.picture())));
        }
    }

  private:
    tk::TImage& model_;
};

}  // namespace

std::unique_ptr<ControlBinding> bindControl(ViewState& view, tk::TControl& model, QWidget* parent) {
    std::unique_ptr<ControlBinding> binding;
    // A kind without a case leaves binding null, which is returned with nothing applied.
    switch (model.kind()) {
        case tk::ControlKind::label:
            binding = std::make_unique<LabelBinding>(view, static_cast<tk::TLabel&>(model), parent);
            break;
        case tk::ControlKind::edit:
            binding = std::make_unique<EditBinding>(view, static_cast<tk::TEdit&>(model), parent);
            break;
        case tk::ControlKind::memo:
            binding = std::make_unique<LogBinding>(view, static_cast<tk::TMemo&>(model), parent);
            break;
        case tk::ControlKind::button:
        case tk::ControlKind::bitBtn:
            binding =
                std::make_unique<ButtonBinding>(view, static_cast<tk::TButton&>(model), parent);
            break;
        case tk::ControlKind::checkBox:
            binding =
                std::make_unique<CheckBoxBinding>(view, static_cast<tk::TCheckBox&>(model), parent);
            break;
        case tk::ControlKind::panel:
            binding = std::make_unique<PanelBinding>(view, static_cast<tk::TPanel&>(model), parent);
            break;
        case tk::ControlKind::shape:
            binding = std::make_unique<ShapeBinding>(view, static_cast<tk::TShape&>(model), parent);
            break;
        case tk::ControlKind::image:
            binding = std::make_unique<ImageBinding>(view, static_cast<tk::TImage&>(model), parent);
            break;
        case tk::ControlKind::statusBar:
            binding = std::make_unique<StatusBarBinding>(view, static_cast<tk::TStatusBar&>(model),
                                                         parent);
            break;
    }
    if (binding) {
        // Applied only after construction, because the base constructor cannot reach the
        // subclass's applyOwn.
        binding->applyAll();
    }
    return binding;
}

}  // namespace tkqt
