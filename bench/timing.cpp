// Wait timing on the real terminal backend: the error of single DELAYs, and the drift of the
// opening animation (24 x DELAY(40), 960 ms) and of the right-answer figure (4 x 300 ms,
// 1,200 ms), with the writes between the waits as the program makes them.
//
// usage: timing [ROUNDS]   (ROUNDS of each figure, 5 unless given; single DELAYs 4 x as many)
//
// The measuring runs in a child on a pseudo-terminal, where the terminal backend can take the
// terminal as lurmeta does; the parent reads the child's frames and prints its figures.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "tests/e2e/pty_terminal.h"
#include "console/console.h"
#include "backends/terminal/terminal.h"
#include "tests/support/fixture_bank.h"

namespace {

using namespace console;

double elapsed_us(bench::Clock::time_point from) { return bench::us_between(from, bench::Clock::now()); }

// Lets the console's wait chaining lapse, so the next DELAY stands alone.
void pause_between() { usleep(100'000); }

void line(std::ostringstream& out, const std::string& what, const std::vector<double>& us) {
    bench::Stats s = bench::stats(us);
    char buf[160];
    std::snprintf(buf, sizeof buf, "%-34s %5zu %9.1f %9.1f %9.1f %9.1f\n", what.c_str(), us.size(), s.median, s.p99,
                  s.min, s.max);
    out << buf;
}

// The opening screen's bars: nine bar pieces written, then DELAY(40), for 24 rows.
void opening_bars() {
    for (int row = 1; row <= 24; ++row) {
        for (int col = 2; col <= 38; col += 4) {
            GOTOXY(col, row);
            WRITE(std::string_view("\xBA", 1));
        }
        DELAY(40);
    }
}

// The right-answer figure: the word in 7, two tones, the word in 12, a third tone, four times.
void right_answer_figure() {
    for (int k = 1; k <= 4; ++k) {
        TEXTCOLOR(7);
        GOTOXY(45, 20);
        WRITE("good");
        SOUND(260);
        DELAY(100);
        SOUND(340);
        DELAY(100);
        TEXTCOLOR(12);
        GOTOXY(45, 20);
        WRITE("good");
        SOUND(440);
        DELAY(100);
        NOSOUND();
    }
}

std::string measure(int rounds) {
    std::ostringstream out;
    out << "DELAY on the terminal backend: measured minus asked, microseconds\n";
    char head[160];
    std::snprintf(head, sizeof head, "%-34s %5s %9s %9s %9s %9s\n", "", "runs", "median", "p99", "min", "max");
    out << head;

    terminal::Terminal terminal;
    START(terminal);
    TEXTMODE(2);
    FLUSH();  // the first, full frame is not part of any figure
    for (int ms : {1, 10, 40, 100}) {
        std::vector<double> error_us;
        for (int k = 0; k < 4 * rounds; ++k) {
            pause_between();
            auto start = bench::Clock::now();
            DELAY(ms);
            error_us.push_back(elapsed_us(start) - ms * 1000.0);
        }
        line(out, "DELAY(" + std::to_string(ms) + ")", error_us);
    }

    std::vector<double> opening_us, figure_us;
    for (int k = 0; k < rounds; ++k) {
        CLRSCR();
        TEXTMODE(1);
        pause_between();
        auto start = bench::Clock::now();
        opening_bars();
        opening_us.push_back(elapsed_us(start) - 960'000.0);

        TEXTMODE(2);
        pause_between();
        start = bench::Clock::now();
        right_answer_figure();
        figure_us.push_back(elapsed_us(start) - 1'200'000.0);
    }
    line(out, "opening animation drift (960 ms)", opening_us);
    line(out, "right-answer figure drift (1200 ms)", figure_us);
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--measure") == 0) {  // the child, on the terminal
        std::string figures = measure(std::atoi(argv[2]));
        std::ofstream(argv[3]) << figures;
        return 0;
    }
    std::string rounds = argc > 1 ? argv[1] : "5";
    std::string dir = fixture::temp_dir();
    std::string result = dir + "/figures.txt";
    e2e::Options o;
    o.args = {"--measure", rounds, result};
    o.dir = dir;
    o.inherit_environment = true;
    o.stderr_to_pipe = false;
    e2e::PtyTerminal child("/proc/self/exe", o);
    const bool ended = static_cast<bool>(child.wait_exit(10 * 60 * 1000));
    const int status = !ended ? -1 : child.ending()->signalled ? 128 + child.ending()->value : child.ending()->value;
    std::ifstream in(result);
    std::string figures((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(result.c_str());
    rmdir(dir.c_str());
    if (status != 0 || figures.empty()) {
        std::fprintf(stderr, "timing: the measuring child failed (status %d)\n", status);
        return 1;
    }
    std::fputs(figures.c_str(), stdout);
    return 0;
}
