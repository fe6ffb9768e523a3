/*
 * Control models: most setters store a value and call changed() with the aspect a view must
 * redraw, usually only when the value differs. Operator input is checked for enabled, then run
 * through the event loop's dispatch. Each control registers with its form on construction and
 * unregisters on destruction. The form keeps the active control, builds the Tab chain from parent
 * links and tab orders, and moves the focus when a control can no longer hold it. MemoLines keeps
 * a running held count checked against a limit, and a TTimer's handle is nonzero only while it
 * runs.
 */
#include "toolkit/controls.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

namespace tk {

// ---- TControl

TControl::TControl(TForm& form, TControl* parent, std::string name, ControlKind kind)
    : form_(form), parent_(parent), name_(std::move(name)), kind_(kind) {
    // The form keeps only this pointer; the destructor removes it, so neither the form's list nor
    // its active control is left pointing at a destroyed control.
    form_.add(this);
}

TControl::~TControl() {
    // This also clears the form's active control when it was this one, and raises no focus
    // notification.
    form_.remove(this);
}

void TControl::setBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

void TControl::setEnabled(bool on) {
    if (enabled_ == on) {
        return;
    }
    enabled_ = on;
    // The focus moves on before the view hears of it, so the view never picks a control of its
    // own (it would, and the typing would go where the model does not look).
    TControl* active = form_.activeControl();
    // The check is on the active control, not this one. Because acceptsFocus walks the parents,
    // disabling a panel also moves the focus off a focused child.
    if (!on && active != nullptr && !active->acceptsFocus()) {
        form_.focusNextAfter(active);
    }
    changed(Aspect::enabled);
}

bool TControl::canFocus() const {
    // Labels, panels, shapes, images and status bars never take the focus, whatever their tab
    // order.
    switch (kind_) {
        case ControlKind::edit:
        case ControlKind::memo:
        case ControlKind::button:
        case ControlKind::bitBtn:
        case ControlKind::checkBox:
            return true;
        default:
            return false;
    }
}

bool TControl::acceptsFocus() const {
    if (!canFocus()) {
        return false;
    }
    // A disabled parent makes every control inside it refuse the focus, even when the control's
    // own flag is on.
    for (const TControl* control = this; control != nullptr; control = control->parent()) {
        if (!control->enabled()) {
            return false;
        }
    }
    return true;
}

bool TControl::focused() const {
    return form_.activeControl() == this;
}

void TControl::setFocus() {
    // This may do nothing, because focusControl ignores the active control and any control that
    // does not accept the focus now.
    form_.focusControl(this);
}

void TControl::setAccessibleName(std::string name) {
    if (accessibleName_ == name) {
        return;
    }
    accessibleName_ = std::move(name);
    changed(Aspect::accessibility);
}

void TControl::setAccessibleDescription(std::string description) {
    if (accessibleDescription_ == description) {
        return;
    }
    accessibleDescription_ = std::move(description);
    changed(Aspect::accessibility);
}

void TControl::setHint(std::string hint) {
    if (hint_ == hint) {
        return;
    }
    hint_ = std::move(hint);
    changed(Aspect::accessibility);
}

void TControl::operatorEvent(const std::function<void()>& handler) const {
    // Every operator action reaches its handlers through the loop's dispatch, not by a direct
    // call.
    form_.application().loop().dispatch(handler);
}

// ---- TLabel

TLabel::TLabel(TForm& form, TControl* parent, std::string name)
    : TControl(form, parent, std::move(name), ControlKind::label) {}

void TLabel::setCaption(std::string caption) {
    if (caption_ == caption) {
        return;
    }
    caption_ = std::move(caption);
    changed(Aspect::caption);
}

void TLabel::operatorClick() {
    // Enabled is checked when the input arrives, before dispatch; the handler does not check it
    // again.
    if (!enabled()) {
        return;
    }
    operatorEvent([this] {
        if (OnClick) {
            OnClick(this);
        }
    });
}

// ---- TEdit

TEdit::TEdit(TForm& form, TControl* parent, std::string name)
    : TControl(form, parent, std::move(name), ControlKind::edit) {}

void TEdit::setText(std::string text) {
    if (text_ == text) {
        return;
    }
    // Read the size before the move: argument order is unspecified.
    const int caret = static_cast<int>(text.size());
    replaceText(std::move(text), caret);
}

void TEdit::replaceText(std::string text, int caret) {
    text_ = std::move(text);
    const int size = static_cast<int>(text_.size());
    // The caret is clamped to 0..size, and the selection is always emptied.
    selStart_ = std::clamp(caret, 0, size);
    selLength_ = 0;
    // The view hears of the new text before OnChange runs. OnChange runs on every call, so setText
    // and operatorEdit return early for equal text.
    changed(Aspect::text);
    if (OnChange) {
        OnChange(this);
    }
}

void TEdit::setSelection(int start, int length) {
    const int size = static_cast<int>(text_.size());
    start = std::clamp(start, 0, size);
    // Length is clamped to what lies after the start: on "abcd", setSelection(3, 5) gives start 3
    // and length 1.
    length = std::clamp(length, 0, size - start);
    if (start == selStart_ && length == selLength_) {
        return;
    }
    selStart_ = start;
    selLength_ = length;
    changed(Aspect::selection);
}

void TEdit::operatorKey(char key) {
    if (!enabled()) {
        return;
    }
    // mutable lets OnKeyPress change the copied key through its char& parameter. A key set to 0
    // then fails the control-character check below and is dropped.
    operatorEvent([this, key]() mutable {
        if (OnKeyPress) {
            OnKeyPress(this, key);
        }
        // The selection is read after OnKeyPress, which may have changed it.
        const auto start = static_cast<std::size_t>(selStart_);
        const auto length = static_cast<std::size_t>(selLength_);
        if (key == '\b') {
            if (length > 0) {
                // Backspace with a selection deletes it and leaves the caret at its start. Without
                // one, it deletes the byte before the caret: "abc" with caret 2 gives "ac" with
                // caret 1. At position 0 it does nothing.
                replaceText(std::string(text_).erase(start, length), selStart_);
            } else if (start > 0) {
                replaceText(std::string(text_).erase(start - 1, 1), selStart_ - 1);
            }
            return;
        }
        // Control characters other than backspace (Enter not consumed, Ctrl+letters) do not
        // become text; an edit box only beeps at them.
        if (static_cast<unsigned char>(key) < 0x20 || key == 0x7F) {
            return;
        }
        std::string next = text_;
        // The byte replaces the selection, or is inserted when the selection is empty: "abcd" with
        // selection 1,2 and key 'x' gives "axd" with caret 2.
        next.replace(start, length, 1, key);
        replaceText(std::move(next), selStart_ + 1);
    });
}

void TEdit::operatorType(std::string_view keys) {
    for (char key : keys) {
        // Each key is its own dispatched event, in order.
        operatorKey(key);
    }
}

void TEdit::operatorEdit(std::string text, int caret) {
    if (!enabled() || text == text_) {
        return;
    }
    operatorEvent([this, &text, caret] { replaceText(std::move(text), caret); });
}

// ---- MemoLines, TMemo

std::size_t MemoLines::rowsOf(std::string_view line) {
    // Breaks are rare in most lines, so each kind is found with a fast scan.
    std::size_t rows = 1;
    const char* const end = line.data() + line.size();
    for (const char* at = line.data(); at != end; ++at) {
        // memchr jumps to the next LF and the loop's ++at steps past it, so each LF counts once.
        at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (at == nullptr) {
            break;
        }
        ++rows;
    }
    for (const char* at = line.data(); at != end; ++at) {
        at = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(end - at)));
        if (at == nullptr) {
            break;
        }
        // CR LF is one break, counted with its LF.
        if (at + 1 == end || at[1] != '\n') {
            // "a\r\nb\rc\n" counts 1 + two LFs + one lone CR = 4 rows; the trailing LF adds an
            // empty last row.
            ++rows;
        }
    }
    return rows;
}

