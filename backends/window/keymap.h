// SDL's key events as the bytes a terminal sends for the same keys, so that the window's keys go
// through the one key table and its decoder exactly as the terminal's do.
#pragma once

#include <SDL_keyboard.h>

#include <string>

namespace window {

struct TerminalKey {
    std::string bytes;           // what xterm sends for the key; empty for none
    bool replaces_text = false;  // the key's text event (SDL_TEXTINPUT) that follows means nothing
};

// The bytes for a key that SDL reports as pressed. Keys that type a character (letters, digits,
// Hebrew letters, punctuation) give nothing here: they come as text, in UTF-8, which the decoder
// takes as a terminal's UTF-8. Esc is sent in the keyboard protocol's unambiguous form, so that
// it needs no timeout; Ctrl+C (or Ctrl+Break) is Ctrl-Break's byte; Alt+letter is Esc and the
// letter of that key on a US keyboard, whatever the layout, as the PC gave its scan code.
TerminalKey terminal_key(const SDL_Keysym& key);

}  // namespace window
