#include "app/artwork.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace artwork {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000;

std::uint32_t& pixel(tk::TPicture& p, int x, int y) {
    return p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                    static_cast<std::size_t>(x)];
}

// The logo as shapes in its own 81 x 60 grid, painted in order, so that the window's picture
// (one point per grid cell) and the program's icon (any size) are the same drawing.
struct Shape {
    enum Kind { rect, circle } kind;
    // rect: the cells [x0, x1) x [y0, y1); circle: the cells whose centre lies within r of the
    // centre of cell (x0, y0).
    int x0, y0, x1, y1, r;
    std::uint32_t rgb;

    bool covers(double u, double v) const {
        if (kind == rect) {
            return u >= x0 && u < x1 && v >= y0 && v < y1;
        }
        const double du = u - (x0 + 0.5);
        const double dv = v - (y0 + 0.5);
        return du * du + dv * dv <= static_cast<double>(r) * r;
    }
};

constexpr int kLogoWidth = 81;
constexpr int kLogoHeight = 60;

std::vector<Shape> logoShapes() {
    std::vector<Shape> shapes;
    const auto box = [&](int x0, int y0, int x1, int y1, std::uint32_t rgb) {
        shapes.push_back({Shape::rect, x0, y0, x1, y1, 0, rgb});
    };
    const auto dot = [&](int cx, int cy, int r, std::uint32_t rgb) {
        shapes.push_back({Shape::circle, cx, cy, cx, cy, r, rgb});
    };
    box(0, 0, kLogoWidth, kLogoHeight, 0xE8ECF4);
    // Output pins above, input pins below.
    for (int i = 0; i < 8; ++i) {
        const int x = 14 + i * 7;
        box(x, 6, x + 3, 16, 0x808080);
        box(x, 44, x + 3, 54, 0x808080);
        box(x - 1, 2, x + 4, 6, i % 2 == 0 ? 0xFF0000 : 0x800000);
        dot(x + 1, 56, 2, i % 3 == 0 ? 0x00FF00 : 0x008000);
    }
    // The controller body with its network jack.
    box(8, 16, 73, 44, 0x1F2F6F);
    box(10, 18, 71, 42, 0x2F4F9F);
    box(54, 24, 66, 36, 0xC0C0C0);
    box(56, 26, 64, 33, 0x404040);
    // "I/O" in block letters.
    box(16, 23, 19, 37, 0xFFFFFF);
    for (int k = 0; k < 7; ++k) {
        box(27 - k, 23 + 2 * k, 29 - k, 25 + 2 * k, 0xFFFFFF);
    }
    box(32, 23, 46, 26, 0xFFFFFF);
    box(32, 34, 46, 37, 0xFFFFFF);
    box(32, 23, 35, 37, 0xFFFFFF);
    box(43, 23, 46, 37, 0xFFFFFF);
    return shapes;
}

// Paints the shapes into `width` x `height` pixels, `scale` pixels per grid cell, the grid
// moved down by `top` cells; `samples` x `samples` points per pixel smooth the edges. Where no
// shape lies the picture is transparent.
tk::TPicture paint(const std::vector<Shape>& shapes, int width, int height, double scale,
                   double top, int samples) {
    // Which shape is seen at each sample point: the last one drawn over it.
    const int columns = width * samples;
    const int rows = height * samples;
    const double step = 1.0 / (scale * samples);
    std::vector<int> seen(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), -1);
    for (std::size_t n = 0; n < shapes.size(); ++n) {
        const Shape& shape = shapes[n];
        const int reach = shape.kind == Shape::circle ? shape.r + 1 : 0;
        const auto first = [&](double unit) {
            return std::max(0, static_cast<int>(unit / step) - 1);
        };
        const auto last = [&](double unit, int limit) {
            return std::min(limit, static_cast<int>(unit / step) + 2);
        };
        const int sx0 = first(shape.x0 - reach);
        const int sx1 = last(shape.x1 + reach, columns);
        const int sy0 = first(shape.y0 - reach + top);
        const int sy1 = last(shape.y1 + reach + top, rows);
        for (int sy = sy0; sy < sy1; ++sy) {
            for (int sx = sx0; sx < sx1; ++sx) {
                if (shape.covers((sx + 0.5) * step, (sy + 0.5) * step - top)) {
                    seen[static_cast<std::size_t>(sy) * static_cast<std::size_t>(columns) +
                         static_cast<std::size_t>(sx)] = static_cast<int>(n);
                }
            }
        }
    }
    tk::TPicture p{width, height, std::vector<std::uint32_t>(std::size_t{1} * width * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t red = 0;
            std::uint32_t green = 0;
            std::uint32_t blue = 0;
            std::uint32_t hits = 0;
            for (int j = 0; j < samples; ++j) {
                for (int i = 0; i < samples; ++i) {
                    const int n = seen[static_cast<std::size_t>(y * samples + j) *
                                           static_cast<std::size_t>(columns) +
                                       static_cast<std::size_t>(x * samples + i)];
                    if (n >= 0) {
                        const std::uint32_t rgb = shapes[static_cast<std::size_t>(n)].rgb;
                        red += (rgb >> 16) & 0xFF;
                        green += (rgb >> 8) & 0xFF;
                        blue += rgb & 0xFF;
                        ++hits;
                    }
                }
            }
            if (hits > 0) {
                const std::uint32_t alpha =
                    255 * hits / static_cast<std::uint32_t>(samples * samples);
                pixel(p, x, y) =
                    alpha << 24 | (red / hits) << 16 | (green / hits) << 8 | blue / hits;
            }
        }
    }
    return p;
}

