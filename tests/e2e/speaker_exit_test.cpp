// The speaker of the real lurmeta: silent at every way out, even one taken in the middle of a tone
// figure, with nothing left running afterwards; a program that works on without any usable sound
// device, saying nothing about it; and one whose sound device never finishes opening, which must
// still give the terminal back and end at once.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

#include "console/synth.h"
#include "tests/e2e/recording.h"
#include "tests/e2e/steps.h"
#include "tests/speaker/silent_server.h"
#include "tests/speaker/wave.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kGood[] = "הפי";  // the verdict of a right answer
constexpr char kRetPrompt[] = "ESC-האיציל ENTER-ךשמהל  שקה";

// One process as /proc shows it.
struct ProcessInfo {
    pid_t pid, ppid, pgrp, session;
    char state;
    std::string name;
};

std::vector<ProcessInfo> all_processes() {
    std::vector<ProcessInfo> out;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // "pid (name) state ppid pgrp session ...": the name may hold blanks and parentheses.
        std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;  // gone meanwhile
        ProcessInfo p{};
        p.pid = std::stoi(name);
        p.name = stat.substr(open + 1, close - open - 1);
        std::istringstream rest(stat.substr(close + 1));
        rest >> p.state >> p.ppid >> p.pgrp >> p.session;
        if (rest) out.push_back(p);
    }
    return out;
}

// The terminal's session leader, this process's only child, and the program under it.
struct Lineage {
    pid_t leader = -1, program = -1;
};

Lineage running_program() {
    const auto procs = all_processes();
    for (const ProcessInfo& leader : procs) {
        if (leader.ppid != getpid()) continue;
        for (const ProcessInfo& p : procs)
            if (p.ppid == leader.pid) return {leader.pid, p.pid};
    }
    return {};
}

// Every process that the run may have left: the program itself, unreaped; one of its children;
// one in its process group or in the terminal's session; and any child of this process, where
// the orphans of the program's descendants come, this process being their subreaper.
::testing::AssertionResult nothing_outlives(const Lineage& run) {
    std::string left;
    for (const ProcessInfo& p : all_processes())
        if (p.pid == run.program || p.ppid == run.program || p.pgrp == run.program || p.session == run.leader ||
            p.ppid == getpid())
            left += std::to_string(p.pid) + " (" + p.name + ") state " + p.state + "\n";
    if (left.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "left after the end:\n" << left;
}

// Section A's first question of the plain bank, answered right: its figure then sounds.
void answer_first_question(PtyTerminal& t) {
    ASSERT_TRUE(at_menu(t));
    t.type("1");
    ASSERT_TRUE(wait_screen(t, "title-a"));
    t.type("\r");
    ASSERT_TRUE(at_question(t, 1));
    t.type("a");
    ASSERT_TRUE(t.wait_for("the verdict", [&] { return t.shows(kGood); }));
}

// The tones of the last stretch of sound, each within 2 % of its frequency.
::testing::AssertionResult last_run_sounds(const std::vector<int16_t>& samples, const std::vector<int>& want_hz) {
    const auto runs = speaker_test::find_runs(samples);
    if (runs.empty()) return ::testing::AssertionFailure() << "no sound";
    std::ostringstream heard;
    bool same = runs.back().tones.size() == want_hz.size();
    for (std::size_t k = 0; k < runs.back().tones.size(); ++k) {
        double hz = runs.back().tones[k].hz;
        heard << static_cast<int>(hz + 0.5) << " ";
        same = same && k < want_hz.size() && std::abs(hz - want_hz[k]) < 0.02 * want_hz[k];
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the last sound was " << heard.str();
}

std::vector<int> repeated(int times, const std::vector<int>& hz) {
    std::vector<int> out;
    for (int k = 0; k < times; ++k) out.insert(out.end(), hz.begin(), hz.end());
    return out;
}

// Shrinks the terminal below 80 x 25 and, once the size notice shows, types keys or sends sig.
void end_while_too_small(PtyTerminal& t, const std::string& keys, int sig) {
    t.resize(60, 20);
    ASSERT_TRUE(t.wait_for("the size notice", [&] { return t.shows("Lurmeta needs a terminal"); }));
    t.type(keys);
    if (sig) t.signal(sig);
}

struct SpeakerExit {
    const char* name;
    std::function<void(PtyTerminal&)> end;  // ends the program while the figure sounds
    Ending want;
    std::vector<int> last_run_hz = {};  // what the last sound must have been, when that is known
};
void PrintTo(const SpeakerExit& c, std::ostream* out) { *out << c.name; }

const SpeakerExit kSpeakerExits[] = {
    {"Ctrl-C", [](PtyTerminal& t) { t.type("\x03"); }, Ending::code(255)},
    {"SIGINT", [](PtyTerminal& t) { t.signal(SIGINT); }, Ending::code(255)},
    {"SIGTERM", [](PtyTerminal& t) { t.signal(SIGTERM); }, Ending::by_signal(SIGTERM)},
    {"SIGHUP", [](PtyTerminal& t) { t.signal(SIGHUP); }, Ending::by_signal(SIGHUP)},
    {"SIGQUIT", [](PtyTerminal& t) { t.signal(SIGQUIT); }, Ending::by_signal(SIGQUIT)},
    {"the terminal hung up", [](PtyTerminal& t) { t.hang_up(); }, Ending::by_signal(SIGHUP)},
    // A terminal grown too small holds the figure at its next wait, the tone still sounding,
    // until it grows again; the end comes meanwhile.
    {"Ctrl-C while the terminal is too small", [](PtyTerminal& t) { end_while_too_small(t, "\x03", 0); },
     Ending::code(255)},
    {"SIGTERM while the terminal is too small", [](PtyTerminal& t) { end_while_too_small(t, "", SIGTERM); },
     Ending::by_signal(SIGTERM)},
    // Esc ends the section at its continue prompt and the second Esc the program at the menu,
    // both typed during the figure: the end comes while the reveal's last tone is still on its
    // way to the device, and the right answer's figure and the flash must both sound in full.
    {"Esc, Esc straight after the reveal", [](PtyTerminal& t) { t.type("\x1b\x1b"); }, Ending::code(0),
     [] {
         std::vector<int> hz = repeated(4, {260, 340, 440});
         auto flash = repeated(4, {240, 340, 440});
         hz.insert(hz.end(), flash.begin(), flash.end());
         return hz;
     }()},
};

class SpeakerAtExit : public ::testing::TestWithParam<SpeakerExit> {};

TEST_P(SpeakerAtExit, TheRecordingEndsInSilenceAndNothingIsLeft) {
    const SpeakerExit& c = GetParam();
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    Options o = in_dir(dir.path);
    o.audio_file = dir.path + "/speaker.raw";
    PtyTerminal t(LURMETA_BIN, o);
    answer_first_question(t);
    if (HasFatalFailure()) return;
    const Lineage run = running_program();
    ASSERT_GT(run.program, 0) << "the program is not found under its session leader";
    c.end(t);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), c.want);

    const std::vector<int16_t> samples = read_samples(o.audio_file);
    EXPECT_TRUE(ends_in_a_faded_stop(samples));
    if (!c.last_run_hz.empty()) {
        EXPECT_TRUE(last_run_sounds(samples, c.last_run_hz));
    }
    EXPECT_TRUE(t.nothing_left());
    EXPECT_TRUE(nothing_outlives(run));
}

