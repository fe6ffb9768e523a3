// Control models: each keeps its own state and raises its notifications by the window rules
// the logic relies on, so the whole window runs (and is tested) without Qt. The Qt view only
// draws them and turns the operator's input into the operator*() operations.
//
// Rules kept here:
// - a change notification only when the text really changes; the operator's typing raises it
//   on every change;
// - a caption reads back exactly, "&" included;
// - enabling what is enabled (or disabling what is disabled) does nothing;
// - a disabled control takes no operator input;
// - a check box raises its click notification whenever its state changes, also by program and
//   also when disabled; an operator click toggles it and raises it once;
// - the log grows at its end in whole lines and only clear() empties it;
// - an edit box that receives the focus from another control selects all of its text, and
//   drops its selection when the focus leaves it;
// - a focused control that is disabled passes the focus on, as Tab would, so the model and the
//   view always agree on where typing goes;
// - starting a running timer or stopping a stopped one does nothing.
//
// Text is 8-bit: one char is one byte (0x00-0xFF); the view converts as Latin-1.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/application.h"
#include "toolkit/posix/node_pool.h"
#include "toolkit/posix/text_queue.h"

namespace tk {

class TObject {
  public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

using TColor = std::uint32_t;  // 0xRRGGBB
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clRed = 0xFF0000;
inline constexpr TColor clBlue = 0x0000FF;
inline constexpr TColor clPurple = 0x800080;
// Not an RGB value: "whatever the system draws text in".
inline constexpr TColor clWindowText = 0xFF000000;

struct TFont {
    int pixelSize = 11;
    bool bold = false;
    bool underline = false;
    TColor color = clWindowText;
};

// 32-bit ARGB pixels, row by row.
struct TPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

enum class ControlKind {
    label,
    edit,
    memo,
    button,
    bitBtn,
    checkBox,
    panel,
    shape,
    image,
    statusBar
};

// What changed, so a view redraws only that.
enum class Aspect {
    text,
    caption,
    enabled,
    checked,
    fill,
    lines,
    focus,
    selection,
    accessibility,
    announcement
};

// What a shape's fill colour means, for those who cannot see the colour: the word a screen
// reader speaks and, where the colour says it, whether the indicator is lit.
struct TIndicatorState {
    TColor color = clBlack;
    std::string word;
    std::optional<bool> lit;  // empty: the state is not known
};

// The edges of its parent a control keeps its distance to when the parent grows beyond its
// designed size. Left and top alone leave it in place; left and right together widen it, right
// alone moves it along; the same for top and bottom.
enum TAnchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

class TForm;

class TControl : public TObject {
  public:
    TControl(TForm& form, TControl* parent, std::string name, ControlKind kind);
    ~TControl() override;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    const std::string& name() const { return name_; }
    ControlKind kind() const { return kind_; }
    TForm& form() const { return form_; }
    TControl* parent() const { return parent_; }

    void setBounds(int left, int top, int width, int height);
    int left() const { return left_; }
    int top() const { return top_; }
    int width() const { return width_; }
    int height() const { return height_; }
    TAnchors anchors() const { return anchors_; }
    void setAnchors(TAnchors anchors) { anchors_ = anchors; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);

    // Place in the Tab order among the siblings; -1 for controls that take no focus.
    int tabOrder() const { return tabOrder_; }
    void setTabOrder(int order) { tabOrder_ = order; }
    // Of a kind that takes the focus at all.
    bool canFocus() const;
    // Can take the focus now: of such a kind, and enabled with every parent.
    bool acceptsFocus() const;
    bool focused() const;
    void setFocus();

    // What a screen reader says of the control (its name, then a description) and the tooltip.
    // An empty name leaves the caption or text to name it.
    const std::string& accessibleName() const { return accessibleName_; }
    void setAccessibleName(std::string name);
    const std::string& accessibleDescription() const { return accessibleDescription_; }
    void setAccessibleDescription(std::string description);
    const std::string& hint() const { return hint_; }
    void setHint(std::string hint);

    TFont font;

    // The view's hook; models call it after every visible change.
    void setViewHook(std::function<void(Aspect)> hook) { viewHook_ = std::move(hook); }