// The brush, one character a pixel: '.' purple (transparent), Y yellow, O olive (the
// handle's shadow), R red, M maroon, K black.
constexpr std::array<std::string_view, 16> kBrush = {
    "..............YO",  //
    ".............YO.",  //
    "............YO..",  //
    "...........YO...",  //
    "..........YO....",  //
    ".........YO.....",  //
    "........YO......",  //
    "......RRRM......",  //
    ".....RRRRRM.....",  //
    "....RRRRRRM.....",  //
    "...RRRRRRM......",  //
    "..K.RRRRM.......",  //
    ".K..K.RM........",  //
    "K..K..K.........",  //
    ".K...K..........",  //
    "..K.............",  //
};

std::uint32_t brushColour(char c, bool greyed) {
    switch (c) {
        case 'Y':
            return greyed ? 0xFFFFFF : 0xFFFF00;
        case 'O':
            return greyed ? 0x808080 : 0x808000;
        case 'R':
            return greyed ? 0x808080 : 0xFF0000;
        case 'M':
            return greyed ? 0xFFFFFF : 0x800000;
        case 'K':
            return greyed ? 0x808080 : 0x000000;
        default:
            return tk::clPurple;
    }
}

}  // namespace

tk::TPicture logo() {
    return paint(logoShapes(), kLogoWidth, kLogoHeight, 1.0, 0.0, 1);
}

tk::TPicture icon(int size) {
    // The logo fills the square's width and sits in its middle; above and below is clear.
    const double scale = static_cast<double>(size) / kLogoWidth;
    return paint(logoShapes(), size, size, scale, (kLogoWidth - kLogoHeight) / 2.0, 4);
}

std::string iconSvg() {
    // The same square as icon(): the grid's width, the logo in its middle.
    const double top = (kLogoWidth - kLogoHeight) / 2.0;
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 "
        << -top << ' ' << kLogoWidth << ' ' << kLogoWidth << "\">\n";
    for (const Shape& shape : logoShapes()) {
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%06X", static_cast<unsigned>(shape.rgb));
        if (shape.kind == Shape::rect) {
            svg << "  <rect x=\"" << shape.x0 << "\" y=\"" << shape.y0 << "\" width=\""
                << shape.x1 - shape.x0 << "\" height=\"" << shape.y1 - shape.y0 << "\" fill=\""
                << colour << "\"/>\n";
        } else {
            svg << "  <circle cx=\"" << shape.x0 + 0.5 << "\" cy=\"" << shape.y0 + 0.5 << "\" r=\""
                << shape.r << "\" fill=\"" << colour << "\"/>\n";
        }
    }
    svg << "</svg>\n";
    return svg.str();
}

tk::TPicture clearButtonGlyph() {
    tk::TPicture p{32, 16, std::vector<std::uint32_t>(std::size_t{32} * 16)};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const char c = kBrush[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            pixel(p, x, y) = kOpaque | brushColour(c, false);
            pixel(p, x + 16, y) = kOpaque | brushColour(c, true);
        }
    }
    return p;
}

}  // namespace artwork
