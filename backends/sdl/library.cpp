// The loading of SDL2: dlopen() once, then every function of the list looked up by its name.
#include "backends/sdl/library.h"

#include <dlfcn.h>

#include <string>

namespace sdl {
namespace {

struct Loaded {
    Library functions;
    bool ok = false;
    std::string error;
};

// A library older than the headers the program was built with lacks some function.
std::string missing(const char* name) {
    return std::string(kLibraryName) + " has no " + name + ": SDL " + std::to_string(SDL_MAJOR_VERSION) + "." +
           std::to_string(SDL_MINOR_VERSION) + " or later is needed";
}

Loaded load() {
    Loaded out;
    // RTLD_LOCAL: SDL's names stay out of the program's own lookups. The handle is never closed,
    // since SDL's threads may outlive any point where closing would be safe.
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        out.error = why ? why : std::string(kLibraryName) + ": cannot be loaded";
        return out;
    }
#define LURMETA_SDL_RESOLVE(name)                                                   \
    out.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    if (out.functions.name == nullptr) {                                            \
        out.error = missing(#name);                                                 \
        return out;                                                                 \
    }
    LURMETA_SDL_FUNCTIONS(LURMETA_SDL_RESOLVE)
#undef LURMETA_SDL_RESOLVE
    out.ok = true;
    return out;
}

const Loaded& loaded() {
    static const Loaded* const once = new Loaded(load());  // never freed: SDL may be in use to the end
    return *once;
}

}  // namespace

const Library* library() {
    const Loaded& l = loaded();
    return l.ok ? &l.functions : nullptr;
}

std::string load_error() { return loaded().error; }

}  // namespace sdl
