// The frame replay: a second libvterm screen fed from a recorded output, stopping at each frame's end.
#include "tests/e2e/frame_replay.h"

#include <algorithm>

#include "console/codepage.h"

namespace e2e {

namespace {
// A frame inside synchronized-output brackets ends at the closing one; a frame sent bare (the
// renderer sends a small animation frame so) ends where the next bracketed one begins.
constexpr std::string_view kFrameStart = "\x1b[?2026h", kFrameEnd = "\x1b[?2026l";
}  // namespace

FrameReplay::FrameReplay(int cols, int rows) : vt_(vterm_new(rows, cols)), cols_(cols) {
    vterm_set_utf8(vt_, 1);
    // The answers to the program's queries went back long ago: here they go nowhere.
    vterm_output_set_callback(
        vt_, [](const char*, size_t, void*) {}, nullptr);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks kCallbacks = [] {
        VTermScreenCallbacks c{};
        c.settermprop = &FrameReplay::on_termprop;
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_reset(screen_, 1);  // before the first write, or libvterm 0.1.4 crashes
}

FrameReplay::~FrameReplay() { vterm_free(vt_); }

int FrameReplay::on_termprop(VTermProp prop, VTermValue* val, void* self) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<FrameReplay*>(self)->cursor_visible_ = val->boolean;
    return 1;
}

bool FrameReplay::next_frame(std::string_view output) {
    std::size_t end = output.find(kFrameEnd, fed_);
    std::size_t start = output.find(kFrameStart, fed_);
    if (start != std::string_view::npos && start > fed_ && start < end)
        end = start;  // what came before a bracketed frame
    else if (end != std::string_view::npos)
        end += kFrameEnd.size();
    else
        return false;
    vterm_input_write(vt_, output.data() + fed_, end - fed_);
    fed_ = end;
    ++frames_;
    return true;
}

std::string FrameReplay::text(int row, int col, int len, int step) const {
    std::string out;
    int end = len > 0 ? std::min(cols_ + 1, col + len * step) : cols_ + 1;
    for (int c = col; c < end; c += step) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, c - 1}, &cell);
        console::append_utf8(out, cell.chars[0] ? cell.chars[0] : U' ');
    }
    return out;
}

}  // namespace e2e
