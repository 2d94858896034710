// The window's keys: SDL's key and text events, through the terminal's bytes and the one key
// decoder, to the keyboard device's codes, with no Esc timeout waited for.
#include <gtest/gtest.h>

#include "backends/window/keymap.h"
#include "console/keys.h"

namespace {

using console::Event;
using console::Key;

// An SDL event as the window takes it: a key pressed (a text of "" for none follows) or text.
struct Input {
    // An entry with both sym and scancode left at UNKNOWN stands for text alone, with no key press
    // before it. Either one is enough to make it a key press, so {SDLK_HOME} needs no scancode.
    SDL_Keycode sym = SDLK_UNKNOWN;
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    uint16_t mod = KMOD_NONE;
    // The default is an empty string and not a null pointer, because keys_of builds a std::string
    // from it unconditionally.
    const char* text = "";  // the text event SDL sends after the key, if any
};

// What the inputs give, as "ch/scan" for keys and "break", without any pause after them.
std::string keys_of(const std::vector<Input>& inputs) {
    std::string out;
    // The callback appends to out by reference, so out is declared before the decoder and outlives
    // it. For a break the Key is ignored; otherwise its two codes are written in decimal, with one
    // space between events.
    console::KeyDecoder d([&](Event e, Key k) {
        if (!out.empty()) out += ' ';
        out += e == Event::kBreak ? "break" : std::to_string(k.ch) + "/" + std::to_string(k.scan);
    });
    // Every byte carries the time 0 and the clock never moves on, so a key that came out only
    // after a timeout would be absent from the result.
    auto feed = [&](const std::string& bytes) {
        for (char c : bytes) d.feed(static_cast<uint8_t>(c), 0);
    };
    for (const Input& in : inputs) {
        std::string text = in.text;
        if (in.sym != SDLK_UNKNOWN || in.scancode != SDL_SCANCODE_UNKNOWN) {
            SDL_Keysym key{};
            key.sym = in.sym;
            key.scancode = in.scancode;
            key.mod = in.mod;
            // The key's own bytes go in before its text, the order in which SDL sends the two
            // events. Where replaces_text is set the text is dropped: Alt+a must give "0/30"
            // alone, without a "97/0" from its "a".
            window::TerminalKey k = window::terminal_key(key);
            feed(k.bytes);
            if (k.replaces_text) text.clear();
        }
        feed(text);
    }
    return out;
}

TEST(WindowKeys, SdlEventsGiveTheTerminalsDeviceCodes) {
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        std::string want;
    };
    // In the expected strings, characters that come as text have scan 0, and the cursor and
    // function keys have ch 0. Hebrew letters appear as their code page 862 bytes: shin, U+05E9,
    // is 25 places after alef, U+05D0, which is 128, so it is 153.
    const Case cases[] = {
        {"a letter comes as text", {{SDLK_a, SDL_SCANCODE_A, KMOD_NONE, "a"}}, "97/0"},
        {"a capital and a digit",
         {{SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, "A"}, {SDLK_3, SDL_SCANCODE_3, 0, "3"}},
         "65/0 51/0"},
        {"Hebrew shin and alef from a Hebrew layout",
         {{0x5E9, SDL_SCANCODE_A, KMOD_NONE, "\xD7\xA9"}, {0x5D0, SDL_SCANCODE_T, KMOD_NONE, "\xD7\x90"}},
         "153/0 128/0"},
        {"text from an input method, two letters at once", {{.text = "\xD7\x90\xD7\xAA"}}, "128/0 154/0"},
        {"a character outside the code page is nothing", {{.text = "\xE2\x82\xAC"}}, ""},
        {"Enter, both of them",
         {{SDLK_RETURN, SDL_SCANCODE_RETURN}, {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER}},
         "13/28 13/28"},
        {"Esc at once, no timeout", {{SDLK_ESCAPE, SDL_SCANCODE_ESCAPE}}, "27/1"},
        {"Backspace and Tab", {{SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE}, {SDLK_TAB, SDL_SCANCODE_TAB}}, "8/14 9/15"},
        {"Up, Down, Left, Right",
         {{SDLK_UP, SDL_SCANCODE_UP},
          {SDLK_DOWN, SDL_SCANCODE_DOWN},
          {SDLK_LEFT, SDL_SCANCODE_LEFT},
          {SDLK_RIGHT, SDL_SCANCODE_RIGHT}},
         "0/72 0/80 0/75 0/77"},
        {"Home End PgUp PgDn Ins Del",
         {{SDLK_HOME}, {SDLK_END}, {SDLK_PAGEUP}, {SDLK_PAGEDOWN}, {SDLK_INSERT}, {SDLK_DELETE}},
         "0/71 0/79 0/73 0/81 0/82 0/83"},
        {"F1, F4, F5, F10, F11, F12",
         {{SDLK_F1}, {SDLK_F4}, {SDLK_F5}, {SDLK_F10}, {SDLK_F11}, {SDLK_F12}},
         "0/59 0/62 0/63 0/68 0/133 0/134"},
        {"the keypad without Num Lock is the cursor keys",
         {{SDLK_KP_8, SDL_SCANCODE_KP_8}, {SDLK_KP_3, SDL_SCANCODE_KP_3}},
         "0/72 0/81"},
        {"the keypad with Num Lock types digits", {{SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM, "8"}}, "56/0"},
        {"Ctrl+C is Ctrl-Break", {{SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL}}, "break"},
        {"Ctrl with the C key of a Hebrew layout (bet)", {{0x5D1, SDL_SCANCODE_C, KMOD_RCTRL}}, "break"},
        {"Ctrl+C on a layout with C elsewhere is by the letter", {{SDLK_c, SDL_SCANCODE_I, KMOD_LCTRL}}, "break"},
        {"Ctrl with the key where C is, giving j there, is nothing", {{SDLK_j, SDL_SCANCODE_C, KMOD_LCTRL}}, ""},
        {"Ctrl+Break", {{SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL}}, "break"},
        {"Alt+a gives its scan code, and its text is no key", {{SDLK_a, SDL_SCANCODE_A, KMOD_LALT, "a"}}, "0/30"},
        {"Alt with the Z key of a Hebrew layout", {{0x5D6, SDL_SCANCODE_Z, KMOD_LALT, "\xD7\x96"}}, "0/44"},
        {"AltGr types its character", {{0x5B0, SDL_SCANCODE_A, KMOD_RALT | KMOD_MODE, "\xD7\x90"}}, "128/0"},
        {"a key of no use is nothing",
         {{SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK}, {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT}},
         ""},
    };
    // Each call to keys_of builds a new decoder, so no case depends on the keys of the one before.
    for (const Case& c : cases) EXPECT_EQ(keys_of(c.inputs), c.want) << c.name;
}

}  // namespace
