// The smallest program that draws one frame the way lurmeta does: raw mode, one screen inside
// synchronized-output brackets, then a wait for a key. The start-up benchmark sets lurmeta's time
// to its first frame beside this one's, the idle benchmark its memory.
//
// Built with ONE_FRAME_AUDIO (one_frame_sdl, linked with SDL2), it then opens SDL's audio as the
// speaker does, plays silence for a moment and says "audio open" (or "no audio"): what SDL2 and
// its sound driver alone add to a program's memory.
#include <termios.h>
#include <unistd.h>

#include <string>

#ifdef ONE_FRAME_AUDIO
#include <SDL.h>

namespace {

void open_audio() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = [](void*, Uint8* stream, int len) { SDL_memset(stream, 0, static_cast<size_t>(len)); };
    SDL_AudioDeviceID device = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device != 0) {
        SDL_PauseAudioDevice(device, 0);
        SDL_Delay(100);
    }
    std::string said = device != 0 ? "audio open" : "no audio";
    if (write(STDOUT_FILENO, said.data(), said.size()) < 0) return;
}

}  // namespace
#endif

int main() {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return 2;
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    std::string frame = "\x1b[?2026h\x1b[0;37;40m\x1b[2J\x1b[H";
    for (int row = 1; row <= 25; ++row) frame += "\x1b[" + std::to_string(row) + "Hone frame";
    frame += "\x1b[?2026l";
    if (write(STDOUT_FILENO, frame.data(), frame.size()) < 0) return 1;
#ifdef ONE_FRAME_AUDIO
    open_audio();
#endif
    char key = 0;
    if (read(STDIN_FILENO, &key, 1) < 0) return 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
