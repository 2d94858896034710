// SDL keys to terminal bytes: one small table of named keys, and the rules for Ctrl and Alt.
#include "backends/window/keymap.h"

#include <span>
#include <string_view>

namespace window {
namespace {

struct Named {
    SDL_Keycode sym;
    std::string_view bytes;
};

// The keys that type no character, as xterm sends them.
constexpr Named kNamed[] = {
    {SDLK_RETURN, "\r"},        {SDLK_KP_ENTER, "\r"},    {SDLK_ESCAPE, "\x1b[27u"}, {SDLK_BACKSPACE, "\x7f"},
    {SDLK_TAB, "\t"},           {SDLK_UP, "\x1b[A"},      {SDLK_DOWN, "\x1b[B"},     {SDLK_RIGHT, "\x1b[C"},
    {SDLK_LEFT, "\x1b[D"},      {SDLK_HOME, "\x1b[H"},    {SDLK_END, "\x1b[F"},      {SDLK_PAGEUP, "\x1b[5~"},
    {SDLK_PAGEDOWN, "\x1b[6~"}, {SDLK_INSERT, "\x1b[2~"}, {SDLK_DELETE, "\x1b[3~"},  {SDLK_F1, "\x1bOP"},
    {SDLK_F2, "\x1bOQ"},        {SDLK_F3, "\x1bOR"},      {SDLK_F4, "\x1bOS"},       {SDLK_F5, "\x1b[15~"},
    {SDLK_F6, "\x1b[17~"},      {SDLK_F7, "\x1b[18~"},    {SDLK_F8, "\x1b[19~"},     {SDLK_F9, "\x1b[20~"},
    {SDLK_F10, "\x1b[21~"},     {SDLK_F11, "\x1b[23~"},   {SDLK_F12, "\x1b[24~"},
};

// The keypad with Num Lock off: its cursor and editing keys.
constexpr Named kKeypad[] = {
    {SDLK_KP_8, "\x1b[A"},  {SDLK_KP_2, "\x1b[B"},       {SDLK_KP_6, "\x1b[C"},  {SDLK_KP_4, "\x1b[D"},
    {SDLK_KP_7, "\x1b[H"},  {SDLK_KP_1, "\x1b[F"},       {SDLK_KP_9, "\x1b[5~"}, {SDLK_KP_3, "\x1b[6~"},
    {SDLK_KP_0, "\x1b[2~"}, {SDLK_KP_PERIOD, "\x1b[3~"},
};

std::string_view find(std::span<const Named> table, SDL_Keycode sym) {
    for (const Named& n : table)
        if (n.sym == sym) return n.bytes;
    return {};
}

// The letter a key shows on a US keyboard, or 0: SDL's scan codes name the key's place, not
// what the layout puts there.
char us_letter(SDL_Scancode sc) {
    return sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z ? static_cast<char>('a' + (sc - SDL_SCANCODE_A)) : 0;
}

bool latin_letter(SDL_Keycode sym) { return sym >= SDLK_a && sym <= SDLK_z; }

}  // namespace

TerminalKey terminal_key(const SDL_Keysym& key) {
    const bool ctrl = key.mod & KMOD_CTRL;
    const bool alt = (key.mod & KMOD_LALT) && !ctrl && !(key.mod & KMOD_MODE);  // AltGr types characters
    // Ctrl+C by its letter, or on a layout without Latin letters by the key where C is.
    if (ctrl && (key.sym == SDLK_c || (!latin_letter(key.sym) && key.scancode == SDL_SCANCODE_C)))
        return {"\x03", true};
    if (ctrl && key.sym == SDLK_PAUSE) return {"\x03", true};  // Ctrl+Break on a PC keyboard
    if (alt)
        if (char letter = us_letter(key.scancode)) return {std::string("\x1b") + letter, true};
    if (auto bytes = find(kNamed, key.sym); !bytes.empty()) return {std::string(bytes), false};
    if (!(key.mod & KMOD_NUM))
        if (auto bytes = find(kKeypad, key.sym); !bytes.empty()) return {std::string(bytes), false};
    return {};
}

}  // namespace window