void MemoLines::setLimit(std::size_t bytes) {
    limit_ = bytes;
    dropOverLimit();
}

std::size_t MemoLines::append(std::string_view line) {
    const std::size_t rows = rowsOf(line);
    // Rows are counted once here and kept with the line's pointer and size.
    lines_.push_back({text_.push(line).data(), line.size(), rows});
    bytes_ += line.size();
    held_ += heldFor(line.size(), rows);
    // The new line is counted before the limit is applied, and dropOverLimit never removes the
    // last line, so this line stays.
    return dropOverLimit();
}

std::size_t MemoLines::dropOverLimit() {
    std::size_t count = 0;
    // A limit of 0 drops nothing. The loop stops at one line, so a single line over the limit is
    // kept.
    while (limit_ != 0 && held_ > limit_ && lines_.size() > 1) {
        // line refers into lines_, so its fields are read before pop_front.
        const Line& line = lines_.front();
        const std::size_t rows = line.rows;
        bytes_ -= line.size;
        held_ -= heldFor(line.size, rows);
        rowsDropped_ += rows;
        lines_.pop_front();
        // Each pop_front is paired with one text_.pop, in the same oldest-first order that append
        // pushed them.
        text_.pop();
        ++count;
    }
    dropped_ += count;
    return count;
}

