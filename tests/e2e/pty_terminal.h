// Runs a program on a new pseudo-terminal and reads its screen back through libvterm, for the
// end-to-end tests and the measurements.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

using Clock = std::chrono::steady_clock;

// How a program ended: an exit code, or the signal that killed it.
struct Ending {
    bool signalled = false;
    int value = 0;  // the exit code, or the signal number

    static Ending code(int c) { return {false, c}; }
    static Ending by_signal(int s) { return {true, s}; }
    bool operator==(const Ending&) const = default;
    std::string describe() const;
};
std::ostream& operator<<(std::ostream& out, const Ending& e);

// A colour as libvterm reports a cell's: the terminal's default, an indexed colour or RGB.
struct Colour {
    enum Kind { kDefault, kIndexed, kRgb } kind = kDefault;
    int index = 0;
    uint8_t r = 0, g = 0, b = 0;

    static Colour indexed(int i) { return {kIndexed, i}; }
    static Colour rgb(uint8_t r, uint8_t g, uint8_t b) { return {kRgb, 0, r, g, b}; }
    bool operator==(const Colour&) const = default;
    std::string describe() const;
};

struct Options {
    std::vector<std::string> args;  // after the program's name
    std::string dir = ".";          // the working directory
    int cols = 80, rows = 25;
    bool truecolor = false;                         // COLORTERM=truecolor; otherwise COLORTERM is not set
    bool stderr_to_pipe = true;                     // standard error to a pipe (read with errors()), else the terminal
    bool stderr_reader_gone = false;                // that pipe's reading end closed from the start
    std::optional<std::pair<uid_t, gid_t>> run_as;  // switch to this user before the start (as root)
    std::string audio_file = "/dev/null";           // where SDL's disk driver writes the samples
    // Answer the kitty keyboard protocol's query, as kitty does (libvterm knows only DA1).
    bool kitty_keyboard = false;
    // Answer the query for synchronized output (DECRQM 2026) with yes, as kitty and foot do, so
    // that frames come in its brackets; libvterm itself answers that it does not know the mode.
    bool synchronized_output = true;
    std::string typed_ahead;  // waiting in the terminal's input before the program starts
    // Where the program keeps its record of results (XDG_STATE_HOME); when empty it keeps none
    // (LURMETA_RECORD=0), so that no test writes into the home directory.
    std::string state_home;
    // Changes to the program's environment: a value replaces the default one (LANG=C.UTF-8,
    // TERM=xterm-256color, ...) or adds one; nullopt removes the variable.
    std::map<std::string, std::optional<std::string>> env;
    // Carry out the window operation CSI 8 ; rows ; cols t, as VTE does: the terminal takes the
    // size asked for (libvterm alone ignores it).
    bool obeys_resize = false;
    // Start from this process's environment (TERM and the record set as above, env applied),
    // as a user's shell would start the program, instead of the tests' own clean one: for the
    // benchmarks, which measure the program with the sound and the locale the machine has.
    bool inherit_environment = false;
};

// The program runs in its own process group, the foreground group of the terminal, under a small
// session leader that stands in for the shell: it reports every change of the program's state
// (stopped, continued, ended) to this process, and its presence keeps the program's process group
// from being orphaned, so that job control works as it does under a shell.
class PtyTerminal {
public:
    PtyTerminal(const std::string& program, const Options& options);
    ~PtyTerminal();  // a program still running is killed and reaped
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // Input to the program, as typed on the terminal.
    void type(std::string_view bytes);

    // Reads the program's output until cond holds. Fails, with the screen and what else is known,
    // when it does not hold within timeout_ms or the program ends first.
    ::testing::AssertionResult wait_for(const std::string& what, const std::function<bool()>& cond,
                                        int timeout_ms = kDefaultTimeoutMs);

    // The program's end (read up to it); fails when it is still running after timeout_ms.
    ::testing::AssertionResult wait_exit(int timeout_ms = kDefaultTimeoutMs);
    // Waits until the program has stopped (job control), as waitpid with WUNTRACED reports it.
    ::testing::AssertionResult wait_stopped(int timeout_ms = kDefaultTimeoutMs);
    std::optional<Ending> ending() const { return ending_; }
    int stop_signal() const { return stop_signal_; }
    pid_t pid();  // the program's process, once the session leader has told it (-1 if it never does)

    void signal(int sig);             // to the program
    void resize(int cols, int rows);  // the terminal and libvterm's screen; the program gets SIGWINCH
    void hang_up();                   // closes the terminal's master side, as a terminal window that is closed
    // A terminal that stops reading the program's output (and starts again): the program's
    // writes fill the terminal's buffer and then block. The end of the program is still seen,
    // and after it all the output is read.
    void stop_reading() { reading_ = false; }
    void resume_reading() { reading_ = true; }
    bool output_full() const;  // the program cannot write another byte to the terminal now
    // Waits until the program has read all the terminal's input, typed or answered.
    ::testing::AssertionResult wait_input_read(int timeout_ms = kDefaultTimeoutMs);
    // Waits until the program waits for a key with none typed ahead: all the input read, and the
    // program blocked on the terminal with no time limit (a key wait; a delay has one). Keys
    // typed then, at most as many as the keyboard holds, are all kept.
    ::testing::AssertionResult wait_key_wait(int timeout_ms = kDefaultTimeoutMs);
    // Blanks libvterm's screen (only here, nothing is sent), so that a repaint must draw all of it.
    void forget_screen();

