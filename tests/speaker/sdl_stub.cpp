// A library named as SDL2's that has only one of its functions: what a machine with an SDL2 too
// old (or a wrong file in its place) gives the program's loader.
extern "C" int SDL_Init(unsigned) { return -1; }
