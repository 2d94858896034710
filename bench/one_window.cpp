// The smallest SDL2 program that shows one frame in a window as lurmeta does: SDL's video, a
// resizable 640 x 400 window, a renderer, one texture of the image drawn and presented, then the
// image written where LURMETA_WINDOW_DUMP names, as lurmeta writes its frames there, and a wait
// until the window is closed. The window benchmark sets lurmeta's time to its first frame beside
// this one's.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main() {
    constexpr int kWidth = 640, kHeight = 400;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 2;
    SDL_Window* window = SDL_CreateWindow("one_window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                                          kHeight, SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                                        kWidth, kHeight)
                                    : nullptr;
    if (!texture) return 2;
    std::vector<uint32_t> pixels(kWidth * kHeight, 0xFF000000u);
    SDL_UpdateTexture(texture, nullptr, pixels.data(), kWidth * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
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
