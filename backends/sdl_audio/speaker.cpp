// The PC speaker on the sound card: tone changes stamped on the monotonic clock, played as a
// square wave through SDL's audio a fixed latency later, so that each tone lasts what was asked.
#include "backends/sdl_audio/speaker.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "backends/sdl/library.h"
#include "console/clock.h"
#include "console/tone_placer.h"

namespace sdl_audio {

using namespace console;
namespace {

constexpr int kRateHz = 44100;
constexpr int kBufferSamples = 512;  // about 12 ms of sound a callback

// A tone change is heard this long after its time. It covers the device's own buffering and a
// change that reaches the speaker a little after the time it is stamped with.
constexpr int64_t kLatencyUs = 40'000;
// A device this far behind the clock (the program was stopped with Ctrl-Z, the device stalled or
// was slow to open) skips what it missed instead of playing it late.
constexpr int64_t kMaxLagUs = 500'000;
// A device paused this long is closed, and opened again for the next tone: SDL's audio thread
// goes on waking for a paused device, which would cost the waiting program its idle.
constexpr auto kSleepAfter = std::chrono::seconds(1);
// At the end the sound placed on the device plays out, for at most this long.
constexpr auto kDrainTime = std::chrono::seconds(2);
// At the end a device still opening gets this long to finish, and one closing this long beyond
// the drain; a device that takes longer (a sound server that never answers, a disk driver's file
// that is a FIFO nobody reads) is left behind, and the program's exit ends it.
constexpr auto kOpenGrace = std::chrono::milliseconds(300);
constexpr auto kCloseGrace = std::chrono::milliseconds(300);

// Sends standard error to /dev/null while any of them lives, for the chatter of the sound
// libraries (ALSA prints its failures there, and SDL's disk driver a warning) that would land on
// the screen. The program's own descriptor comes back when the last one ends, or when the speaker
// is left behind at the end in the middle of an open (release()), so that later messages are
// not lost.
class StderrMuted {
public:
    StderrMuted() {
        std::lock_guard lock(mutex_);
        if (released_ || mutes_++ > 0) return;
        std::fflush(stderr);
        saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (saved_ < 0) return;  // no standard error to protect
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0 || dup2(null, STDERR_FILENO) < 0) {
            close(saved_);
            saved_ = -1;
        }
        if (null >= 0) close(null);
    }
    ~StderrMuted() {
        std::lock_guard lock(mutex_);
        if (!released_ && --mutes_ == 0) restore();
    }
    StderrMuted(const StderrMuted&) = delete;
    StderrMuted& operator=(const StderrMuted&) = delete;

    // Standard error back for good, whoever still mutes it.
    static void release() {
        std::lock_guard lock(mutex_);
        if (!released_ && mutes_ > 0) restore();
        released_ = true;
    }

private:
    static void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }

    static inline std::mutex mutex_;
    static inline int mutes_ = 0;
    static inline int saved_ = -1;
    static inline bool released_ = false;
};

// Blocks every signal in the calling thread while it lives, so that threads started meanwhile
// (the speaker's, and SDL's audio thread after it) leave signals to the program's main thread.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t saved_;
};

// The device and its timeline, driven by a thread of its own: it loads SDL2, opens the device,
// pauses and resumes it and closes it, so that the program never waits on any of that; SDL's
// audio callback renders the timeline.
//
// Timing: tone changes come in on the monotonic clock and are placed on the device's sample
// clock by the console's TonePlacer, kLatencyUs behind, when the callback next renders. A
// device must be paced by a sound clock (as every sound card is; SDL's disk driver is when its
// delay is set to a buffer's length or more, as the tests set it): one slower than the clock only
// falls behind, and the end waits for it to play out.
//
// The states: the thread starts at the first tone and opens the device (kOpening), which SDL
// opens paused (kPaused); a tone resumes it (kPlaying); when a run ends in silence and nothing
// more is waiting it is paused again, and the next run is placed afresh; after a second of
// silence it is closed (kAsleep), and opened again when a tone comes. At the end it plays out
// what was placed and is closed (kClosed, as it is when it cannot be opened at all).
class Player {
public:
    Player() = default;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void tone(int64_t at_us, int hz) {
        try {
            std::lock_guard lock(mutex_);
            if (state_ == State::kUnstarted && (hz <= 0 || !start())) return;
            if (state_ == State::kClosed) return;
            hz = std::max(hz, 0);
            if (hz == 0 && state_ != State::kPlaying && incoming_.empty()) return;  // silence over silence
            incoming_.push_back({at_us, hz});
            if (state_ == State::kPaused || state_ == State::kAsleep) changed_.notify_all();
        } catch (...) {
            // A lock or an allocation failed: this tone change is lost, the program goes on.
        }
    }

