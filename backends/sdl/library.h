// SDL2, loaded while the program runs rather than when it starts: the program starts without it,
// and a machine without SDL2 (or with a broken one) runs the program silently instead of not at all.
#pragma once

#include <SDL.h>

#include <string>

namespace sdl {

// Every SDL function the program calls, once. Each is taken from SDL's own header with its own
// type, so nothing is declared here by hand; a function added to the list is one line.
// clang-format off
#define LURMETA_SDL_FUNCTIONS(X)                                                                   \
    /* the library */                                                                              \
    X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_Quit) X(SDL_GetError) X(SDL_SetHint)          \
    X(SDL_TLSCleanup)                                                                             \
    /* audio */                                                                                    \
    X(SDL_OpenAudioDevice) X(SDL_CloseAudioDevice)                                                \
    X(SDL_PauseAudioDevice) X(SDL_LockAudioDevice) X(SDL_UnlockAudioDevice)                       \
    /* the window and what is drawn in it: the window's own surface, only changed rectangles */    \
    X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_SetWindowFullscreen) X(SDL_GetWindowFlags)     \
    X(SDL_GetCurrentVideoDriver) X(SDL_GetDisplayUsableBounds)        \
    X(SDL_ShowCursor) X(SDL_FlashWindow) X(SDL_GetWindowSurface) X(SDL_UpdateWindowSurface)       \
    X(SDL_UpdateWindowSurfaceRects) X(SDL_FillRect) X(SDL_MapRGB)                                 \
    /* events and text input */                                                                    \
    X(SDL_WaitEventTimeout) X(SDL_PollEvent) X(SDL_PushEvent) X(SDL_RegisterEvents)               \
    X(SDL_StartTextInput)
// clang-format on

// The functions, called as sdl->SDL_OpenAudioDevice(...) on what library() returns.
struct Library {
#define LURMETA_SDL_MEMBER(name) decltype(&::name) name = nullptr;
    LURMETA_SDL_FUNCTIONS(LURMETA_SDL_MEMBER)
#undef LURMETA_SDL_MEMBER
};

// The name the library is loaded by: the one its runtime package installs.
inline constexpr char kLibraryName[] = "libSDL2-2.0.so.0";

// Loads SDL2 on the first call (from any thread; later calls wait for the first) and gives its
// functions, or nullptr when it cannot be loaded or lacks one of them. It stays loaded to the end.
// The loading takes a few milliseconds: call it where a wait does not matter.
const Library* library();

// Why library() gives nullptr, in a sentence ("libSDL2-2.0.so.0: cannot open shared object
// file: ..."); empty when SDL2 is there. Loads it, as library() does, when nothing has yet.
std::string load_error();

}  // namespace sdl