  protected:
    friend class TForm;
    void changed(Aspect aspect) const {
        if (viewHook_) {
            viewHook_(aspect);
        }
    }
    // Operator input is an event of its own: it runs under the general error report.
    void operatorEvent(const std::function<void()>& handler) const;

  private:
    TForm& form_;
    TControl* parent_;
    std::string name_;
    ControlKind kind_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAnchors anchors_ = akLeft | akTop;
    bool enabled_ = true;
    int tabOrder_ = -1;
    std::string accessibleName_;
    std::string accessibleDescription_;
    std::string hint_;
    std::function<void(Aspect)> viewHook_;
};

class TLabel : public TControl {
  public:
    TLabel(TForm& form, TControl* parent, std::string name);
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);
    TNotifyEvent OnClick;
    void operatorClick();

  private:
    std::string caption_;
};

class TEdit : public TControl {
  public:
    TEdit(TForm& form, TControl* parent, std::string name);
    const std::string& text() const { return text_; }
    // Raises OnChange only when the text differs.
    void setText(std::string text);

    int selStart() const { return selStart_; }
    int selLength() const { return selLength_; }
    void setSelection(int start, int length);
    void selectAll() { setSelection(0, static_cast<int>(text_.size())); }

    TNotifyEvent OnChange;
    TKeyPressEvent OnKeyPress;

    // One typed character: OnKeyPress first (it may consume the key by setting it to 0), then
    // backspace (8) deletes, a printable character replaces the selection.
    void operatorKey(char key);
    void operatorType(std::string_view keys);
    // The operator's edit as a whole (paste, cut, delete): the new text and caret.
    void operatorEdit(std::string text, int caret);

  private:
    void replaceText(std::string text, int caret);
    std::string text_;
    int selStart_ = 0;
    int selLength_ = 0;
};

// The log's lines, oldest first, held to a limit on the memory they take: past it the oldest
// lines go, whole, at a cost of the lines that go, so a session of any length keeps a flat
// memory. The text lives in shared blocks, not a string per line, and blocks that go are used
// again for new lines. A line counts its bytes, its own place here and what a view keeps for each
// of its rows (see heldFor), so a flood of bare line ends is bounded as well as one of text.
class MemoLines {
  public:
    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        const_iterator(const MemoLines* lines, std::size_t index) : lines_(lines), index_(index) {}
        std::string_view operator*() const { return (*lines_)[index_]; }
        std::string_view operator[](difference_type n) const {
            return (*lines_)[index_ + static_cast<std::size_t>(n)];
        }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const const_iterator before = *this;
            ++index_;
            return before;
        }
        const_iterator& operator--() {
            --index_;
            return *this;
        }
        const_iterator operator--(int) {
            const const_iterator before = *this;
            --index_;
            return before;
        }
        const_iterator& operator+=(difference_type n) {
            index_ += static_cast<std::size_t>(n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            index_ -= static_cast<std::size_t>(n);
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.index_ == b.index_;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.index_ <=> b.index_;
        }

      private:
        const MemoLines* lines_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string_view;

    MemoLines() = default;
    // A move keeps every line where it is (the blocks move as a whole); a copy would not.
    MemoLines(MemoLines&&) = default;
    MemoLines& operator=(MemoLines&&) = default;
    MemoLines(const MemoLines&) = delete;
    MemoLines& operator=(const MemoLines&) = delete;

    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    std::string_view operator[](std::size_t index) const {
        const Line& line = lines_[index];
        return {line.text, line.size};
    }
    std::string_view back() const { return (*this)[lines_.size() - 1]; }
    // rowsOf(line `index`), counted once when it came: a view that splits lines into rows skips
    // the scan for a line of one row (a hex line always is).
    std::size_t rows(std::size_t index) const { return lines_[index].rows; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, lines_.size()}; }

    // Lines dropped since the last clear: line `i` here is line `dropped() + i` of the log.
    std::uint64_t dropped() const { return dropped_; }
    // The rows those lines showed as (see rowsOf), as the operator counts what went.
    std::uint64_t rowsDropped() const { return rowsDropped_; }
    // Counts clear() calls, so a reader can tell "cleared and refilled" from "grew".
    std::uint64_t clears() const { return clears_; }
    // The lines' text alone, and what the limit counts (heldFor of every line).
    std::size_t bytes() const { return bytes_; }
    std::size_t held() const { return held_; }

