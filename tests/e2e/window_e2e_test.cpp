// lurmeta in a window of its own, end to end: a real window on a virtual X display with a window
// manager, keys typed through xdotool, every frame compared with the pixel drawing's golden
// images; full screen and back; and every way the window's program ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <thread>

#include "tests/e2e/recording.h"
#include "tests/e2e/steps.h"
#include "tests/e2e/x_display.h"
#include "tests/support/fixture_bank.h"

namespace e2e {
namespace {

constexpr char kTitle[] = "Lurmeta";

class WindowE2e : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(x.ready());
        fixture::plain_bank().write(dir.path);
    }
    // Starts the program and waits for its window, which gets the focus.
    void start(const WindowOptions& o = {}) {
        program = std::make_unique<WindowProgram>(x.name(), dir.path, o);
        window = x.window_of(program->pid(), kTitle);
        // Where the program waits, when it does: SDL waits without end for the window manager
        // to map a new window.
        const std::string proc = "/proc/" + std::to_string(program->pid());
        ASSERT_NE(window, 0u) << "no window came; " << program->errors() << "; waiting in "
                              << fixture::read_file(proc + "/wchan") << ", " << fixture::read_file(proc + "/stack");
    }
    void key(const std::string& names) { ASSERT_TRUE(x.xdotool({"key", "--clearmodifiers", names})) << names; }
    void type(const std::string& text) { ASSERT_TRUE(x.xdotool({"type", "--delay", "20", text})) << text; }

    XDisplay x;
    TempDir dir;
    std::unique_ptr<WindowProgram> program;
    unsigned long window = 0;
};

TEST_F(WindowE2e, TheOpeningTheMenuAndASectionAAnswerWithItsReveal) {
    start();
    ASSERT_TRUE(program->wait_frame("pixels-opening"));  // 40 columns, each glyph twice as wide
    key("x");
    ASSERT_TRUE(program->wait_frame("pixels-menu"));
    key("1");
    ASSERT_TRUE(program->wait_frame("pixels-title-a"));
    key("Return");
    key("b");  // question 1, answered wrong: its verdict, its figure, the reveal
    ASSERT_TRUE(program->wait_frame("pixels-reveal-a"));
    key("Escape");
    ASSERT_TRUE(program->wait_frame("pixels-menu"));
    key("Escape");
    ASSERT_TRUE(program->wait_exit());
    EXPECT_EQ(*program->ending(), Ending::code(0));
    EXPECT_EQ(program->errors(), "");
}

// The review in the window, as on the terminal: with nothing ever missed, its notice, and a key
// ends the program.
TEST_F(WindowE2e, TheReviewRunsInTheWindowToo) {
    TempDir state;
    WindowOptions o;
    o.args = {"--window", "--review"};
    o.env = {"XDG_STATE_HOME=" + state.path};
    start(o);
    ASSERT_TRUE(program->wait_frame("pixels-review-none"));
    key("Return");
    ASSERT_TRUE(program->wait_exit());
    EXPECT_EQ(*program->ending(), Ending::code(0));
    EXPECT_EQ(program->errors(), "");
}

