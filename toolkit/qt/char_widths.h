// How wide the log's characters are: measured once per character of a font, rather than with a
// general text layout, since the log's characters need no shaping and a busy log measures new
// rows every frame. A control byte shows as its picture from the U+2400 block when the font has
// that glyph; where it has none (most fonts have none) and for 0x80-0x9F, which have no picture
// at all, it shows as a small box holding the byte's two hex digits (see log_glyphs.h), so every
// byte is visible and no two look alike.
#pragma once

#include <QChar>
#include <QFont>
#include <QStringView>
#include <bitset>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tkqt {

// The byte a control character of the log's text stands for (a control picture, DEL's picture,
// or a C1 control), or nothing for an ordinary character.
std::optional<unsigned char> controlByteOf(QChar c);

// The font of the hex digits in a box, for text in `font`.
QFont hexBoxFont(const QFont& font);
// The width of a box, for text in `font`.
qreal hexBoxWidth(const QFont& font);

// Character widths of one font, looked up once per character; a control character the font has
// no glyph for is as wide as its hex box.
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

}  // namespace tkqt
