// Every byte a controller can send shows in the log, and no two bytes look alike.
#include "toolkit/qt/log_glyphs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <map>
#include <string>
#include <vector>

#include "toolkit/qt/display_text.h"
#include "toolkit/qt/log_wrap.h"

namespace {

// Carriage return and line feed are left out of both tests, since they end a row rather than show
// as a character in it.
bool isLineBreak(int byte) {
    return byte == '\r' || byte == '\n';
}

// C0 controls 0x00–0x1F, DEL 0x7F and C1 controls 0x80–0x9F: the bytes that must be shown as some
// other visible character.
bool isControl(int byte) {
    return byte < 0x20 || (byte >= 0x7F && byte <= 0x9F);
}

// One character as the log draws it, black on white.
QImage drawn(QChar c, const tkqt::CharWidths& widths) {
    // The width is fixed at 40 pixels, so every byte's picture has the same size and pictures can
    // be compared pixel by pixel; the height adds one pixel of margin above and below the line.
    QImage image(40, static_cast<int>(widths.lineHeight()) + 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(QApplication::font());
    painter.setPen(Qt::black);
    tkqt::drawLogText(painter, 1, 1, QStringView(&c, 1), widths);
    return image;
}

bool hasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Any pixel that is not pure white counts as ink, so grey antialiased edges count too.
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                return true;
            }
        }
    }
    return false;
}

TEST(LogGlyphs, EveryByteIsOneCharacterTheFontHasOrADrawnBox) {
    const QFont font = QApplication::font();
    const QFontMetricsF metrics(font);
    const tkqt::CharWidths widths(font);
    // Maps each shown character back to the byte that produced it, so a second byte landing on the
    // same character is caught.
    std::map<char16_t, int> byteOf;
    for (int byte = 0; byte < 256; ++byte) {
        if (isLineBreak(byte)) {
            continue;
        }
        SCOPED_TRACE(byte);
        const std::string line(1, static_cast<char>(byte));
        const QString shown = tkqt::logLineToDisplay(line);
        ASSERT_EQ(shown.size(), 1);
        const QChar c = shown[0];
        // emplace fails on a repeated character; byteOf then holds the earlier byte, which the
        // message names.
        EXPECT_TRUE(byteOf.emplace(c.unicode(), byte).second) << "same as " << byteOf[c.unicode()];
        if (isControl(byte)) {
            // A control byte's character must lead back to that same byte.
            EXPECT_EQ(tkqt::controlByteOf(c), static_cast<unsigned char>(byte));
            EXPECT_TRUE(widths.boxed(c) || metrics.inFontUcs4(c.unicode()))
                << "a glyph the font lacks would show as an empty box";
        } else {
            // Every other byte, 0x20–0x7E and 0xA0–0xFF, shows as the Latin-1 character with its
            // own code, is never boxed, and must be in the font.
            EXPECT_EQ(c, QChar(byte)) << "Latin-1";
            EXPECT_FALSE(widths.boxed(c));
            EXPECT_TRUE(metrics.inFontUcs4(c.unicode()));
        }
    }
}

// Drawn, each control byte leaves ink and differs from every other byte's picture.
TEST(LogGlyphs, ControlBytesAreDrawnVisibleAndDistinct) {
    const tkqt::CharWidths widths(QApplication::font());
    std::map<int, QImage> pictures;
    for (int byte = 0; byte < 256; ++byte) {
        if (!isLineBreak(byte)) {
            pictures[byte] =
                drawn(tkqt::logLineToDisplay(std::string(1, static_cast<char>(byte)))[0], widths);
        }
    }
    for (const auto& [byte, picture] : pictures) {
        if (!isControl(byte)) {
            continue;
        }
        SCOPED_TRACE(byte);
        EXPECT_TRUE(hasInk(picture));
        for (const auto& [other, otherPicture] : pictures) {
            if (other != byte) {
                // QImage equality compares pixel data, so two bytes that draw identically fail
                // here. Each control byte is checked against all 253 other pictures, but printable
                // bytes are not compared with each other.
                EXPECT_NE(picture, otherPicture) << "looks like byte " << other;
            }
        }
    }
}

}  // namespace
