// The PC speaker on the sound card: a square-wave tone that follows the console's tone changes.
#pragma once

#include <memory>

#include "console/tones.h"

namespace sdl_audio {

using console::ToneSink;

// The speaker. SDL2 is loaded and the sound device opened on the speaker's own thread, started
// at the first tone, so that the caller never waits on them and a run without tones never loads
// SDL2; when no device can be opened, the speaker stays silent for the rest of the run. Destroying it silences the tone and closes it.
// While the device opens and closes, standard error is sent to /dev/null so that the sound
// libraries print nothing on the screen: write messages there after destroying the speaker.
std::unique_ptr<ToneSink> open_speaker();

}  // namespace sdl_audio
