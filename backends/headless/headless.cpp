// The headless backend: scripted keys through the key decoder, and a clock that only waits move.
#include "backends/headless/headless.h"

namespace headless {

using namespace console;

Headless::Headless(std::vector<std::string> steps)
    : steps_(steps.begin(), steps.end()), decoder_([this](Event e, Key k) {
          if (e == Event::kBreak) g_break = 1;
          if (e == Event::kKey && kb_) kb_->type(k);
      }) {}

void Headless::present(const Screen& screen, Keyboard&, bool, int bells) {
    shown_ = &screen;
    beeps += bells;
}

void Headless::wait_key(Keyboard& kb) {
    if (on_key_wait && shown_) on_key_wait(*shown_);
    if (steps_.empty()) throw ScriptEnd{};
    kb_ = &kb;
    for (char c : steps_.front()) decoder_.feed(static_cast<uint8_t>(c), clock_us_);
    steps_.pop_front();
    // A step stands alone in time: a lone Esc at its end is a key, as after a real pause.
    clock_us_ += KeyDecoder::kEscTimeoutUs;
    decoder_.tick(clock_us_);
}

void Headless::wait_until(int64_t deadline_us, Keyboard&) {
    if (deadline_us > clock_us_) clock_us_ = deadline_us;
}

}  // namespace headless
