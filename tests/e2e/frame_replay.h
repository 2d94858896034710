// Plays what a program wrote to its terminal again, one frame at a time, on a libvterm screen of
// its own: every screen the program showed can be looked at afterwards, however fast they went by.
#pragma once

#include <vterm.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace e2e {

class FrameReplay {
public:
    explicit FrameReplay(int cols = 80, int rows = 25);
    ~FrameReplay();
    FrameReplay(const FrameReplay&) = delete;
    FrameReplay& operator=(const FrameReplay&) = delete;

    // Feeds output on from where the last call stopped, up to the end of the next frame (a
    // synchronized-output bracket closed). False when output holds no further whole frame.
    bool next_frame(std::string_view output);

    // What the screen shows after the last frame fed; as PtyTerminal::text.
    std::string text(int row, int col = 1, int len = 0, int step = 1) const;
    bool cursor_visible() const { return cursor_visible_; }
    int frames() const { return frames_; }  // fed so far, for failure messages

private:
    static int on_termprop(VTermProp prop, VTermValue* val, void* self);

    VTerm* vt_;
    VTermScreen* screen_;
    int cols_;
    std::size_t fed_ = 0;  // bytes of output fed so far
    int frames_ = 0;
    bool cursor_visible_ = true;
};

}  // namespace e2e
