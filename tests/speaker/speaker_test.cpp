// The real speaker: figures played by the console through SDL's disk driver, the recording read
// back and measured; and a speaker without a usable device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/speaker/silent_server.h"
#include "tests/speaker/wave.h"
#include "tests/support/fixture_bank.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace speaker_test;

// A directory of its own for one run of the driver, removed with what it holds.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "lurmeta-speaker-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw fs::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct DriverResult {
    bool exited_cleanly;  // exit code 0, within kDriverTimeout
    std::string stderr_text;
    std::string stdout_text;
};

// Runs the tone driver on a figure, with the sound settings of the environment replaced by
// audio_env; its standard output and error go to files in dir.
// A hang guard: the longest figure takes a second and a half.
constexpr auto kDriverTimeout = std::chrono::seconds(10);

// Runs the tone driver with these arguments, the same way.
DriverResult run_driver_with(std::vector<std::string> args, const std::vector<std::string>& audio_env,
                             const fs::path& dir) {
    args.insert(args.begin(), TONE_DRIVER);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string var = *e;
        if (!var.starts_with("SDL_") && !var.starts_with("AUDIODEV=") && !var.starts_with("LD_LIBRARY_PATH="))
            env.push_back(var);
    }
    env.insert(env.end(), audio_env.begin(), audio_env.end());

    auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> out;
        for (auto& s : strings) out.push_back(s.data());
        out.push_back(nullptr);
        return out;
    };
    auto argv = pointers(args), envp = pointers(env);
    std::string out_path = (dir / "stdout").string(), err_path = (dir / "stderr").string();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, TONE_DRIVER, &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return {false, "could not start " + std::string(TONE_DRIVER), ""};
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + kDriverTimeout;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return {false, "still running after " + std::to_string(kDriverTimeout.count()) + " s", ""};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, fixture::read_file(err_path), fixture::read_file(out_path)};
}

DriverResult run_driver(const std::vector<Step>& steps, const std::vector<std::string>& audio_env,
                        const fs::path& dir) {
    std::vector<std::string> args;
    for (Step s : steps) args.push_back(std::to_string(s.hz) + ":" + std::to_string(s.ms));
    return run_driver_with(args, audio_env, dir);
}