    // Rows of a line in a view: CR LF, LF and a lone CR each end one, so a line has one more
    // row than it has line breaks.
    static std::size_t rowsOf(std::string_view line);
    // What a line counts against the limit: its bytes, its place in this list and, for each of
    // its rows, what a view keeps (where the row is in its line, where it starts, how many lines
    // it wraps to).
    static std::size_t heldFor(std::string_view line) { return heldFor(line.size(), rowsOf(line)); }

    // At most `bytes` held (0: no limit). The newest line always stays, however long.
    void setLimit(std::size_t bytes);
    std::size_t limit() const { return limit_; }
    // Returns how many of the oldest lines went to make room.
    std::size_t append(std::string_view line);
    void clear();

  private:
    static constexpr std::size_t kRowCost = 32;
    struct Line {
        const char* text;
        std::size_t size;
        std::size_t rows;
    };
    static constexpr std::size_t kLineCost = sizeof(Line);
    static std::size_t heldFor(std::size_t bytes, std::size_t rows) {
        return bytes + kLineCost + kRowCost * rows;
    }

    std::size_t dropOverLimit();

    posix::TextQueue text_;
    posix::PooledDeque<Line> lines_;
    std::size_t bytes_ = 0;
    std::size_t held_ = 0;
    std::size_t limit_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t rowsDropped_ = 0;
    std::uint64_t clears_ = 0;
};

// The log: whole lines, appended at the end, the oldest dropped past the limit. Lines are handed
// over unchanged.
class TMemo : public TControl {
  public:
    TMemo(TForm& form, TControl* parent, std::string name);
    const MemoLines& lines() const { return lines_; }
    void append(std::string_view line);
    void clear();
    std::uint64_t clearCount() const { return lines_.clears(); }
    // The limit on the bytes kept (0: none); a lower one drops the oldest lines at once.
    void setLimit(std::size_t bytes);
    // Rows dropped for the limit since the last clear (a line holds one or more, see
    // MemoLines::rowsOf).
    std::uint64_t droppedCount() const { return lines_.rowsDropped(); }
    // Raised after lines were dropped for the limit (with the new lines' notification).
    TNotifyEvent OnLinesDropped;

  private:
    MemoLines lines_;
};

class TButton : public TControl {
  public:
    TButton(TForm& form, TControl* parent, std::string name);
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);
    TNotifyEvent OnClick;
    // Takes the focus, then raises OnClick; nothing when disabled.
    void operatorClick();

  protected:
    TButton(TForm& form, TControl* parent, std::string name, ControlKind kind);

  private:
    std::string caption_;
};

// A push button that can also show a small picture.
class TBitBtn : public TButton {
  public:
    TBitBtn(TForm& form, TControl* parent, std::string name);
    // Side-by-side pictures: the first for enabled, the second for disabled.
    const TPicture& glyph() const { return glyph_; }
    int numGlyphs() const { return numGlyphs_; }
    void setGlyph(TPicture glyph, int numGlyphs);

  private:
    TPicture glyph_;
    int numGlyphs_ = 1;
};

class TCheckBox : public TControl {
  public:
    TCheckBox(TForm& form, TControl* parent, std::string name);
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);
    bool checked() const { return checked_; }
    // Raises OnClick when the state changes, enabled or not.
    void setChecked(bool on);
    TNotifyEvent OnClick;
    // Takes the focus and toggles (raising OnClick once); nothing when disabled.
    void operatorClick();

  private:
    std::string caption_;
    bool checked_ = false;
};

class TPanel : public TControl {
  public:
    TPanel(TForm& form, TControl* parent, std::string name);
};

// A filled circle with an outline.
class TShape : public TControl {
  public:
    TShape(TForm& form, TControl* parent, std::string name);
    TColor brushColor() const { return brushColor_; }
    void setBrushColor(TColor color);
    TColor penColor() const { return penColor_; }
    int penWidth() const { return penWidth_; }
    void setPen(TColor color, int width);

    // An indicator's states, one per fill colour it shows.
    void setIndicatorStates(std::vector<TIndicatorState> states);
    const std::vector<TIndicatorState>& indicatorStates() const { return indicatorStates_; }
    // The state the fill shows; nullptr when the shape is no indicator or the colour has none.
    const TIndicatorState* indicatorState() const;

