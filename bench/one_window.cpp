// The smallest SDL2 program that shows one frame in a window the size of lurmeta's (640 x 400 times
// the largest whole factor that fits nine tenths of the screen): SDL's video, a resizable window,
// the image drawn and shown, written where LURMETA_WINDOW_DUMP names as lurmeta
// writes its frames there, then a wait until the window is closed. By default it draws as lurmeta
// does, on the window's surface (X11's shared memory); with --renderer as most SDL2 programs
// draw, through a renderer (OpenGL) and a texture. The window benchmark sets lurmeta's time to
// its first frame beside both.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 400;

bool draw_on_surface(SDL_Window* window) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return false;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    return SDL_UpdateWindowSurface(window) == 0;
}

bool draw_with_renderer(SDL_Window* window) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                 : nullptr;
    if (!texture) return false;
    std::vector<uint32_t> pixels(kWidth * kHeight, 0xFF000000u);
    SDL_UpdateTexture(texture, nullptr, pixels.data(), kWidth * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool renderer = argc > 1 && std::strcmp(argv[1], "--renderer") == 0;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 2;
    SDL_Rect usable{};
    int scale = 1;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
        scale = std::max(1, std::min(usable.w * 9 / 10 / kWidth, usable.h * 9 / 10 / kHeight));
    SDL_Window* window = SDL_CreateWindow("one_window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * scale,
                                          kHeight * scale, SDL_WINDOW_RESIZABLE);
    if (!window || !(renderer ? draw_with_renderer(window) : draw_on_surface(window))) return 2;
    if (const char* path = std::getenv("LURMETA_WINDOW_DUMP")) {
        const std::string part = std::string(path) + ".part";
        if (FILE* f = std::fopen(part.c_str(), "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
            std::vector<unsigned char> rgb(kWidth * kHeight * 3, 0);
            std::fwrite(rgb.data(), 1, rgb.size(), f);
            if (std::fclose(f) == 0) std::rename(part.c_str(), path);
        }
    }
    for (SDL_Event e; SDL_WaitEvent(&e);)
        if (e.type == SDL_QUIT) break;
    SDL_Quit();
    return 0;
}