    // Silences the tone, lets the sound already placed play out, closes the device. Gives a
    // device that does not finish opening or closing a bounded time; false when it is left
    // behind with the thread still running: then this player must never be destroyed.
    bool stop() {
        if (!thread_.joinable()) return true;  // no tone was ever asked for
        tone(monotonic_us(), 0);
        std::unique_lock lock(mutex_);
        quitting_ = true;
        changed_.notify_all();
        bool done = changed_.wait_for(lock, kOpenGrace, [this] { return finished_ || state_ != State::kOpening; }) &&
                    changed_.wait_for(lock, kDrainTime + kCloseGrace, [this] { return finished_; });
        lock.unlock();
        if (done) {
            thread_.join();
        } else {
            thread_.detach();
            StderrMuted::release();
        }
        return done;
    }

private:
    enum class State { kUnstarted, kOpening, kPaused, kPlaying, kAsleep, kClosed };
    using Lock = std::unique_lock<std::mutex>;

    // Starts the thread, at the first tone: a run without tones never loads SDL2, and the
    // start-up never waits on it. Called with mutex_ held; false, and silent from now on, when no
    // thread can be started.
    bool start() {
        try {
            SignalsBlocked blocked;  // the thread, and SDL's audio thread after it, leave signals alone
            thread_ = std::thread([this] { run(); });
            state_ = State::kOpening;
            return true;
        } catch (...) {
            state_ = State::kClosed;
            return false;
        }
    }

    // The thread: the device opened, its states until the end, what was placed played out, the
    // device closed.
    void run() {
        const bool opened = open_audio();
        Lock lock(mutex_);
        changed_.notify_all();  // opened or not, the end need wait for no open any more
        if (opened) {
            state_ = State::kPaused;  // SDL opens a device paused
            while (step(lock)) {}
            drain(lock);
        }
        const bool device_open = state_ == State::kPlaying || state_ == State::kPaused;
        state_ = State::kClosed;
        incoming_.clear();
        lock.unlock();
        if (sdl_ != nullptr) close_audio(device_open);
        lock.lock();
        finished_ = true;
        changed_.notify_all();
    }

    // --- Opening and closing, without mutex_: each may take long, or never end.

