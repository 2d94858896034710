// A virtual X display for the window's end-to-end tests: Xvfb on a free display number with a
// window manager (openbox) on it; keys typed through xdotool as on a keyboard; a window closed as
// a window manager's close button closes it; the screen's pixels read back. And lurmeta started
// on it, its frames read from the file that LURMETA_WINDOW_DUMP names.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/pty_terminal.h"
#include "tests/support/png.h"

struct _XDisplay;

namespace e2e {

class XDisplay {
public:
    // Room for the window at twice its size (1280 x 800) with a window manager's frame.
    static constexpr int kWidth = 1600, kHeight = 1000;

    XDisplay();  // starts the server and the window manager; ready() tells whether they came
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    ::testing::AssertionResult ready() const;
    const std::string& name() const { return name_; }  // ":N"

    // xdotool on this display: "key NAME..." names keys as X does ("alt+Return", "hebrew_shin"),
    // "type TEXT" types text on the current layout. False when xdotool fails.
    bool xdotool(const std::vector<std::string>& args) const;
    // The keyboard layout, as setxkbmap names it ("us", "il").
    bool layout(const std::string& name) const;

    // The viewable top-level window of process pid titled title, given the focus; 0 when none
    // comes within timeout_ms.
    unsigned long window_of(pid_t pid, const std::string& title, int timeout_ms = 20'000);
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Geometry&) const = default;
    };
    Geometry geometry(unsigned long window);  // its inside, on the screen
    // Sends the window the WM_DELETE_WINDOW message of WM_PROTOCOLS.
    void close(unsigned long window);
    png::Image screen();  // the whole screen
    // Ends the window manager, as a display without one: windows then take any size asked for.
    void stop_window_manager();

private:
    std::string name_, why_;
    std::string config_dir_;
    pid_t server_ = -1, manager_ = -1;
    _XDisplay* x_ = nullptr;
};

struct WindowOptions {
    std::string program;  // lurmeta unless given
    std::vector<std::string> args = {"--window"};
    std::string audio_file = "/dev/null";  // SDL's disk driver writes the samples here
    std::vector<std::string> env;          // more variables, NAME=VALUE
};

// lurmeta on the display, in dir, with standard input from /dev/null and standard output and
// error to files: no terminal.
class WindowProgram {
public:
    // display: the X display's name (":N"), or "" for none at all.
    WindowProgram(const std::string& display, const std::string& dir, const WindowOptions& options = {});
    ~WindowProgram();  // a program still running is killed and reaped
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    pid_t pid() const { return pid_; }
    // The last frame presented; an image of size 0 before the first.
    png::Image frame() const;
    // Waits until the last frame is tests/golden/<name>.png; on failure says which cells differ
    // and writes the frame as window-<name>-got.png in the working directory.
    ::testing::AssertionResult wait_frame(const std::string& name, int timeout_ms = 30'000);
    ::testing::AssertionResult wait_exit(int timeout_ms = 20'000);
    std::optional<Ending> ending() const { return ending_; }
    const rusage& usage() const { return usage_; }  // what it used, all told, once it has ended
    std::string errors() const;                     // what it wrote on standard error

private:
    std::string dir_, dump_;
    pid_t pid_ = -1;
    std::optional<Ending> ending_;
    rusage usage_{};
};

// The golden image tests/golden/<name>.png.
const png::Image& golden_image(const std::string& name);
// "" when the images are the same, else which 8 x 16 cells differ.
std::string image_differences(const png::Image& got, const png::Image& want);
// The 640 x 400 image shown at (x, y) of a screenshot, scale pixels to a pixel; an image of size 0
// when some scale x scale block is not of one colour.
png::Image unscaled(const png::Image& shot, int x, int y, int scale);
// The part of an image at (x, y) of width w and height h.
png::Image crop(const png::Image& image, int x, int y, int w, int h);
// The pixels of a screenshot that are not black, outside the rectangle at (x, y) of w x h.
int lit_outside(const png::Image& shot, int x, int y, int w, int h);

}  // namespace e2e
