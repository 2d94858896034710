// Turns the screen model into the bytes that bring a terminal from what it shows to the model:
// only changed cells, colour codes only where the attribute changes, one string per frame.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "console/screen.h"

namespace console {

// What a terminal can do beyond what every terminal does, from its terminfo entry.
struct TerminalCaps {
    bool repeat = false;             // REP (CSI n b) repeats the last character written ("rep")
    bool back_colour_erase = false;  // erased cells take the current background ("bce")
};

// Whether the terminal says that it shows 24-bit colour: COLORTERM is truecolor or 24bit.
bool truecolor_terminal();

// A byte buffer sized once for the most a frame can need, written without checks on the way: the
// renderer's output and its alternatives, built in place and never reallocated.
class Bytes {
public:
    Bytes() = default;
    explicit Bytes(std::size_t capacity);
    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_.get(), size_}; }

    void put(char c) { data_[size_++] = c; }
    void put(std::string_view s) {
        std::memcpy(data_.get() + size_, s.data(), s.size());
        size_ += s.size();
    }
    void fill(std::size_t n, char c) {
        std::memset(data_.get() + size_, c, n);
        size_ += n;
    }
    void put(const Bytes& other) { put(other.view()); }
    // For a loop that writes through a pointer of its own and then gives back where it ended.
    char* end() { return data_.get() + size_; }
    void set_end(char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    void shrink(std::size_t size) { size_ = size; }  // back to an earlier size
    void swap(Bytes& other) {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

// The set bits of a word. std::popcount is a call into the compiler's library where the processor
// is not known to count them itself; this is the same count inline, in a dozen instructions.
constexpr int bit_count(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555;
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>((x * 0x0101010101010101) >> 56);
}
static_assert(bit_count(0) == 0 && bit_count(~uint64_t{0}) == 64 && bit_count(0x8000000000000101) == 3);

// One bit for each cell of a row: cell c (0-based) is bit c % 64 of word c / 64.
struct RowBits {
    uint64_t word[2] = {};
    bool test(int c) const { return (word[c >> 6] >> (c & 63)) & 1; }
    bool any() const { return (word[0] | word[1]) != 0; }
    int count() const { return bit_count(word[0]) + bit_count(word[1]); }
    // The first set bit from c on (0 <= c < 128), or 128 when there is none.
    int next(int c) const {
        if (c < 64) {
            uint64_t low = word[0] >> c;
            if (low) return c + std::countr_zero(low);
            c = 64;
        }
        return 64 + std::countr_zero(word[1] >> (c - 64) << (c - 64));
    }
    // How many bits from c on are set, one after another.
    int ones_from(int c) const {
        if (c >= 64) return std::countr_one(word[1] >> (c - 64));
        int n = std::countr_one(word[0] >> c);
        return n < 64 - c ? n : n + std::countr_one(word[1]);
    }
};

class Renderer {
public:
    // truecolor: 24-bit colours from the VGA palette, else the 16 ANSI colours.
    explicit Renderer(bool truecolor, TerminalCaps caps = {});

    // The bytes of one frame; empty when the terminal already shows all of it. The cursor is shown
    // at the model's cursor when cursor_visible. The bytes are the renderer's own and are reused by
    // the next frame.
    std::string_view frame(const Screen& screen, bool cursor_visible, bool bell);

    // The next frame repaints everything and sets the pen and the cursor afresh (first frame,
    // after a resize, a size notice or a resume).
    void invalidate();

    // The terminal has said that it knows synchronized output (mode 2026): from now on a frame is
    // sent inside its brackets, so that a screen never shows half drawn, when it changes more than
    // one row or comes at a key read (at most one a key). An animation's frame within one row (a
    // flashing line, a bar growing) is sent bare: it cannot tear visibly, and such frames come
    // many a second, where the brackets would be a large part of the bytes.
    void set_synchronized_output(bool on) { synchronized_ = on; }

    // What the terminal's pen must be told to draw in attr, coming from pen (-1: unknown).
    std::string sgr(int pen, uint8_t attr) const;

    // A cell of the terminal: the code page byte of its glyph in the low byte (0x00 is taken as the
    // blank it shows) and the attribute in the high byte, so that a row compares as 80 numbers. A
    // model cell of text mode 1 is two of them.
    using TermCell = uint16_t;
    static constexpr int kCols = 80;
    // The cells of a frame, and eight to spare after them: a row is compared with itself a cell on.
    using Frame = std::array<TermCell, kRows * kCols + 8>;

private:
    // Where the terminal's cursor and pen stand while a frame is built (col, row 0: not known).
    struct Pen {
        int attr = -1;
        int col = 0;
        int row = 0;
    };
    using Row = const TermCell*;  // the 80 cells of one row

    // The frame's parts: each changed row, then the cursor.
    void encode_row(int row, Pen& p, Bytes& out);
    // A row's cells to write are given as bits (see RowBits): those that differ from what the
    // terminal shows, or from what an erase leaves. An alternative being weighed stops once its
    // string comes to limit bytes: it cannot win.
    void write_row(int row, const RowBits& todo, Pen& p, Bytes& out, std::size_t limit = std::string::npos);
    void place_cursor(const Screen& screen, bool cursor_visible, Pen& p, Bytes& out);

    // The cells of todo from col up to (not including) end, each written where the cursor
    // stands, in the pen it needs.
    void write_changes(int row, const RowBits& todo, int col, int end, Pen& p, Bytes& out,
                       std::size_t limit = std::string::npos) const;
    void set_pen(TermCell cell, Pen& p, Bytes& out) const;
    int change_pen(TermCell cell, int pen, Bytes& out) const;  // returns the pen it leaves

    // The byte-saving tricks, each used where it is shorter.
    void move(int col, int row, Pen& p, Bytes& out) const;
    // Any move but one forward in the row, from where the cursor stands (from_col, from_row).
    void move_elsewhere(int col, int row, int from_col, int from_row, Bytes& out) const;
    bool erase_tail(int row, const RowBits& todo, Pen& p, Bytes& out, std::size_t limit);
    Pen erase(int col, int row, TermCell blank, std::string_view how, const Pen& p, Bytes& bytes) const;
    void written_or_erased(int row, const RowBits& todo, int col, Pen& p, Bytes& out, std::size_t limit,
                           const Bytes& erased, const Pen& after_erase) const;
    bool erase_row(int row, const RowBits& todo, Pen& p, Bytes& out);

    void note_same(Row want);
    void note_blanks(Row want, RowBits blank_cells);
    void blank_row(int row, const RowBits& todo, Pen& p, Bytes& out);

    // The frame being made and the one the terminal shows take turns in two buffers.
    Row wanted(int row) const { return &frames_[want_][(row - 1) * kCols]; }
    Row shown(int row) const { return &frames_[1 - want_][(row - 1) * kCols]; }

    bool truecolor_;
    TerminalCaps caps_;
    bool synchronized_ = false;
    std::array<std::string, 16> fg_params_, bg_params_;  // the SGR parameters of each colour
    bool valid_ = false;  // shown_ is what the terminal shows
    std::array<Frame, 2> frames_{};
    int want_ = 0;
    // Of the row being encoded: which cells equal the next one (so that how many cells after a
    // cell equal it is a count of bits, for REP), the column where its last run of equal cells
    // begins, and what erasing it would leave.
    struct EraseCounts {
        std::array<int, 8> blanks{}, runs{};  // per background: its blanks, the runs of other cells
        std::array<RowBits, 8> left;  // and those other cells (where the background has blanks)
    };
    // The cells where two rows differ; the blanks of a row; the cells that equal cell.
    static RowBits differ(Row a, Row b);
    static RowBits blanks(Row a);
    static RowBits same_cells(Row a, TermCell cell);
    std::array<RowBits, kRows> todo_{};  // each row's cells that differ from what the terminal shows
    RowBits same_;
    int last_run_ = 1;
    EraseCounts runs_;
    Pen pen_;
    int cursor_visible_ = -1;  // -1 unknown, 0 hidden, 1 shown
    Bytes out_;                // the frame, reused
    // Alternatives being weighed, reused: a row's erased tail, a row erased in two backgrounds.
    Bytes scratch_[3];
};

}  // namespace console