    // An indicator whose reading is old keeps its colour; the view marks it with a cue and the
    // words say how old: "on, stale 4 s". Only a known state can be stale. Turning it on or off
    // is a fill change (redrawn); a new age only changes the words.
    bool stale() const { return staleSeconds_.has_value() && known(); }
    void setStale(std::optional<std::int64_t> seconds);
    // The state's word, with the age while stale; empty when the shape is no indicator.
    std::string indicatorDescription() const;

  private:
    bool known() const;
    std::vector<TIndicatorState> indicatorStates_;
    std::optional<std::int64_t> staleSeconds_;
    TColor brushColor_ = 0xFFFFFF;
    TColor penColor_ = clBlack;
    int penWidth_ = 1;
};

struct TStatusPanel {
    std::string text;
    bool warning = false;  // drawn in a warning colour
};

// A line of texts along the bottom of the window, each in its own panel, in order. A change a
// screen reader user must hear of, said once, is an announcement: it does not repeat when the
// panel's text is later refreshed.
class TStatusBar : public TControl {
  public:
    TStatusBar(TForm& form, TControl* parent, std::string name, std::size_t panels);
    const std::vector<TStatusPanel>& panels() const { return panels_; }
    // Notifies (Aspect::text) only when the text or the warning changes.
    void setPanel(std::size_t index, std::string text, bool warning = false);

    void announce(std::string words);
    const std::string& announcement() const { return announcement_; }

  private:
    std::vector<TStatusPanel> panels_;
    std::string announcement_;
};

class TImage : public TControl {
  public:
    TImage(TForm& form, TControl* parent, std::string name);
    const TPicture& picture() const { return picture_; }
    void setPicture(TPicture picture);

  private:
    TPicture picture_;
};

class TTimer : public TObject {
  public:
    TTimer(TForm& form, std::string name);
    ~TTimer() override;
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    const std::string& name() const { return name_; }
    Millis interval() const { return interval_; }
    void setInterval(Millis interval);
    bool enabled() const { return handle_ != 0; }
    // Starting a running timer or stopping a stopped one does nothing.
    void setEnabled(bool on);
    TNotifyEvent OnTimer;

  private:
    TForm& form_;
    std::string name_;
    Millis interval_{1000};
    EventLoop::Handle handle_ = 0;
};

enum TCloseAction { caNone, caHide, caFree };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

class TForm : public TObject {
  public:
    TForm(Application& app, std::string name);
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    Application& application() const { return app_; }
    const std::string& name() const { return name_; }
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);

    void setBounds(int left, int top, int width, int height);
    int left() const { return left_; }
    int top() const { return top_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Every control, in the order it was built.
    const std::vector<TControl*>& controls() const { return controls_; }

    // The controls of a kind that takes the focus, in the order Tab visits them: by each
    // control's place among its siblings (controls without one after, as built), a panel's
    // controls at the panel's place.
    std::vector<TControl*> tabChain() const;

    TControl* activeControl() const { return active_; }
    void focusControl(TControl* control);

    TNotifyEvent OnCreate;
    TCloseEvent OnClose;
    TNotifyEvent OnDestroy;

    // Runs OnCreate as an event of its own.
    void create();
    // Runs OnClose; unless it refuses (caNone), the event loop ends.
    void close();
    // The window's own close control (title-bar button, Alt+F4, a termination signal).
    void operatorClose();
    // Runs OnDestroy once, as an event of its own.
    void destroy();

    // The view's hook for the caption and the focus.
    void setViewHook(std::function<void(Aspect)> hook) { viewHook_ = std::move(hook); }

  private:
    friend class TControl;
    void add(TControl* control) { controls_.push_back(control); }
    void remove(TControl* control);
    void appendTabChain(const TControl* container, std::vector<TControl*>& chain) const;
    // `leaving` can no longer hold the focus: it goes to the next control in Tab order that
    // accepts it, or nowhere.
    void focusNextAfter(TControl* leaving);
    void leave(TControl* previous);

    Application& app_;
    std::string name_;
    std::string caption_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::vector<TControl*> controls_;
    TControl* active_ = nullptr;
    bool destroyed_ = false;
    std::function<void(Aspect)> viewHook_;
};

}  // namespace tk
