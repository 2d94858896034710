// The pixel drawing of the window and the browser page: the bitmap font's glyphs, whole screens
// against golden images, and what one changed cell redraws.
#include <gtest/gtest.h>

#include <cstdlib>

#include "backends/pixels/font.h"
#include "backends/pixels/blink.h"
#include "backends/pixels/framebuffer.h"
#include "tests/support/fixture_bank.h"
#include "tests/support/png.h"
#include "tests/support/scenario.h"
#include "shell/globals.h"

namespace {

using pixels::Framebuffer;
using pixels::kCellHeight;
using pixels::kCellWidth;

bool lit(const pixels::Glyph& g, int x, int y) { return g[y] & (0x80 >> x); }

// Box drawing must join its neighbours: a line that reaches the cell's edges, where the PC's did.
TEST(Font, BoxDrawingReachesTheEdgesItJoins) {
    const auto& font = pixels::kFont;
    auto full_row = [](const pixels::Glyph& g) {
        for (int y = 0; y < kCellHeight; ++y) {
            bool all = true;
            for (int x = 0; x < kCellWidth; ++x) all &= lit(g, x, y);
            if (all) return y;
        }
        return -1;
    };
    auto full_column = [](const pixels::Glyph& g) {
        for (int x = 0; x < kCellWidth; ++x) {
            bool all = true;
            for (int y = 0; y < kCellHeight; ++y) all &= lit(g, x, y);
            if (all) return x;
        }
        return -1;
    };
    const int edge_row = full_row(font[196]);     // ─
    const int side_col = full_column(font[179]);  // │
    ASSERT_GE(edge_row, 0) << "─ has no row across the whole cell";
    ASSERT_GE(side_col, 0) << "│ has no column down the whole cell";
    EXPECT_EQ(full_column(font[186]) >= 0, true) << "║";
    // ┌ (218): its line goes right from the corner and down to the bottom edge.
    EXPECT_TRUE(lit(font[218], kCellWidth - 1, edge_row));
    EXPECT_TRUE(lit(font[218], side_col, kCellHeight - 1));
    EXPECT_FALSE(lit(font[218], side_col, 0));
    // ┘ (217): left to the edge and up to the top.
    EXPECT_TRUE(lit(font[217], 0, edge_row));
    EXPECT_TRUE(lit(font[217], side_col, 0));
    EXPECT_FALSE(lit(font[217], side_col, kCellHeight - 1));
}

TEST(Font, EveryShownGlyphIsDrawnAndTheBlanksAreBlank) {
    auto pixels_of = [](const pixels::Glyph& g) {
        int n = 0;
        for (int y = 0; y < kCellHeight; ++y)
            for (int x = 0; x < kCellWidth; ++x) n += lit(g, x, y);
        return n;
    };
    EXPECT_EQ(pixels_of(pixels::kFont[' ']), 0);
    EXPECT_EQ(pixels_of(pixels::kFont[0x00]), 0) << "a zero byte shows as a blank";
    EXPECT_EQ(pixels_of(pixels::kFont[0xFF]), 0) << "no-break space";
    const struct {
        uint8_t byte;
        const char* what;
    } shown[] = {{0x80, "alef"},
                 {0x9A, "tav"},
                 {0x01, "the smiley of byte 1"},
                 {0x07, "the bullet of byte 7"},
                 {0x7F, "the house of byte 127"},
                 {'A', "A"},
                 {0xB1, "a shade"}};
    for (const auto& g : shown) EXPECT_GT(pixels_of(pixels::kFont[g.byte]), 4) << g.what;
    // Letters that look alike are still told apart.
    EXPECT_NE(pixels::kFont[0x85], pixels::kFont[0x89]) << "vav and yod";
    EXPECT_NE(pixels::kFont[0x8F], pixels::kFont[0x91]) << "final mem and samekh";
}

png::Image image_of(const Framebuffer& fb) {
    png::Image img{pixels::kWidth, pixels::kHeight, {}};
    img.rgba.reserve(static_cast<std::size_t>(img.width) * img.height * 4);
    for (const pixels::Rgba& p : fb.pixels()) img.rgba.insert(img.rgba.end(), {p.r, p.g, p.b, p.a});
    return img;
}

// Compares the drawing with tests/golden/<name>.png; LURMETA_UPDATE_GOLDEN=1 writes it instead.
std::string golden_image(const std::string& name, const Framebuffer& fb) {
    const std::string path = std::string(LURMETA_GOLDEN_DIR) + "/" + name + ".png";
    const png::Image got = image_of(fb);
    if (const char* update = std::getenv("LURMETA_UPDATE_GOLDEN"); update && std::string(update) == "1")
        return png::write(path, got) ? "" : "cannot write " + path;
    const png::Image want = png::read(path);
    if (want.width != got.width || want.height != got.height)
        return "no golden image " + path + " of 640x400 (run with LURMETA_UPDATE_GOLDEN=1 to make it)";
    for (std::size_t k = 0; k < got.rgba.size(); k += 4)
        if (!std::equal(&got.rgba[k], &got.rgba[k] + 4, &want.rgba[k])) {
            const std::size_t pixel = k / 4;
            return "first difference at pixel (" + std::to_string(pixel % got.width) + "," +
                   std::to_string(pixel / got.width) + ")";
        }
    return "";
}

// The screens the program waits on: the opening screen, the menu, section A's title screen,
// question 1 revealed after a wrong answer, the result of exam 3 with five right answers of
// eight, and the review's notice when nothing was ever missed. The window's end-to-end tests
// compare its frames with the same images.
TEST(Framebuffer, WholeScreensMatchTheirGoldenImages) {
    const std::string dir = fixture::plain_bank_dir();
    auto r = scenario::run(dir, {"x", "1", "\r", "b", "\x1b"});
    ASSERT_GE(r.waits.size(), 5u);
    // Exam 3 is questions 5, 6, 39 to 42, 95 and 96; the right letters are A B C D A B C D.
    std::vector<std::string> exam_keys = {"x", "4", "3\r"};
    for (const char* answer : {"a", "b", "c", "a", "a", "c", "d", "d"})
        exam_keys.insert(exam_keys.end(), {answer, "\r"});
    exam_keys.insert(exam_keys.end(), {"\r", "\x1b"});
    auto exam = scenario::run(dir, exam_keys);
    ASSERT_EQ(exam.waits.size(), exam_keys.size());
    setenv("XDG_STATE_HOME", fixture::temp_dir().c_str(), 1);  // an empty record
    shell::REVIEWRUN = true;
    auto review = scenario::run(dir, {"\r"});
    shell::REVIEWRUN = false;
    ASSERT_EQ(review.waits.size(), 1u);
    const struct {
        const char* name;
        const console::Screen& screen;
    } cases[] = {{"pixels-opening", r.waits[0]},
                 {"pixels-menu", r.waits[1]},
                 {"pixels-title-a", r.waits[2]},
                 {"pixels-reveal-a", r.waits[4]},
                 {"pixels-exam-result", exam.waits[exam.waits.size() - 2]},
                 {"pixels-review-none", review.waits[0]}};
    for (const auto& c : cases) {
        Framebuffer fb;
        fb.draw(c.screen, true, true);
        EXPECT_EQ(golden_image(c.name, fb), "") << c.name;
    }
}

TEST(Framebuffer, FortyColumnGlyphsAreTwiceAsWideInExactColours) {
    console::Screen s;
    s.set_mode(1);
    s.attr = 0x5E;  // yellow on magenta
    s.go_to(40, 24);
    s.put(0xDB);  // █, the full block, in the last cell of row 24
    Framebuffer fb;
    fb.draw(s, false, true);
    const pixels::Rgba yellow{0xFF, 0xFF, 0x55, 0xFF}, black{0, 0, 0, 0xFF};
    for (int x = 624; x < 640; ++x) EXPECT_EQ(fb.at(x, 383), yellow) << "x " << x;
    EXPECT_EQ(fb.at(623, 383), black) << "the cell before it";
    s.go_to(1, 1);
    s.put('i');
    fb.draw(s, false, true);
    for (int y = 0; y < kCellHeight; ++y)
        for (int x = 0; x < 16; x += 2) EXPECT_EQ(fb.at(x, y), fb.at(x + 1, y)) << x << "," << y;
    EXPECT_EQ(fb.at(0, 0), (pixels::Rgba{0xAA, 0x00, 0xAA, 0xFF})) << "the background, magenta";
}

TEST(Framebuffer, AChangedCellRedrawsOnlyItsOwnPixels) {
    console::Screen s;
    s.set_mode(2);
    s.write("Lurmeta");
    Framebuffer fb;
    EXPECT_EQ(fb.draw(s, false, true).w, pixels::kWidth) << "the first drawing draws everything";
    EXPECT_TRUE(fb.draw(s, false, true).empty()) << "nothing changed";
    const std::vector<pixels::Rgba> before = fb.pixels();
    s.go_to(3, 1);
    s.put('X');
    pixels::Rect r = fb.draw(s, false, true);
    EXPECT_EQ(r.x, 2 * kCellWidth);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.w, kCellWidth);
    EXPECT_EQ(r.h, kCellHeight);
    for (int y = 0; y < pixels::kHeight; ++y)
        for (int x = 0; x < pixels::kWidth; ++x) {
            bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
            if (inside) continue;
            ASSERT_EQ(fb.at(x, y), before[static_cast<std::size_t>(y) * pixels::kWidth + x]) << x << "," << y;
        }
}

