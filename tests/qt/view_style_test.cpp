/*
 * Checks the toolkit's Qt styling helpers. glyphIcon cuts a picture strip into an enabled and a
 * disabled image of the given width, making the bottom-left pixel's colour transparent, and gives
 * a null icon when there is too little pixel data. fontOf must size fonts in pixels, so text
 * measures the same at 96 and at 192 dots per inch.
 */
#include "toolkit/qt/view_style.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPixmap>

namespace {

// These values are compared directly with what QImage::pixel returns.
constexpr std::uint32_t kPurple = 0xFF800080;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGrey = 0xFF808080;

// Two 2x2 pictures side by side; purple (the bottom-left pixel) is the transparent colour.
const tk::TPicture kStrip{4,
                          2,
                          {kRed, kPurple, kGrey, kPurple,  //
                           kPurple, kRed, kPurple, kGrey}};

TEST(GlyphIcon, EnabledAndDisabledPicturesWithTheBottomLeftColourTransparent) {
    // Width 2 splits the 4-wide strip: columns 0 and 1 give the enabled image and columns 2 and 3
    // the disabled one, which is why disabled (0, 0) is grey.
    const QIcon icon = tkqt::glyphIcon(kStrip, 2);
    const QImage enabled = icon.pixmap(QSize(2, 2), 1.0, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(2, 2), 1.0, QIcon::Disabled).toImage();
    ASSERT_EQ(enabled.size(), QSize(2, 2));
    EXPECT_EQ(enabled.pixel(0, 0), kRed);
    // The purple pixels come out with alpha 0 rather than as purple.
    EXPECT_EQ(qAlpha(enabled.pixel(1, 0)), 0);
    EXPECT_EQ(qAlpha(enabled.pixel(0, 1)), 0);
    EXPECT_EQ(enabled.pixel(1, 1), kRed);
    ASSERT_EQ(disabled.size(), QSize(2, 2));
    EXPECT_EQ(disabled.pixel(0, 0), kGrey);
    EXPECT_EQ(qAlpha(disabled.pixel(1, 0)), 0);
}

TEST(GlyphIcon, ShortPixelDataGivesNoPicture) {
    // A 4 x 2 picture needs 8 pixels; given only one, glyphIcon returns a null icon.
    EXPECT_TRUE(tkqt::glyphIcon(tk::TPicture{4, 2, {kRed}}, 2).isNull());
}

// A blank 1x1 device that reports `dpi` dots per inch to the fonts measured on it.
QImage deviceAt(int dpi) {
    // Dots per metre equals dpi divided by 0.0254, rounded by adding 0.5: for 96 dpi, 3779.53
    // becomes 3780.
    constexpr double kInchesPerMetre = 1 / 0.0254;
    QImage device(1, 1, QImage::Format_ARGB32);
    device.setDotsPerMeterX(static_cast<int>(dpi * kInchesPerMetre + 0.5));
    device.setDotsPerMeterY(static_cast<int>(dpi * kInchesPerMetre + 0.5));
    return device;
}

TEST(FontOf, SizesInPixelsSoTheLayoutHoldsAtAnyDpi) {
    const QFont font = tkqt::fontOf(tk::TFont{16, true, true, tk::clRed});
    EXPECT_EQ(font.pixelSize(), 16);
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.underline());
    // A default TFont comes out 11 pixels high.
    EXPECT_EQ(tkqt::fontOf(tk::TFont{}).pixelSize(), 11);

    const QImage at96 = deviceAt(96);
    const QImage at192 = deviceAt(192);
    // The rounded dots per metre must read back as the whole dpi (3780 times 0.0254 gives about
    // 96.01, read as 96), or the comparisons below would prove nothing.
    ASSERT_EQ(at96.logicalDpiY(), 96);
    ASSERT_EQ(at192.logicalDpiY(), 192);
    const QFontMetrics metrics96(font, &at96);
    const QFontMetrics metrics192(font, &at192);
    EXPECT_EQ(metrics192.height(), metrics96.height());
    EXPECT_EQ(metrics192.horizontalAdvance("Connect"), metrics96.horizontalAdvance("Connect"));
    // The two devices do differ: a font sized in points grows on the denser one.
    QFont inPoints = font;
    // A point-sized font grows on the denser device, which shows the two devices really do measure
    // differently.
    inPoints.setPointSize(12);
    EXPECT_GT(QFontMetrics(inPoints, &at192).height(), QFontMetrics(inPoints, &at96).height());
}

}  // namespace