std::vector<int16_t> read_samples(const fs::path& path) {
    std::string bytes = fixture::read_file(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// What the driver writes on standard error itself: anything more came from the sound libraries.
constexpr char kDriverOwnText[] = "before\nafter\n";

struct Figure {
    const char* name;
    std::vector<Step> steps;  // as the program plays it
};

const std::vector<Figure>& figures() {
    static const std::vector<Figure> all = {
        {"RightAnswer", repeat(4, {{260, 100}, {340, 100}, {440, 100}, {0, 0}})},
        {"WrongAnswer", repeat(4, {{260, 120}, {140, 80}, {0, 0}})},
        {"FlashSectionA", repeat(4, {{240, 120}, {0, 0}, {340, 80}, {0, 0}, {440, 120}, {0, 0}})},
        {"FlashSectionsBC", repeat(4, {{440, 80}, {0, 0}, {400, 120}, {0, 0}, {400, 180}, {0, 0}})},
        // Silences long enough for the device to be paused between the tones.
        {"TonesApart", {{440, 100}, {0, 60}, {300, 150}, {0, 250}, {520, 100}, {0, 0}}},
    };
    return all;
}

// How fast the disk driver takes samples against the wall clock. A sound card is paced by its
// own clock, which runs a little faster or slower than the computer's; the disk driver is paced
// by its delay after each buffer, set here. A pace faster than the sound is no device's.
struct Pace {
    const char* name;
    const char* delay_ms;  // per buffer of 512 samples (11.6 ms of sound)
};

const Pace kPaces[] = {
    {"JustSlowerThanSound", "12"},  // as the end-to-end tests run it
    {"SlowerThanSound", "13"},      // the device falls behind; the end waits for it
};

void PrintTo(const Figure& f, std::ostream* os) { *os << f.name; }
void PrintTo(const Pace& p, std::ostream* os) { *os << p.name; }

class DiskRecording : public testing::TestWithParam<std::tuple<Figure, Pace>> {};

TEST_P(DiskRecording, EachToneSoundsAtItsPitchForItsLength) {
    const auto& [figure, pace] = GetParam();
    ScratchDir dir;
    fs::path recording = dir.path() / "tones.raw";
    std::vector<std::string> env{"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + recording.string()};
    env.push_back(std::string("SDL_DISKAUDIODELAY=") + pace.delay_ms);

    DriverResult result = run_driver(figure.steps, env, dir.path());
    ASSERT_TRUE(result.exited_cleanly) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, kDriverOwnText);

    auto samples = read_samples(recording);
    auto want = expected_runs(figure.steps);
    auto runs = find_runs(samples);
    // A silence between runs of sound wherever NOSOUND was held, and none elsewhere.
    ASSERT_EQ(runs.size(), want.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        SCOPED_TRACE("run " + std::to_string(r));
        ASSERT_EQ(runs[r].tones.size(), want[r].size());
        for (std::size_t t = 0; t < want[r].size(); ++t) {
            SCOPED_TRACE("tone " + std::to_string(t) + " of " + std::to_string(want[r][t].hz) + " Hz");
            const Tone& got = runs[r].tones[t];
            EXPECT_NEAR(got.hz, want[r][t].hz, want[r][t].hz * 0.01);
            EXPECT_NEAR(samples_to_ms(got.end - got.begin), want[r][t].ms(), 2.0);
        }
    }
    // Silence at the end: the last tone was stopped and faded, not cut off by the close.
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.back(), 0);
}

INSTANTIATE_TEST_SUITE_P(Figures, DiskRecording,
                         testing::Combine(testing::ValuesIn(figures()), testing::ValuesIn(kPaces)),
                         [](const testing::TestParamInfo<DiskRecording::ParamType>& p) {
                             return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

TEST(Speaker, WithoutAUsableDeviceStaysSilentAndPrintsNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
    };
    const Case cases[] = {
        {"a driver that does not exist", {"SDL_AUDIODRIVER=nosuchdriver"}},
        // ALSA prints its failure to find the card on standard error.
        {"ALSA with a card that does not exist", {"SDL_AUDIODRIVER=alsa", "AUDIODEV=hw:99"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        DriverResult result = run_driver({{440, 30}, {0, 10}, {300, 20}, {0, 0}}, c.env, dir.path());
        EXPECT_TRUE(result.exited_cleanly);
        EXPECT_EQ(result.stderr_text, kDriverOwnText);
    }
}

// A device that never finishes opening is given a moment at the end and then left behind: the
// program ends at once, with its standard error back (the speaker mutes it while a device opens).
TEST(Speaker, ADeviceThatNeverFinishesOpeningIsLeftBehindAtTheEnd) {
    struct Case {
        const char* name;
        bool fifo;  // else a sound server that never answers
    };
    const Case cases[] = {
        {"the disk driver writing to a FIFO nobody reads", true},
        {"a PulseAudio server that never answers", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        fs::path fifo = dir.path() / "tones.fifo", socket = dir.path() / "pulse";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        speaker_test::SilentServer server(socket.string());
        ASSERT_TRUE(server.ok());
        std::vector<std::string> env{"PULSE_SERVER=unix:" + socket.string()};
        if (c.fifo) {
            env.push_back("SDL_AUDIODRIVER=disk");
            env.push_back("SDL_DISKAUDIOFILE=" + fifo.string());
        } else {
            env.push_back("SDL_AUDIODRIVER=pulseaudio");
        }
        DriverResult result = run_driver({{440, 100}, {0, 0}}, env, dir.path());
        EXPECT_TRUE(result.exited_cleanly) << result.stderr_text;
        EXPECT_EQ(result.stderr_text, kDriverOwnText);
    }
}

// SDL2 is loaded while the program runs: where it is missing or broken the speaker is silent,
// the program goes on, and the reason is there for whoever asks.
TEST(Speaker, WithoutAUsableSdlLibraryStaysSilentAndSaysWhyWhenAsked) {
    struct Case {
        const char* name;
        bool empty_file;      // a file of no bytes in the library's place; else the stub
        const char* because;  // in the reason given
    };
    const Case cases[] = {
        {"a file that is no library", true, "libSDL2-2.0.so.0: file too short"},
        {"a library that lacks SDL's functions", false, "libSDL2-2.0.so.0 has no SDL_InitSubSystem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        fs::path lib_dir = SDL_STUB_DIR;
        if (c.empty_file) {
            lib_dir = dir.path() / "lib";
            fs::create_directory(lib_dir);
            std::ofstream(lib_dir / "libSDL2-2.0.so.0");
        }
        fs::path recording = dir.path() / "tones.raw";
        std::vector<std::string> env{"LD_LIBRARY_PATH=" + lib_dir.string(), "SDL_AUDIODRIVER=disk",
                                     "SDL_DISKAUDIOFILE=" + recording.string()};
        DriverResult played = run_driver({{440, 30}, {0, 0}}, env, dir.path());
        EXPECT_TRUE(played.exited_cleanly);
        EXPECT_EQ(played.stderr_text, kDriverOwnText);
        EXPECT_FALSE(fs::exists(recording)) << "the system's SDL2 was loaded";
        DriverResult asked = run_driver_with({"--load-error"}, env, dir.path());
        EXPECT_NE(asked.stdout_text.find(c.because), std::string::npos) << asked.stdout_text;
    }
    ScratchDir dir;
    EXPECT_EQ(run_driver_with({"--load-error"}, {}, dir.path()).stdout_text, "") << "the system's SDL2";
}

}  // namespace