// Exam 3: questions 5, 6, 39 to 42, 95 and 96, five of them right; the number and the answers
// typed ahead, as a quick student does.
TEST_F(WindowE2e, AWholeExamTypedAheadEndsWithItsGrade) {
    start();
    ASSERT_TRUE(program->wait_frame("pixels-opening"));
    key("x");
    ASSERT_TRUE(program->wait_frame("pixels-menu"));
    type("43\r");
    for (const char* answer : {"a", "b", "c", "a", "a", "c", "d", "d"}) type(std::string(answer) + "\r");
    ASSERT_TRUE(program->wait_frame("pixels-exam-result", 120'000));
    key("Return");
    ASSERT_TRUE(program->wait_frame("pixels-menu"));
}

// Where the window shows the image: at the largest whole scale that fits it, in its middle, black
// all round. A screenshot's part is compared with the golden image when the cursor blinks in its
// shown phase, as there.
::testing::AssertionResult shows_centred(XDisplay& x, unsigned long window, const std::string& golden, int scale) {
    const XDisplay::Geometry g = x.geometry(window);
    const int left = g.x + (g.width - 640 * scale) / 2, top = g.y + (g.height - 400 * scale) / 2;
    std::string differs;
    int lit = 0;
    for (int k = 0; k < 100; ++k, std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        const png::Image shot = x.screen();
        const png::Image image = unscaled(shot, left, top, scale);
        differs = image.width ? image_differences(image, golden_image(golden)) : "blocks not of one colour";
        // Inside the window and outside the image: the borders.
        lit = lit_outside(crop(shot, g.x, g.y, g.width, g.height), left - g.x, top - g.y, 640 * scale, 400 * scale);
        if (differs.empty() && lit == 0) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "a window of " << g.width << "x" << g.height << " at scale " << scale
                                         << ": " << (differs.empty() ? "the image is right" : differs) << "; " << lit
                                         << " pixels of its borders are not black";
}

// The window opens at twice the size (the largest whole factor that fits nine tenths of the
// screen); Alt+Enter fills the screen, the image still at twice its size in the middle; again,
// and the window is as it was; a window made smaller shows it at its own size. None of this is a
// key for the program: the opening screen still waits for one.
TEST_F(WindowE2e, ScaledByAWholeFactorCentredInBlackAndFullScreenWithAltEnter) {
    start();
    ASSERT_TRUE(program->wait_frame("pixels-opening"));
    const XDisplay::Geometry before = x.geometry(window);
    EXPECT_EQ(before.width, 1280);
    EXPECT_EQ(before.height, 800);
    EXPECT_TRUE(shows_centred(x, window, "pixels-opening", 2)) << "as it opened";

    auto wait_geometry = [&](int w, int h) {
        XDisplay::Geometry got;
        for (int k = 0; k < 200; ++k, std::this_thread::sleep_for(std::chrono::milliseconds(50)))
            if ((got = x.geometry(window)).width == w && got.height == h) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window is " << got.width << "x" << got.height;
    };
    key("alt+Return");
    ASSERT_TRUE(wait_geometry(XDisplay::kWidth, XDisplay::kHeight));
    EXPECT_EQ(x.geometry(window), (XDisplay::Geometry{0, 0, XDisplay::kWidth, XDisplay::kHeight}));
    EXPECT_TRUE(shows_centred(x, window, "pixels-opening", 2)) << "full screen";

    key("alt+Return");
    ASSERT_TRUE(wait_geometry(before.width, before.height));
    EXPECT_TRUE(shows_centred(x, window, "pixels-opening", 2)) << "back in the window";

    ASSERT_TRUE(x.xdotool({"windowsize", std::to_string(window), "1000", "700"}));
    ASSERT_TRUE(wait_geometry(1000, 700));
    EXPECT_TRUE(shows_centred(x, window, "pixels-opening", 1)) << "a smaller window";

    EXPECT_TRUE(program->wait_frame("pixels-opening")) << "a key passed the opening screen";
    key("x");
    ASSERT_TRUE(program->wait_frame("pixels-menu"));
    EXPECT_TRUE(shows_centred(x, window, "pixels-menu", 1));
}

// Every way out of the window, from the menu, each reached with a key of the layout in use.
struct WayOut {
    const char* name;
    const char* layout;    // the keyboard layout, as setxkbmap names it
    const char* pass_key;  // ends the opening screen
    std::function<void(WindowE2e&)> end;
    Ending want;
};

TEST_F(WindowE2e, EveryWayOutEndsAsDocumented) {
    const WayOut cases[] = {
        {"Esc at the menu", "us", "x", [](WindowE2e& t) { t.key("Escape"); }, Ending::code(0)},
        {"Ctrl+C", "us", "x", [](WindowE2e& t) { t.key("ctrl+c"); }, Ending::code(255)},
        // On a Hebrew layout the key where C is gives bet; Ctrl with it is still Ctrl-Break, and
        // a Hebrew letter is a key like any other.
        {"Ctrl with the C key on a Hebrew layout", "il", "hebrew_shin", [](WindowE2e& t) { t.key("ctrl+hebrew_bet"); },
         Ending::code(255)},
        {"the window closed", "us", "x", [](WindowE2e& t) { t.x.close(t.window); }, Ending::by_signal(SIGTERM)},
        {"SIGTERM", "us", "x", [](WindowE2e& t) { kill(t.program->pid(), SIGTERM); }, Ending::by_signal(SIGTERM)},
        {"SIGHUP", "us", "x", [](WindowE2e& t) { kill(t.program->pid(), SIGHUP); }, Ending::by_signal(SIGHUP)},
        {"SIGINT", "us", "x", [](WindowE2e& t) { kill(t.program->pid(), SIGINT); }, Ending::code(255)},
        // The window destroyed by another client, or its connection cut (as xkill does): the
        // display is lost for the program, which ends as a lost terminal ends it.
        {"the window destroyed by another client", "us", "x",
         [](WindowE2e& t) {
             ASSERT_TRUE(t.x.xdotool({"windowclose", std::to_string(t.window)}));
         },
         Ending::by_signal(SIGHUP)},
        {"its connection cut by another client", "us", "x",
         [](WindowE2e& t) {
             ASSERT_TRUE(t.x.xdotool({"windowkill", std::to_string(t.window)}));
         },
         Ending::by_signal(SIGHUP)},
    };
    for (const WayOut& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(x.layout(c.layout));
        start();
        ASSERT_TRUE(program->wait_frame("pixels-opening"));
        key(c.pass_key);
        ASSERT_TRUE(program->wait_frame("pixels-menu"));
        c.end(*this);
        ASSERT_TRUE(program->wait_exit());
        EXPECT_EQ(*program->ending(), c.want);
        EXPECT_EQ(program->errors(), "");
    }
    x.layout("us");
}

// A window of any size keeps running, down to 1 x 1, and shows the whole image scaled down in one
// smaller than it (a tile of a tiling window manager, or a display without a window manager,
// where no size hint is kept).
TEST_F(WindowE2e, AWindowOfAnySizeKeepsRunning) {
    start();
    ASSERT_TRUE(program->wait_frame("pixels-opening"));
    key("x");
    ASSERT_TRUE(program->wait_frame("pixels-menu"));
    key("1");
    ASSERT_TRUE(program->wait_frame("pixels-title-a"));
    key("Return");
    x.stop_window_manager();
    ASSERT_TRUE(x.xdotool({"windowfocus", "--sync", std::to_string(window)}));  // no manager gives it the keys now
    auto resize = [&](int w, int h) {
        ASSERT_TRUE(x.xdotool({"windowsize", "--sync", std::to_string(window), std::to_string(w), std::to_string(h)}));
        const XDisplay::Geometry now = x.geometry(window);
        EXPECT_EQ(std::make_pair(now.width, now.height), std::make_pair(w, h));
    };
    // Question 1 answered wrong in a tile of 316 x 200: its verdict, figure and reveal are drawn
    // there; then the continue prompt in a window of 1 x 1, and the menu at a size larger again.
    resize(316, 200);
    key("b");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the figure, the reveal
    ASSERT_EQ(kill(program->pid(), 0), 0) << "the program ended: " << program->errors();
    resize(1, 1);
    key("Escape");
    ASSERT_TRUE(program->wait_frame("pixels-menu"));
    resize(700, 500);
    key("Escape");
    ASSERT_TRUE(program->wait_exit());
    EXPECT_EQ(*program->ending(), Ending::code(0));
    EXPECT_EQ(program->errors(), "");
}

// The window closed while the right answer's figure sounds: the program ends as SIGTERM ends it,
// and the recording of the speaker ends in silence.
TEST_F(WindowE2e, ClosingTheWindowInATuneSilencesIt) {
    const std::string audio = dir.path + "/speaker.raw";
    WindowOptions o;
    o.audio_file = audio;
    start(o);
    ASSERT_TRUE(program->wait_frame("pixels-opening"));
    key("x");
    ASSERT_TRUE(program->wait_frame("pixels-menu"));
    key("1");
    ASSERT_TRUE(program->wait_frame("pixels-title-a"));
    key("Return");
    key("a");
    auto sounding = [&] {
        for (int16_t s : read_samples(audio))
            if (s != 0) return true;
        return false;
    };
    for (int k = 0; k < 400 && !sounding(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(sounding()) << "the figure never sounded";
    x.close(window);
    ASSERT_TRUE(program->wait_exit());
    EXPECT_EQ(*program->ending(), Ending::by_signal(SIGTERM));
    EXPECT_TRUE(ends_in_a_faded_stop(read_samples(audio)));
}

// Started from a desktop launcher: no terminal on standard input and output, but a display.
TEST_F(WindowE2e, WithoutATerminalButWithADisplayTheWindowOpens) {
    WindowOptions o;
    o.args = {};
    start(o);
    ASSERT_TRUE(program->wait_frame("pixels-opening"));
    x.close(window);
    ASSERT_TRUE(program->wait_exit());
    EXPECT_EQ(*program->ending(), Ending::by_signal(SIGTERM));
}

// No display to open a window on: a message that says so, and code 2.
TEST(WindowE2eNoDisplay, AWindowThatCannotOpenEndsWithCode2) {
    for (const char* display : {"", ":31999"}) {  // none at all; one where no server listens
        SCOPED_TRACE(std::string("DISPLAY=") + display);
        TempDir dir;
        WindowProgram p(display, dir.path);
        ASSERT_TRUE(p.wait_exit());
        EXPECT_EQ(*p.ending(), Ending::code(2));
        EXPECT_NE(p.errors().find("lurmeta: cannot open a window"), std::string::npos) << p.errors();
    }
}

}  // namespace
}  // namespace e2e