    // What libvterm's screen shows. Columns and rows are 1-based.
    char32_t glyph(int col, int row) const;  // a blank for a cell never written
    Colour fg(int col, int row) const;
    Colour bg(int col, int row) const;
    bool blink(int col, int row) const;
    std::pair<int, int> cursor() const;  // (col, row)
    bool cursor_visible() const { return cursor_visible_; }
    int cursor_shape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
    // Row text in UTF-8, from col for len cells (to the end of the row when len is 0); step 2
    // reads every other cell, as a 40-column screen stands on the terminal.
    std::string text(int row, int col = 1, int len = 0, int step = 1) const;
    bool shows(std::string_view utf8) const;  // anywhere on the screen, within a row
    std::string dump() const;                 // the screen and the program's state, for failure messages
    int cols() const { return cols_; }
    int rows() const { return rows_; }

    // Reads until bytes stands in the output at offset from or later; returns the offset just past
    // it, or npos when it did not come within timeout_ms or the program ended first. For the
    // measurements: no screen is looked at, and arrival() tells when the bytes came.
    std::size_t wait_for_output(std::string_view bytes, std::size_t from = 0, int timeout_ms = kDefaultTimeoutMs);
    // Reads until nothing has come for quiet_ms; returns how many bytes came meanwhile.
    std::size_t settle(int quiet_ms);

    // Everything the program wrote to the terminal, and when each byte arrived.
    const std::string& output() const { return output_; }
    // Just before the program's fork, as the session leader tells it (until it has, just before
    // the leader's own fork).
    Clock::time_point started() const { return started_; }
    Clock::time_point arrival(std::size_t offset) const;
    const std::string& errors() const { return errors_; }  // standard error, when piped

    // The settings before the start, or as last set with set_termios: what the program must leave.
    const termios& termios_before() const { return before_; }
    // Changes the terminal's settings, as a shell may while the program is stopped.
    void set_termios(const termios& settings);
    termios termios_now() const;  // after the end: as the program left them
    // True when the program and its session leader are reaped and nothing is left in the program's
    // process group; else what is left.
    ::testing::AssertionResult nothing_left() const;

    static constexpr int kDefaultTimeoutMs = 10'000;  // a hang guard, far past any wait of the program

private:
    // One round of reading: output, standard error and state reports, waiting up to timeout_ms.
    void pump(int timeout_ms);
    void feed(const char* bytes, std::size_t n);
    void on_report(int kind, int64_t value);
    void obey_resize();  // carries out the window operations in the output so far
    void finish();       // after the end: the rest of the output, and the session leader reaped

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int cols_, rows_;
    int master_ = -1, slave_ = -1;
    int errors_fd_ = -1, reports_fd_ = -1;
    pid_t leader_ = -1, program_ = -1;
    bool leader_reaped_ = false;
    std::optional<Ending> ending_;
    int stop_signal_ = 0;  // set while the program is stopped
    bool cursor_visible_ = true;
    int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
    termios before_{};
    termios after_{};  // read when the program has ended, before the terminal is closed
    std::string output_;
    std::string unfinished_;  // the start of a character that libvterm is not given yet
    std::vector<std::pair<std::size_t, Clock::time_point>> arrivals_;  // (first offset, time) per read
    std::string errors_;
    std::string replies_;  // what the terminal answers to the program's queries, to be sent back
    bool kitty_keyboard_;
    bool obeys_resize_;
    std::size_t resize_scan_ = 0;  // where the search for the next window operation goes on
    bool reading_ = true;
    bool synchronized_output_;
    Clock::time_point started_;
    std::string report_buf_;

    static int on_termprop(VTermProp prop, VTermValue* val, void* self);
};

// The differences between two terminal settings, field by field; empty when they are the same.
std::string termios_differences(const termios& want, const termios& got);

// The terminal modes that the bytes leave set: each mode the program sets must be reset after the
// last time it was set, and the last SGR sent must be the plain reset. Empty when all are restored.
std::vector<std::string> modes_left_set(std::string_view bytes);

// A program run without a terminal and without a display: its exit and what it wrote.
struct PlainRun {
    Ending ending;
    std::string out, err;
};
// Runs program with args; standard input from stdin_path, standard output to a pipe or, when
// stdout_path is given, to that file.
PlainRun run_plain(const std::string& program, const std::vector<std::string>& args,
                   const std::string& stdin_path = "/dev/null", const std::string& stdout_path = "");

}  // namespace e2e
