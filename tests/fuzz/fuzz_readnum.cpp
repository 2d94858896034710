// Fuzz target for number entry: arbitrary keys typed at READNUM on the headless console, every
// number read compared with what a plain model of line entry makes of the same keys.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "backends/headless/headless.h"
#include "console/keys.h"
#include "tests/fuzz/harness.h"

namespace {

using console::Event;
using console::Key;
using fuzz::require;

// The entry line takes no more characters than this; the keys after it are not taken.
constexpr std::size_t kEntryChars = 127;

// One READNUM as the model expects it: a value, or no number (0 and code 106). A run of digits
// too long for a 64-bit value is "huge": the value read must then lie far outside any 32-bit range.
struct Number {
    bool failed = false;
    bool huge = false;
    bool negative = false;
    long long value = 0;
};

Number parse(std::string_view run) {
    Number n;
    if (!run.empty() && (run[0] == '+' || run[0] == '-')) {
        n.negative = run[0] == '-';
        run.remove_prefix(1);
    }
    n.failed = run.empty() || run.find_first_not_of("0123456789") != std::string_view::npos;
    if (n.failed) return n;
    run.remove_prefix(std::min(run.find_first_not_of('0'), run.size()));
    n.huge = run.size() > 18;
    for (char c : run)
        if (!n.huge) n.value = n.value * 10 + (c - '0');
    if (n.negative) n.value = -n.value;
    return n;
}

// The numbers of one entered line: its runs of characters above 32 in order, up to and including
// the first run that is not a number (the rest of that line is dropped).
void numbers_of_line(std::string_view line, std::vector<Number>& out) {
    std::size_t pos = 0;
    for (;;) {
        while (pos < line.size() && static_cast<uint8_t>(line[pos]) <= 32) ++pos;
        if (pos == line.size()) return;
        std::size_t start = pos;
        while (pos < line.size() && static_cast<uint8_t>(line[pos]) > 32) ++pos;
        out.push_back(parse(line.substr(start, pos - start)));
        if (out.back().failed) return;
    }
}

struct Expected {
    std::vector<Number> numbers;
    bool breaks = false;  // Ctrl-Break ends the run
    int dropped = 0;      // keys past the keyboard's 15, each a beep
};

// The model: the keys of each step (decoded as the headless console decodes them: the step's bytes
// at once, then a pause; a step comes when no key waits, so its keys past the keyboard's 15 are
// dropped), edited into lines as the user sees them, each line read at Enter.
Expected model(const std::vector<std::string>& steps) {
    Expected want;
    bool brk = false;
    std::vector<Key> keys;
    console::KeyDecoder decoder([&](Event e, Key k) {
        if (e == Event::kBreak) brk = true;
        if (e != Event::kKey) return;
        if (keys.size() < console::Keyboard::kTypeAhead)
            keys.push_back(k);
        else
            ++want.dropped;
    });
    int64_t now_us = 0;
    std::string line;
    for (const std::string& step : steps) {
        keys.clear();
        for (char c : step) decoder.feed(static_cast<uint8_t>(c), now_us);
        now_us += console::KeyDecoder::kEscTimeoutUs;
        decoder.tick(now_us);
        if (brk) {  // the keys of this step are dropped with it
            want.breaks = true;
            return want;
        }
        for (Key k : keys) {
            if (k.ch == 13) {
                numbers_of_line(line, want.numbers);
                line.clear();
            } else if (k.ch == 8) {
                if (!line.empty()) line.pop_back();
            } else if (k.ch == 27) {
                line.clear();
            } else if (k.ch >= 32 && line.size() < kEntryChars) {
                line += static_cast<char>(k.ch);
            }
        }
    }
    return want;
}

void check_cursor() {
    const console::Screen& s = console::screen();
    require(s.col() >= 1 && s.col() <= s.cols() && s.row() >= 1 && s.row() <= console::kRows,
            "the cursor stays on the screen");
}

}  // namespace

// The input: a byte choosing text mode 1 or 2, the column and the row where entry starts, then the
// keys, one step of the script between two 0xFF bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int mode = data[0] & 1 ? 1 : 2;
    std::vector<std::string> steps = fuzz::steps(fuzz::as_text(data + 3, size - 3));
    Expected want = model(steps);

    headless::Headless backend(steps);
    console::START(backend);
    console::TEXTMODE(mode);
    console::GOTOXY(data[1] % console::screen().cols() + 1, data[2] % console::kRows + 1);

    std::size_t read = 0;
    bool broke = false;
    try {
        for (;;) {
            console::INOUTRES = 0;
            long long value = console::READNUM();
            check_cursor();
            require(read < want.numbers.size(), "READNUM returns only for a run that was typed");
            const Number& n = want.numbers[read++];
            if (n.failed) {
                require(value == 0 && console::INOUTRES == 106, "a run that is not a number gives 0 and code 106");
                continue;
            }
            require(console::INOUTRES == 0, "a number leaves INOUTRES alone");
            if (n.huge)
                require(n.negative ? value < -(1LL << 40) : value > (1LL << 40),
                        "a number too long for 64 bits stays far out of range, with its sign");
            else
                require(value == n.value, "the number is the one typed");
        }
    } catch (const headless::ScriptEnd&) {
    } catch (const console::ExitRequest& e) {
        require(e.code == 255, "Ctrl-Break ends the program with code 255");
        broke = true;
    }
    check_cursor();
    require(broke == want.breaks, "the program ends by Ctrl-Break exactly when it was typed");
    require(read == want.numbers.size(), "every run typed on an entered line is read");
    require(broke || backend.beeps == want.dropped, "each key the full keyboard drops beeps");
    return 0;
}
