// Build step: writes the program's icon, drawn from the window's own artwork, into a hicolor
// icon tree: DIR/hicolor/NxN/apps/NAME.png for each size given, and DIR/hicolor/scalable/apps/
// NAME.svg.
#include <QImage>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/artwork.h"
#include "toolkit/qt/view_style.h"

namespace {

// Creates any missing folders and replaces an old file. It reports success only if the stream is
// still good after the final flush, so a short write returns false.
bool writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    return static_cast<bool>(out.flush());
}

}  // namespace

// Exit status is 2 for a bad command line or size, 1 when an image cannot be written, and 0 when
// every PNG and the SVG were written.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: qm47_write_icons DIR NAME [SIZE]...\n", stderr);
        return 2;
    }
    const std::filesystem::path tree = std::filesystem::path(argv[1]) / "hicolor";
    const std::string name = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string_view text = argv[i];
        int size = 0;
        // The size must be the whole argument: from_chars stops at the first non-digit, so "48px"
        // leaves end short and is refused, as are 0 and anything over 1024.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
        if (ec != std::errc{} || end != text.data() + text.size() || size < 1 || size > 1024) {
            std::fprintf(stderr, "qm47_write_icons: bad size '%s'\n", argv[i]);
            return 2;
        }
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path file = tree / folder / "apps" / (name + ".png");
        std::filesystem::create_directories(file.parent_path());
        // Sizes are written in argument order; the first failure stops the run and leaves earlier
        // files in place.
        if (!tkqt::imageOf(artwork::icon(size))
                 .save(QString::fromStdString(file.string()), "PNG")) {
            std::fprintf(stderr, "qm47_write_icons: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    const std::filesystem::path svg = tree / "scalable" / "apps" / (name + ".svg");
    if (!writeFile(svg, artwork::iconSvg())) {
        std::fprintf(stderr, "qm47_write_icons: cannot write %s\n", svg.c_str());
        return 1;
    }
    return 0;
}
