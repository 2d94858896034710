// The virtual display, xdotool, the window manager's close message, and the program's frames.
#include "tests/e2e/x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "tests/support/fixture_bank.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Windows come and go while the tree is walked: an error about one that is gone is no error.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// Redirects a child's standard streams: input from /dev/null, output and errors to files.
void redirect(const std::string& out, const std::string& err) {
    // Runs in a forked child just before exec. A failure ends in _exit, which leaves alone the
    // exit handlers and stdio buffers copied from the test process; 127 is also the code used here
    // when exec fails.
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
}

// The default action for every signal and none blocked, as a shell would start the child.
void default_signals() {
    // Ignored signals and the blocked mask survive exec: a SIGHUP ignored by the test's own parent
    // would stay ignored in the program, which then could not end by it. SIGKILL and SIGSTOP are
    // left out because their action cannot be changed.
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Builds the null-terminated array exec wants. The pointers lead into the strings of v, so v must
// outlive the result and stay unchanged while it is used.
std::vector<char*> pointers(std::vector<std::string>& v) {
    std::vector<char*> p;
    for (auto& s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Runs a program found on PATH with extra variables, and waits for it; true when it exits with 0.
bool run_tool(std::vector<std::string> argv, const std::vector<std::pair<std::string, std::string>>& env) {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        default_signals();
        // Set after the fork, so the test process keeps its own environment.
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        redirect("/dev/null", "/dev/null");
        auto p = pointers(argv);
        execvp(p[0], p.data());
        _exit(127);
    }
    int status = 0;
    // A signal handled by the test process can interrupt the wait; without the retry the child
    // would stay unreaped and status would still be 0, read below as success.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Asks the process to end and waits, without a time limit, until it has. Setting pid to -1 makes a
// second call do nothing, as when the destructor follows stop_window_manager(). The test for 0 or
// less matters: kill() would take such a number for a whole group of processes.
void end_process(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    pid = -1;
}

std::string hex(const uint8_t* p) { return Colour::rgb(p[0], p[1], p[2]).describe(); }

}  // namespace

// Brings up the server, then this process's connection to it, then the window manager, each
// needing the one before. A failure does not throw: it leaves its reason in why_, which ready()
// reports, and an empty why_ means all three are up.
XDisplay::XDisplay() {
    config_dir_ = fixture::temp_dir();
    int fds[2];
    if (pipe(fds) != 0) {
        why_ = "no pipe";
        return;
    }
    // A failed fork needs no branch of its own: once the parent has closed its write end, the read
    // below meets the end of the pipe and number stays empty.
    server_ = fork();
    if (server_ == 0) {
        default_signals();
        ::close(fds[0]);
        redirect("/dev/null", config_dir_ + "/xvfb.log");
        // -displayfd: the server takes the first free display number and writes it there.
        execlp("Xvfb", "Xvfb", "-displayfd", std::to_string(fds[1]).c_str(), "-screen", "0",
               (std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24").c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(fds[1]);
    // The parent's write end is closed by now, so a server that dies ends the loop at once through
    // end of file instead of using up the 20 seconds, which are allowed for each byte. "99" and a
    // newline give number "99" and the display name ":99".
    std::string number;
    for (pollfd p{fds[0], POLLIN, 0}; poll(&p, 1, 20'000) > 0;) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
        why_ = "Xvfb did not start (is the xvfb package installed?): " + fixture::read_file(config_dir_ + "/xvfb.log");
        return;
    }
    name_ = ":" + number;
    // Set before the connection is opened, and for the whole process: Xlib's default handler would
    // end the test program at the first error.
    XSetErrorHandler(ignore_x_errors);
    x_ = XOpenDisplay(name_.c_str());
    if (!x_) {
        why_ = "cannot open display " + name_;
        return;
    }

    // The window manager, with the settings it ships with.
    manager_ = fork();
    if (manager_ == 0) {
        default_signals();
        setenv("DISPLAY", name_.c_str(), 1);
        // Home and the XDG directories point into the temporary directory, so that the settings of
        // whoever runs the tests are not picked up.
        setenv("HOME", config_dir_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config_dir_.c_str(), 1);
        setenv("XDG_CACHE_HOME", config_dir_.c_str(), 1);
        redirect("/dev/null", config_dir_ + "/openbox.log");
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    // A manager that follows the EWMH convention puts this property on the root window once it is
    // in charge. Windows opened earlier might go unmanaged, so the constructor waits for it.
    const Atom check = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x_, DefaultRootWindow(x_), check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                               &data) == Success &&
            data) {
            // Data can be non-null with no items in it, so it is freed first and the count is
            // judged afterwards.
            XFree(data);
            if (n == 1) return;  // managing
        }
        int status = 0;
        // A manager that has already exited is reaped here and its pid forgotten, since the number
        // may pass to another process that end_process() would then signal. Leaving the loop
        // reports the failure without waiting out the 20 seconds.
        if (waitpid(manager_, &status, WNOHANG) == manager_) {
            manager_ = -1;
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    why_ = "the window manager did not start (is the openbox package installed?): " +
           fixture::read_file(config_dir_ + "/openbox.log");
}

// The connection closes while the server still runs, because Xlib ends the process when it finds
// its server gone. The directory goes last, when neither child can write to it any more; the error
// code keeps remove_all from throwing in a destructor.
XDisplay::~XDisplay() {
    if (x_) XCloseDisplay(x_);
    end_process(manager_);
    end_process(server_);
    std::error_code ignored;
    std::filesystem::remove_all(config_dir_, ignored);
}

::testing::AssertionResult XDisplay::ready() const {
    if (why_.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why_;
}

void XDisplay::stop_window_manager() { end_process(manager_); }

// The arguments reach xdotool without a shell, so text needs no quoting: {"type", "43\r"} arrives
// as those two arguments, carriage return included.
bool XDisplay::xdotool(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_tool(argv, {{"DISPLAY", name_}});
}

bool XDisplay::layout(const std::string& name) const {
    return run_tool({"setxkbmap", "-layout", name}, {{"DISPLAY", name_}});
}

// Searches the whole window tree every 50 ms until a visible window has both the pid and the
// title, and returns 0 when the time runs out. The search goes below the root's children because a
// window manager may put a window inside a frame of its own.
unsigned long XDisplay::window_of(pid_t pid, const std::string& title, int timeout_ms) {
    const Atom pid_atom = XInternAtom(x_, "_NET_WM_PID", False);
    auto matches = [&](Window w) {
        XWindowAttributes a;
        // Viewable means that the window and all its ancestors are mapped. A window that vanished
        // since the tree was read fails here too and is passed over.
        if (!XGetWindowAttributes(x_, w, &a) || a.map_state != IsViewable) return false;
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        // Xlib hands over 32-bit property items as an array of long, even where long has 64 bits,
        // hence the cast. A property of another type gives n == 0 and does not match.
        bool ours = XGetWindowProperty(x_, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
                        Success &&
                    data && n == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
        if (data) XFree(data);
        char* name = nullptr;
        if (ours && XFetchName(x_, w, &name) && name) {
            ours = title == name;
            XFree(name);
        } else {
            ours = false;
        }
        return ours;
    };
    // Depth first, and a std::function so that the lambda can call itself. Each list of children
    // is freed after the search below it; a window gone in the meantime counts as not found.
    std::function<Window(Window)> find = [&](Window w) -> Window {
        if (matches(w)) return w;
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(x_, w, &root, &parent, &children, &n)) return 0;
        Window found = 0;
        for (unsigned k = 0; k < n && !found; ++k) found = find(children[k]);
        if (children) XFree(children);
        return found;
    };
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms)) {
        if (Window w = find(DefaultRootWindow(x_))) {
            // With --sync the tool waits until the window is active, so that keys typed next go to
            // it.
            xdotool({"windowactivate", "--sync", std::to_string(w)});
            return w;
        }
    }
    return 0;
}

// The attributes give a position relative to the parent, which may be the manager's frame, so the
// window's corner (0,0) is translated to the root instead. The zeroed attributes make a window
// that is gone come out as 0 x 0.
XDisplay::Geometry XDisplay::geometry(unsigned long window) {
    XSync(x_, False);
    XWindowAttributes a{};
    XGetWindowAttributes(x_, window, &a);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(x_, window, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

// Sends the request a window manager sends when its close button is pressed. It destroys nothing:
// the program receives it and decides how to end.
void XDisplay::close(unsigned long window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(x_, window, False, NoEventMask, &e);
    // Xlib buffers requests; without the flush the message could stay here while the test waits
    // for the program to end.
    XFlush(x_);
}

png::Image XDisplay::screen() {
    XSync(x_, False);
    png::Image out{kWidth, kHeight, {}};
    XImage* img = XGetImage(x_, DefaultRootWindow(x_), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!img) return {};
    out.rgba.reserve(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The shifts fit the 24-bit screen the server was started with: 0xAA5500 gives AA, 55
            // and 00.
            unsigned long p = XGetPixel(img, x, y);
            out.rgba.insert(out.rgba.end(), {static_cast<uint8_t>((p & img->red_mask) >> 16),
                                             static_cast<uint8_t>((p & img->green_mask) >> 8),
                                             static_cast<uint8_t>(p & img->blue_mask), 0xFF});
        }
    XDestroyImage(img);
    return out;
}

// The program's environment is built from nothing, so apart from HOME no variable of the test's
// own reaches it unless the options name it.
WindowProgram::WindowProgram(const std::string& display, const std::string& dir, const WindowOptions& o)
    : dir_(dir), dump_(dir + "/frame.ppm") {
    std::vector<std::string> argv{o.program.empty() ? std::string(LURMETA_BIN) : o.program};
    argv.insert(argv.end(), o.args.begin(), o.args.end());
    const char* home = std::getenv("HOME");
    std::vector<std::string> env{
        "PATH=/usr/bin:/bin",
        std::string("HOME=") + (home ? home : "/"),
        "LANG=C.UTF-8",
        "LURMETA_WINDOW_DUMP=" + dump_,
        "SDL_AUDIODRIVER=disk",  // no sound device is touched; the samples go to a file
        "SDL_DISKAUDIOFILE=" + o.audio_file,
        // In a sanitizer build: the libraries behind SDL's video (D-Bus's connection, the OpenGL
        // driver, unloaded before the check) keep memory to the end that LeakSanitizer would
        // report as the program's. Every other check stays on.
        "ASAN_OPTIONS=detect_leaks=0",
    };
    // An empty name leaves DISPLAY out altogether instead of setting it to nothing.
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    env.insert(env.end(), o.env.begin(), o.env.end());
    // Made before the fork, after the last change to argv and env, whose strings the pointers
    // refer to.
    auto argv_p = pointers(argv), env_p = pointers(env);
    pid_ = fork();
    if (pid_ == 0) {
        default_signals();
        if (chdir(dir.c_str()) != 0) _exit(127);
        redirect(dir + "/stdout", dir + "/stderr");
        // execve does not search PATH, and a relative program path would be resolved from dir, the
        // working directory by now.
        execve(argv_p[0], argv_p.data(), env_p.data());
        _exit(127);
    }
}

WindowProgram::~WindowProgram() {
    // No recorded ending means the child has not been reaped, so the pid is still its own. SIGKILL
    // cannot be caught, so a program that hangs cannot hold up the test here.
    if (pid_ > 0 && !ending_) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
    }
}

png::Image WindowProgram::frame() const {
    const std::string bytes = fixture::read_file(dump_);
    const std::string header = "P6\n" + std::to_string(640) + " " + std::to_string(400) + "\n255\n";
    // The size must be exact: 15 bytes of header and 640 * 400 * 3 = 768000 of pixels, 768015 in
    // all. A dump read while half written gives an empty image, and wait_frame() tries again.
    if (bytes.size() != header.size() + 640 * 400 * 3 || bytes.compare(0, header.size(), header) != 0) return {};
    png::Image img{640, 400, {}};
    img.rgba.reserve(640 * 400 * 4);
    for (std::size_t k = header.size(); k < bytes.size(); k += 3)
        img.rgba.insert(img.rgba.end(), {static_cast<uint8_t>(bytes[k]), static_cast<uint8_t>(bytes[k + 1]),
                                         static_cast<uint8_t>(bytes[k + 2]), 0xFF});
    return img;
}

::testing::AssertionResult WindowProgram::wait_frame(const std::string& name, int timeout_ms) {
    const png::Image& want = golden_image(name);
    if (want.width == 0) return ::testing::AssertionFailure() << "no golden image " << name << ".png";
    std::string differs = "no frame at all";
    // The loop has no condition of its own, so the frame is compared at least once whatever the
    // timeout, and a matching frame counts even if the program has ended since.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);;) {
        const png::Image got = frame();
        differs = got.width ? image_differences(got, want) : "no frame at all";
        if (differs.empty()) return ::testing::AssertionSuccess();
        int status = 0;
        // A child can be reaped once, so the ending is kept in ending_ for wait_exit() and the
        // destructor, which would otherwise wait for a pid that is gone.
        if (!ending_ && wait4(pid_, &status, WNOHANG, &usage_) == pid_) {
            ending_ = WIFSIGNALED(status) ? Ending::by_signal(WTERMSIG(status)) : Ending::code(WEXITSTATUS(status));
        }
        if (ending_ || std::chrono::steady_clock::now() >= until) {
            const std::string saved = "window-" + name + "-got.png";
            if (got.width) png::write(saved, got);
            auto failure = ::testing::AssertionFailure() << "the window did not show " << name << ": " << differs;
            if (got.width) failure << " (its last frame: " << std::filesystem::absolute(saved).string() << ")";
            if (ending_) failure << "; the program ended: " << ending_->describe() << ", " << errors();
            return failure;
        }
        std::this_thread::sleep_for(50ms);
    }
}

::testing::AssertionResult WindowProgram::wait_exit(int timeout_ms) {
    // Returns at once when wait_frame() has already recorded the ending. On a timeout the program
    // is left running, for the destructor to kill.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms); !ending_;) {
        int status = 0;
        if (wait4(pid_, &status, WNOHANG, &usage_) == pid_) {
            ending_ = WIFSIGNALED(status) ? Ending::by_signal(WTERMSIG(status)) : Ending::code(WEXITSTATUS(status));
            break;
        }
        if (std::chrono::steady_clock::now() >= until)
            return ::testing::AssertionFailure() << "still running after " << timeout_ms << " ms";
        std::this_thread::sleep_for(20ms);
    }
    return ::testing::AssertionSuccess();
}

std::string WindowProgram::errors() const { return fixture::read_file(dir_ + "/stderr"); }

// Each image is read once and kept, an empty result included. References stay valid as more are
// loaded, since a std::map does not move its elements.
const png::Image& golden_image(const std::string& name) {
    static std::map<std::string, png::Image> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end())
        it = loaded.emplace(name, png::read(std::string(LURMETA_GOLDEN_DIR) + "/" + name + ".png")).first;
    return it->second;
}

// An empty string means equal. Both sides must be multiples of the cell size, as 640 x 400 is with
// 80 x 25 cells, or the last cells would reach past the edge.
std::string image_differences(const png::Image& got, const png::Image& want) {
    if (got.width != want.width || got.height != want.height)
        return "an image of " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", not " +
               std::to_string(want.width) + "x" + std::to_string(want.height);
    constexpr int kCellW = 8, kCellH = 16;
    int cells = 0;
    std::string first, pixel;
    for (int row = 0; row * kCellH < got.height; ++row)
        for (int col = 0; col * kCellW < got.width; ++col) {
            bool same = true;
            for (int y = row * kCellH; y < (row + 1) * kCellH && same; ++y)
                for (int x = col * kCellW; x < (col + 1) * kCellW && same; ++x) {
                    const std::size_t at = (static_cast<std::size_t>(y) * got.width + x) * 4;
                    // Red, green and blue decide; alpha is not compared.
                    if (std::equal(&got.rgba[at], &got.rgba[at] + 3, &want.rgba[at])) continue;
                    same = false;
                    // Pixels count from 0 and cells from 1: pixel (8,16) lies in cell (2,2).
                    if (pixel.empty())
                        pixel = "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is " + hex(&got.rgba[at]) +
                                ", not " + hex(&want.rgba[at]);
                }
            if (same) continue;
            // Every differing cell is counted, but the first 12 are named, to keep the message
            // short.
            if (++cells <= 12) first += " (" + std::to_string(col + 1) + "," + std::to_string(row + 1) + ")";
        }
    if (cells == 0) return "";
    return std::to_string(cells) + " cells of 8 x 16 differ, at (column,row)" + first + (cells > 12 ? " ..." : "") +
           "; the first " + pixel;
}

// Undoes a whole-number scaling: at x = 100 and scale 2, column 5 comes from screen columns 110
// and 111. A block of mixed colours, from a wrong position, scale or smoothing, gives an empty
// image. The scaled area must lie inside the shot.
png::Image unscaled(const png::Image& shot, int x, int y, int scale) {
    png::Image out{640, 400, {}};
    out.rgba.reserve(640 * 400 * 4);
    auto at = [&](int px, int py) { return &shot.rgba[(static_cast<std::size_t>(py) * shot.width + px) * 4]; };
    for (int row = 0; row < 400; ++row)
        for (int col = 0; col < 640; ++col) {
            const uint8_t* p = at(x + col * scale, y + row * scale);
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    if (!std::equal(p, p + 3, at(x + col * scale + dx, y + row * scale + dy))) return {};
            out.rgba.insert(out.rgba.end(), p, p + 4);
        }
    return out;
}

// The rectangle must lie inside the image: rows are copied whole, without clipping.
png::Image crop(const png::Image& image, int x, int y, int w, int h) {
    png::Image out{w, h, {}};
    for (int row = y; row < y + h; ++row) {
        const auto* from = &image.rgba[(static_cast<std::size_t>(row) * image.width + x) * 4];
        out.rgba.insert(out.rgba.end(), from, from + static_cast<std::size_t>(w) * 4);
    }
    return out;
}

// The rectangle is given in the shot's own coordinates. For a 1000 x 700 window showing the image
// at its own size it starts at (180,150), which leaves 444000 border pixels to look at.
int lit_outside(const png::Image& shot, int x, int y, int w, int h) {
    int lit = 0;
    for (int py = 0; py < shot.height; ++py)
        for (int px = 0; px < shot.width; ++px) {
            if (px >= x && px < x + w && py >= y && py < y + h) continue;
            const uint8_t* p = &shot.rgba[(static_cast<std::size_t>(py) * shot.width + px) * 4];
            // Adds 1 for a pixel with any colour in it, however faint, so the sum counts pixels
            // and not brightness.
            lit += p[0] || p[1] || p[2];
        }
    return lit;
}

}  // namespace e2e
