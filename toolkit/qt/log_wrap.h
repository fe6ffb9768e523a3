// Where the log's rows wrap: at the last blank that fits, or anywhere when a line has none, as
// plain text boxes wrap. Measured with a table of character widths rather than a general text
// layout: the log's characters need no shaping, and a busy log wraps new rows every frame.
#pragma once

#include <QFont>
#include <QString>
#include <QStringView>
#include <bitset>
#include <unordered_map>
#include <vector>

namespace tkqt {

// Character widths of one font, looked up once per character; a control character the font has
// no glyph for is as wide as its hex box (see log_glyphs.h).
class CharWidths {
  public:
    explicit CharWidths(const QFont& font);
    // For tests: every character `width` wide.
    explicit CharWidths(qreal width);

    qreal of(QChar c) const;
    qreal of(QStringView text) const;
    qreal lineHeight() const { return lineHeight_; }
    qreal ascent() const { return ascent_; }
    // Whether `c` is drawn as a hex box rather than a glyph.
    bool boxed(QChar c) const;
    const QFont& boxFont() const { return boxFont_; }

  private:
    static constexpr int kTable = 0x2430;  // Latin-1 and the control pictures
    QFont font_;
    QFont boxFont_;
    qreal boxWidth_ = 0;
    std::bitset<0x22> pictureMissing_;  // U+2400..U+2421 the font has no glyph for
    bool fixed_ = false;
    qreal fixedWidth_ = 0;
    qreal lineHeight_ = 0;
    qreal ascent_ = 0;
    mutable std::vector<qreal> table_;  // negative: not measured yet
    mutable std::unordered_map<char16_t, qreal> others_;
};

// The start of each visual line of `text` wrapped at `width` (the first is always 0; an empty
// text is one line). Blanks at a break hang at the end of their line.
std::vector<int> wrapRow(QStringView text, qreal width, const CharWidths& widths);

// The column in `line` nearest to `x` from the line's left edge.
int columnAt(QStringView line, qreal x, const CharWidths& widths);

}  // namespace tkqt
