// The speaker: silent until the sound device is brought in.
#include "console/speaker.h"

namespace console {
namespace {
class SilentSpeaker final : public ToneSink {
public:
    void tone(int64_t, int) override {}
};
}  // namespace

std::unique_ptr<ToneSink> open_speaker() { return std::make_unique<SilentSpeaker>(); }

}  // namespace console
