// The empty program of the page's baseline: it draws one blank frame, so that its time to the
// first frame counts what the page's does, less the drill.
#include <emscripten.h>

// clang-format off
EM_JS(void, first_frame, (), {
    const canvas = Module.canvas;
    canvas.getContext('2d', { alpha: false }).fillRect(0, 0, canvas.width, canvas.height);
    // clang-format on
    Module.firstFrameMs = performance.now();
});

int main() { first_frame(); }