void MemoLines::clear() {
    // A clear gives the text's memory back; the list's pieces go back to the node pool.
    decltype(lines_)().swap(lines_);
    text_.clear();
    bytes_ = 0;
    held_ = 0;
    dropped_ = 0;
    rowsDropped_ = 0;
    // clears_ alone survives a clear, so a reader can compare it across one.
    ++clears_;
}

TMemo::TMemo(TForm& form, TControl* parent, std::string name)
    : TControl(form, parent, std::move(name), ControlKind::memo) {}

void TMemo::append(std::string_view line) {
    const std::size_t dropped = lines_.append(line);
    changed(Aspect::lines);
    // OnLinesDropped follows the lines notification, and only when this append pushed lines out.
    if (dropped > 0 && OnLinesDropped) {
        OnLinesDropped(this);
    }
}

void TMemo::clear() {
    lines_.clear();
    changed(Aspect::lines);
}

void TMemo::setLimit(std::size_t bytes) {
    // setLimit returns nothing, so comparing the dropped count before and after tells whether
    // lines went. A higher limit drops none and notifies nothing.
    const std::uint64_t before = lines_.dropped();
    lines_.setLimit(bytes);
    if (lines_.dropped() != before) {
        changed(Aspect::lines);
        if (OnLinesDropped) {
            OnLinesDropped(this);
        }
    }
}

// ---- TButton, TBitBtn

TButton::TButton(TForm& form, TControl* parent, std::string name)
    : TControl(form, parent, std::move(name), ControlKind::button) {}

TButton::TButton(TForm& form, TControl* parent, std::string name, ControlKind kind)
    : TControl(form, parent, std::move(name), kind) {}

void TButton::setCaption(std::string caption) {
    if (caption_ == caption) {
        return;
    }
    caption_ = std::move(caption);
    changed(Aspect::caption);
}

void TButton::operatorClick() {
    if (!enabled()) {
        return;
    }
    operatorEvent([this] {
        // The focus moves before OnClick, so the handler sees the button focused.
        setFocus();
        if (OnClick) {
            OnClick(this);
        }
    });
}

TBitBtn::TBitBtn(TForm& form, TControl* parent, std::string name)
    : TButton(form, parent, std::move(name), ControlKind::bitBtn) {}

void TBitBtn::setGlyph(TPicture glyph, int numGlyphs) {
    glyph_ = std::move(glyph);
    numGlyphs_ = numGlyphs;
    // A glyph change shares the caption aspect and always notifies, even for an equal picture.
    changed(Aspect::caption);
}

// ---- TCheckBox

TCheckBox::TCheckBox(TForm& form, TControl* parent, std::string name)
    : TControl(form, parent, std::move(name), ControlKind::checkBox) {}

void TCheckBox::setCaption(std::string caption) {
    if (caption_ == caption) {
        return;
    }
    caption_ = std::move(caption);
    changed(Aspect::caption);
}

void TCheckBox::setChecked(bool on) {
    if (checked_ == on) {
        return;
    }
    checked_ = on;
    changed(Aspect::checked);
    // OnClick follows every state change, including ones made by program or while disabled.
    if (OnClick) {
        OnClick(this);
    }
}

void TCheckBox::operatorClick() {
    if (!enabled()) {
        return;
    }
    operatorEvent([this] {
        setFocus();
        // Toggling through setChecked makes one operator click raise OnClick exactly once.
        setChecked(!checked_);
    });
}

// ---- TPanel, TShape, TImage