TEST(Framebuffer, TheCursorIsAnUnderlineThatBlinks) {
    console::Screen s;
    s.set_mode(2);
    s.attr = 0x0E;
    s.go_to(10, 5);
    Framebuffer fb;
    fb.draw(s, true, true);
    const int x = 9 * kCellWidth, y = 4 * kCellHeight;
    const pixels::Rgba yellow{0xFF, 0xFF, 0x55, 0xFF}, grey{0xAA, 0xAA, 0xAA, 0xFF}, black{0, 0, 0, 0xFF};
    EXPECT_EQ(fb.at(x, y + 15), grey) << "the cell's own colour, not TEXTATTR's, draws the cursor";
    s.clear();
    s.go_to(10, 5);
    fb.draw(s, true, true);
    EXPECT_EQ(fb.at(x + 3, y + 15), yellow);
    EXPECT_EQ(fb.at(x + 3, y + 14), yellow);
    EXPECT_EQ(fb.at(x + 3, y + 13), black);
    pixels::Rect r = fb.draw(s, true, false);
    EXPECT_EQ(fb.at(x + 3, y + 15), black) << "the off phase";
    EXPECT_EQ(r.w, kCellWidth) << "only the cursor's cell is drawn again";
}

TEST(Blink, TurnsEveryPhaseShowsAtOnceOnANewFrameAndNeverCatchesUp) {
    pixels::Blink blink;
    blink.restart(1'000, true);
    EXPECT_TRUE(blink.on()) << "a new frame shows the cursor";
    EXPECT_FALSE(blink.tick(1'000 + pixels::kBlinkUs - 1));
    EXPECT_TRUE(blink.tick(1'000 + pixels::kBlinkUs));
    EXPECT_FALSE(blink.on());
    EXPECT_EQ(blink.deadline_us(), 1'000 + 2 * pixels::kBlinkUs) << "each phase from the last, not from the wake-up";

    // Ten seconds asleep: one turn, and the next a whole phase from now.
    EXPECT_TRUE(blink.tick(10'000'000));
    EXPECT_TRUE(blink.on());
    EXPECT_EQ(blink.deadline_us(), 10'000'000 + pixels::kBlinkUs);

    blink.restart(20'000'000, true);
    EXPECT_TRUE(blink.tick(20'000'000 + pixels::kBlinkUs));
    blink.hold();
    EXPECT_TRUE(blink.on()) << "held, the cursor stands shown";
    EXPECT_FALSE(blink.tick(30'000'000));
    blink.restart(0, false);
    EXPECT_EQ(blink.deadline_us(), -1) << "no key awaited: no blink";
}

}  // namespace