INSTANTIATE_TEST_SUITE_P(Table, SpeakerAtExit, ::testing::ValuesIn(kSpeakerExits), row_name<SpeakerExit>);

// Ways for the sound device to be missing or unusable. The audio settings go through env, which
// adds them and then becomes the program, so the program keeps its place under the terminal.
struct NoDevice {
    const char* name;
    std::vector<std::string> settings;  // VARIABLE=value, over the terminal's own
    std::string audio_file = "";        // for the disk driver, under the test's directory
};
void PrintTo(const NoDevice& c, std::ostream* out) { *out << c.name; }

const NoDevice kNoDevices[] = {
    {"a driver that does not exist", {"SDL_AUDIODRIVER=nosuchdriver"}},
    // ALSA prints its failures on standard error by itself; card 99 exists on no machine.
    {"ALSA without a sound card", {"SDL_AUDIODRIVER=alsa", "AUDIODEV=hw:99"}},
    {"PulseAudio without a server", {"SDL_AUDIODRIVER=pulseaudio", "PULSE_SERVER=unix:/nonexistent/pulse"}},
    {"the disk driver's file cannot be made", {}, "no/such/directory/speaker.raw"},
};

class NoSoundDevice : public ::testing::TestWithParam<NoDevice> {};

TEST_P(NoSoundDevice, TheProgramWorksSilentlyAndSaysNothing) {
    const NoDevice& c = GetParam();
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    Options o = in_dir(dir.path);
    o.stderr_to_pipe = true;  // read back, to see that nothing reaches it
    if (!c.audio_file.empty()) o.audio_file = dir.path + "/" + c.audio_file;
    std::string program = LURMETA_BIN;
    if (!c.settings.empty()) {
        o.args = c.settings;
        o.args.push_back(program);
        program = "/usr/bin/env";
    }
    PtyTerminal t(program, o);
    ASSERT_TRUE(wait_screen(t, "opening"));
    const Lineage run = running_program();
    ASSERT_GT(run.program, 0) << "the program is not found under its session leader";
    t.type("x");
    ASSERT_TRUE(wait_screen(t, "menu"));
    t.type("1");
    ASSERT_TRUE(wait_screen(t, "title-a"));
    t.type("\r");
    ASSERT_TRUE(at_question(t, 1));
    t.type("a");
    // The verdict under the question's five lines, then the explanation two rows below it, and
    // the continue prompt once the silent flash is over.
    ASSERT_TRUE(t.wait_for("the verdict", [&] { return t.text(10, 45, 3) == kGood; }));
    ASSERT_TRUE(t.wait_for("the reveal and the continue prompt", [&] {
        return t.text(12, 3, 5) == "Why 1" && t.text(25, 25, 27) == kRetPrompt && t.cursor_visible();
    }));
    t.type("\x1b");
    ASSERT_TRUE(wait_screen(t, "menu"));
    t.type("\x1b");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(0));
    EXPECT_EQ(t.errors(), "") << "standard error";
    EXPECT_TRUE(terminal_restored(t));
    EXPECT_TRUE(nothing_outlives(run));
}