TPanel::TPanel(TForm& form, TControl* parent, std::string name)
    : TControl(form, parent, std::move(name), ControlKind::panel) {}

TShape::TShape(TForm& form, TControl* parent, std::string name)
    : TControl(form, parent, std::move(name), ControlKind::shape) {}

void TShape::setBrushColor(TColor color) {
    if (brushColor_ == color) {
        return;
    }
    brushColor_ = color;
    changed(Aspect::fill);
}

void TShape::setPen(TColor color, int width) {
    penColor_ = color;
    penWidth_ = width;
    changed(Aspect::fill);
}

void TShape::setIndicatorStates(std::vector<TIndicatorState> states) {
    indicatorStates_ = std::move(states);
    changed(Aspect::fill);
}

const TIndicatorState* TShape::indicatorState() const {
    for (const TIndicatorState& state : indicatorStates_) {
        // The first state whose colour equals the fill wins, so a colour listed twice shows the
        // first entry's word.
        if (state.color == brushColor_) {
            return &state;
        }
    }
    return nullptr;
}

bool TShape::known() const {
    const TIndicatorState* shown = indicatorState();
    // A state whose lit is empty is unknown, and stale() is false for it.
    return shown != nullptr && shown->lit.has_value();
}

void TShape::setStale(std::optional<std::int64_t> seconds) {
    if (staleSeconds_ == seconds) {
        return;
    }
    const bool wasStale = staleSeconds_.has_value();
    staleSeconds_ = seconds;
    // The fill is redrawn only when staleness turns on or off. From none to 4 raises fill and
    // accessibility; from 4 to 5 raises accessibility only.
    if (wasStale != seconds.has_value()) {
        changed(Aspect::fill);
    }
    changed(Aspect::accessibility);
}

std::string TShape::indicatorDescription() const {
    const TIndicatorState* shown = indicatorState();
    if (shown == nullptr) {
        return {};
    }
    if (!stale()) {
        return shown->word;
    }
    // The word "on" with 4 seconds gives "on, stale 4 s".
    return shown->word + ", stale " + std::to_string(*staleSeconds_) + " s";
}

TStatusBar::TStatusBar(TForm& form, TControl* parent, std::string name, std::size_t panels)
    : TControl(form, parent, std::move(name), ControlKind::statusBar), panels_(panels) {}

void TStatusBar::setPanel(std::size_t index, std::string text, bool warning) {
    // at() throws std::out_of_range for an index past the panel count given at construction.
    TStatusPanel& panel = panels_.at(index);
    if (panel.text == text && panel.warning == warning) {
        return;
    }
    panel.text = std::move(text);
    panel.warning = warning;
    changed(Aspect::text);
}

void TStatusBar::announce(std::string words) {
    announcement_ = std::move(words);
    // This notifies even for equal words, so the same announcement can be said again.
    changed(Aspect::announcement);
}

TImage::TImage(TForm& form, TControl* parent, std::string name)
    : TControl(form, parent, std::move(name), ControlKind::image) {}

void TImage::setPicture(TPicture picture) {
    picture_ = std::move(picture);
    changed(Aspect::fill);
}

// ---- TTimer

TTimer::TTimer(TForm& form, std::string name) : form_(form), name_(std::move(name)) {}

TTimer::~TTimer() {
    // Stopping here ends the loop's callback, which captures this, before the timer goes.
    setEnabled(false);
}

void TTimer::setInterval(Millis interval) {
    if (interval_ == interval) {
        return;
    }
    interval_ = interval;
    // A running timer is restarted so the new interval takes effect; a stopped one keeps it for
    // its next start.
    if (enabled()) {
        setEnabled(false);
        setEnabled(true);
    }
}

void TTimer::setEnabled(bool on) {
    if (on == enabled()) {
        return;
    }
    EventLoop& loop = form_.application().loop();
    if (!on) {
        // exchange zeroes handle_, which is what enabled() reads, and stops the old handle.
        loop.stopTimer(std::exchange(handle_, 0));
        return;
    }
    handle_ = loop.startTimer(interval_, [this] {
        if (OnTimer) {
            OnTimer(this);
        }
    });
}

// ---- TForm

TForm::TForm(Application& app, std::string name) : app_(app), name_(std::move(name)) {
    caption_ = name_;
}

TForm::~TForm() = default;