    // Loads SDL2, starts its audio and opens the device; false when any of it fails.
    bool open_audio() {
        sdl_ = sdl::library();
        if (sdl_ == nullptr) return false;                    // no SDL2 on this machine: silent
        sdl_->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the terminal handles SIGINT and SIGTERM
        sdl_->SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Lurmeta");
        {
            StderrMuted muted;
            if (sdl_->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        }
        return open_device();
    }

    // Opens the device, paused; the audio subsystem is up.
    bool open_device() {
        StderrMuted muted;
        SDL_AudioSpec want{};
        want.freq = kRateHz;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = kBufferSamples;
        want.callback = &Player::on_audio;
        want.userdata = this;
        // No changes allowed: SDL converts to whatever the device takes, so the callback always
        // renders this format at this rate.
        device_ = sdl_->SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        return device_ != 0;
    }

    void close_device() {
        StderrMuted muted;
        sdl_->SDL_CloseAudioDevice(device_);
    }

    // The device (when it is open) and SDL's audio closed, and what SDL keeps for this thread (its
    // error text) freed, as SDL does not free it for threads it did not start.
    void close_audio(bool device_open) {
        if (device_open) close_device();
        {
            StderrMuted muted;
            sdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        sdl_->SDL_TLSCleanup();
    }

    // Runs an SDL call that may wait (on the device, or on SDL's device lock) without mutex_.
    template <class Call>
    static void unlocked(Lock& lock, Call call) {
        lock.unlock();
        call();
        lock.lock();
    }

    // --- The states, with mutex_ held between the calls. Each step returns false at the end.

    bool step(Lock& lock) {
        switch (state_) {
            case State::kPaused: return while_paused(lock);
            case State::kPlaying: return while_playing(lock);
            case State::kAsleep: return while_asleep(lock);
            default: return false;
        }
    }

    // Paused: a tone resumes the device, even at the end; a second of silence closes it.
    bool while_paused(Lock& lock) {
        changed_.wait_for(lock, kSleepAfter, [this] { return quitting_ || !incoming_.empty(); });
        if (!incoming_.empty()) {
            unlocked(lock, [this] { sdl_->SDL_PauseAudioDevice(device_, 0); });
            state_ = State::kPlaying;
            return true;
        }
        if (quitting_) return false;
        unlocked(lock, [this] { close_device(); });
        state_ = State::kAsleep;
        return true;
    }

    // Playing: once nothing sounds or waits to sound, the device is paused.
    bool while_playing(Lock& lock) {
        changed_.wait(lock, [this] { return quitting_ || idle(); });
        if (quitting_) return false;
        pause_if_idle(lock);
        return true;
    }

    // Closed after a silence: a tone opens the device again, even at the end.
    bool while_asleep(Lock& lock) {
        changed_.wait(lock, [this] { return quitting_ || !incoming_.empty(); });
        if (incoming_.empty()) return false;  // the end, with no tone waiting to be heard
        state_ = State::kOpening;
        bool reopened = false;
        unlocked(lock, [&] { reopened = open_device(); });
        changed_.notify_all();
        if (!reopened) return false;
        state_ = State::kPaused;  // and at once playing: a tone is waiting
        return true;
    }

    // Pauses the device unless a tone came meanwhile. The callback runs under SDL's device lock
    // and takes mutex_ inside it, so this takes them in the same order: SDL's first, which also
    // keeps the callback out while it looks.
    void pause_if_idle(Lock& lock) {
        unlocked(lock, [this] { sdl_->SDL_LockAudioDevice(device_); });
        if (idle()) {
            state_ = State::kPaused;
            sdl_->SDL_PauseAudioDevice(device_, 1);
        }
        unlocked(lock, [this] { sdl_->SDL_UnlockAudioDevice(device_); });
    }

    // At the end: the sound placed on a playing device plays out, for at most kDrainTime.
    void drain(Lock& lock) {
        if (state_ == State::kPlaying) changed_.wait_for(lock, kDrainTime, [this] { return idle(); });
    }

    // Nothing sounds or waits to sound.
    bool idle() const { return placer_.idle() && incoming_.empty(); }

    // --- The audio callback, on SDL's audio thread, under SDL's device lock.

    static void SDLCALL on_audio(void* self, Uint8* stream, int len) {
        std::span<int16_t> out(reinterpret_cast<int16_t*>(stream), static_cast<std::size_t>(len) / 2);
        try {
            static_cast<Player*>(self)->fill(out);
        } catch (...) {
            std::fill(out.begin(), out.end(), int16_t{0});
        }
    }

    void fill(std::span<int16_t> out) {
        std::lock_guard lock(mutex_);
        placer_.catch_up(monotonic_us(), kMaxLagUs);
        for (const ToneEvent& e : incoming_) placer_.tone(e.at_us, e.hz);
        incoming_.clear();
        placer_.render(out);
        if (idle() && state_ == State::kPlaying) changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::kUnstarted;
    bool quitting_ = false;
    bool finished_ = false;                   // the thread is done with SDL: the device is closed
    std::vector<ToneEvent> incoming_;         // changes on the monotonic clock, not placed yet
    TonePlacer placer_{kRateHz, kLatencyUs};  // the device's timeline
    const sdl::Library* sdl_ = nullptr;       // set by the thread before it opens anything
    SDL_AudioDeviceID device_ = 0;
    std::thread thread_;
};

// What the program holds: the player, destroyed at the end unless it had to be left behind.
class SdlSpeaker final : public ToneSink {
public:
    SdlSpeaker() : player_(new Player) {}
    ~SdlSpeaker() override {
        if (player_->stop()) delete player_;  // else its thread still uses it, until the exit
    }
    SdlSpeaker(const SdlSpeaker&) = delete;
    SdlSpeaker& operator=(const SdlSpeaker&) = delete;

    void tone(int64_t at_us, int hz) override { player_->tone(at_us, hz); }

private:
    Player* player_;
};

}  // namespace

std::unique_ptr<ToneSink> open_speaker() {
    try {
        return std::make_unique<SdlSpeaker>();
    } catch (const std::exception&) {
        return std::make_unique<SilentSpeaker>();  // no memory for it: stay silent
    }
}

}  // namespace sdl_audio