INSTANTIATE_TEST_SUITE_P(Table, NoSoundDevice, ::testing::ValuesIn(kNoDevices), row_name<NoDevice>);

// Sound devices that never finish opening, each with the ways to end the program while it opens.
struct HangingDevice {
    const char* name;
    std::vector<std::string> settings;  // VARIABLE=value, over the terminal's own
    bool fifo = false;                  // the disk driver's file a FIFO that nobody reads
};
void PrintTo(const HangingDevice& c, std::ostream* out) { *out << c.name; }

const HangingDevice kHangingDevices[] = {
    {"the disk driver writing to a FIFO nobody reads", {}, true},
    {"a PulseAudio server that never answers", {"SDL_AUDIODRIVER=pulseaudio"}},
};

struct EndWhileOpening {
    const char* name;
    bool tone_first;  // question 1 answered first: its figure starts the device's opening
    std::function<void(PtyTerminal&)> end;
    Ending want;
};
void PrintTo(const EndWhileOpening& c, std::ostream* out) { *out << c.name; }

const EndWhileOpening kEndsWhileOpening[] = {
    {"Esc at the menu before any tone", false, [](PtyTerminal& t) { t.type("\x1b"); }, Ending::code(0)},
    {"Esc at the continue prompt and at the menu", true,
     [](PtyTerminal& t) {
         ASSERT_TRUE(t.wait_for("the continue prompt", [&] { return t.text(25, 25, 27) == kRetPrompt; }));
         t.type("\x1b");
         ASSERT_TRUE(wait_screen(t, "menu"));
         t.type("\x1b");
     },
     Ending::code(0)},
    {"SIGTERM during the figure", true, [](PtyTerminal& t) { t.signal(SIGTERM); }, Ending::by_signal(SIGTERM)},
};

class SpeakerNeverOpening : public ::testing::TestWithParam<std::tuple<HangingDevice, EndWhileOpening>> {};

TEST_P(SpeakerNeverOpening, TheTerminalIsRestoredAndTheProgramEndsAtOnce) {
    const auto& [device, end] = GetParam();
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    Options o = in_dir(dir.path);
    o.stderr_to_pipe = true;
    if (device.fifo) {
        o.audio_file = dir.path + "/speaker.fifo";
        ASSERT_EQ(mkfifo(o.audio_file.c_str(), 0600), 0);
    }
    const std::string socket_path = dir.path + "/pulse";
    speaker_test::SilentServer server(socket_path);
    ASSERT_TRUE(server.ok());
    std::string program = LURMETA_BIN;
    o.args = device.settings;
    o.args.push_back("PULSE_SERVER=unix:" + socket_path);
    o.args.push_back(program);
    program = "/usr/bin/env";
    PtyTerminal t(program, o);
    if (end.tone_first) {
        answer_first_question(t);
    } else {
        ASSERT_TRUE(at_menu(t));
    }
    if (HasFatalFailure()) return;
    const Lineage run = running_program();
    ASSERT_GT(run.program, 0) << "the program is not found under its session leader";
    end.end(t);
    if (HasFatalFailure()) return;
    // Far less than the open's own wait (30 s for the sound server, for ever for the FIFO), and
    // more than the speaker is given at the end.
    ASSERT_TRUE(t.wait_exit(3000));
    EXPECT_EQ(*t.ending(), end.want);
    EXPECT_EQ(t.errors(), "") << "standard error";
    EXPECT_TRUE(terminal_restored(t));
    EXPECT_TRUE(nothing_outlives(run));
}

INSTANTIATE_TEST_SUITE_P(Table, SpeakerNeverOpening,
                         ::testing::Combine(::testing::ValuesIn(kHangingDevices),
                                            ::testing::ValuesIn(kEndsWhileOpening)),
                         [](const ::testing::TestParamInfo<SpeakerNeverOpening::ParamType>& p) {
                             std::string name =
                                 std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace e2e