void TForm::setCaption(std::string caption) {
    if (caption_ == caption) {
        return;
    }
    caption_ = std::move(caption);
    if (viewHook_) {
        viewHook_(Aspect::caption);
    }
}

void TForm::setBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

void TForm::remove(TControl* control) {
    // Every occurrence is erased; the active control is cleared without a notification.
    std::erase(controls_, control);
    if (active_ == control) {
        active_ = nullptr;
    }
}

std::vector<TControl*> TForm::tabChain() const {
    std::vector<TControl*> chain;
    appendTabChain(nullptr, chain);
    return chain;
}

void TForm::appendTabChain(const TControl* container, std::vector<TControl*>& chain) const {
    std::vector<TControl*> children;
    for (TControl* control : controls_) {
        if (control->parent() == container) {
            children.push_back(control);
        }
    }
    auto place = [](const TControl* control) {
        // A negative order sorts after all set ones, and stable_sort keeps build order among
        // equals. Orders 2, -1, 0 give 0, then 2, then the -1 control.
        return control->tabOrder() < 0 ? INT_MAX : control->tabOrder();
    };
    std::stable_sort(children.begin(), children.end(),
                     [&](const TControl* a, const TControl* b) { return place(a) < place(b); });
    for (TControl* child : children) {
        // A focusable child comes before anything inside it, and a control that takes no focus
        // still contributes its children at its own place.
        if (child->canFocus()) {
            chain.push_back(child);
        }
        appendTabChain(child, chain);
    }
}

void TForm::focusNextAfter(TControl* leaving) {
    const std::vector<TControl*> chain = tabChain();
    // The chain holds disabled controls too. The search skips those that refuse the focus now and
    // wraps around: in A, B, C, leaving B with C disabled focuses A.
    const auto at = std::find(chain.begin(), chain.end(), leaving);
    if (at != chain.end()) {
        const auto start = static_cast<std::size_t>(at - chain.begin());
        for (std::size_t step = 1; step < chain.size(); ++step) {
            TControl* next = chain[(start + step) % chain.size()];
            if (next->acceptsFocus()) {
                focusControl(next);
                return;
            }
        }
    }
    // When leaving is not in the chain or nothing else accepts the focus, nothing stays focused
    // and the former holder is told.
    if (TControl* previous = std::exchange(active_, nullptr)) {
        leave(previous);
        previous->changed(Aspect::focus);
    }
}

void TForm::leave(TControl* previous) {
    // An edit box drops its selection with the focus, the caret staying at the selection's
    // end, as a line edit on screen does; else the model would keep a selection nobody sees,
    // and typing after the focus came back by program would replace text the box shows whole.
    if (previous != nullptr && previous->kind() == ControlKind::edit) {
        auto* edit = static_cast<TEdit*>(previous);
        // Selection 2,3 becomes an empty selection at caret 5.
        edit->setSelection(edit->selStart() + edit->selLength(), 0);
    }
}

void TForm::focusControl(TControl* control) {
    if (control == active_ || control == nullptr || !control->acceptsFocus()) {
        return;
    }
    TControl* previous = std::exchange(active_, control);
    leave(previous);
    if (control->kind() == ControlKind::edit) {
        // Only an edit that becomes active from elsewhere selects all; refocusing the active one
        // returned above.
        static_cast<TEdit*>(control)->selectAll();
    }
    // Both notifications come after active_ and the selections have changed, the old control
    // first.
    if (previous != nullptr) {
        previous->changed(Aspect::focus);
    }
    control->changed(Aspect::focus);
}

void TForm::create() {
    app_.loop().dispatch([this] {
        if (OnCreate) {
            OnCreate(this);
        }
    });
}

void TForm::close() {
    TCloseAction action = caHide;
    if (OnClose) {
        // Action starts as caHide; only OnClose setting caNone keeps the loop running, while
        // caHide and caFree both end it.
        OnClose(this, action);
    }
    if (action != caNone) {
        app_.terminate();
    }
}

void TForm::operatorClose() {
    app_.loop().dispatch([this] { close(); });
}

void TForm::destroy() {
    // destroyed_ is set before dispatch, so later calls return at once and OnDestroy runs once.
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    app_.loop().dispatch([this] {
        if (OnDestroy) {
            OnDestroy(this);
        }
    });
}

}  // namespace tk
