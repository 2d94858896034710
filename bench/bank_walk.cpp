// The drill's reads of its bank, for counting with strace: opens the bank in DIR as the program
// does and shows and reveals questions FIRST to LAST (none with 0 0: the opening alone), each
// answered with its right letter, on the headless console. With --long DIR it writes the plain
// fixture bank with a question 31 of 250 lines instead.
//
// usage: bank_walk DIR [FIRST LAST]  |  bank_walk --long DIR

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "backends/headless/headless.h"
#include "console/console.h"
#include "drill/bank.h"
#include "drill/question.h"
#include "drill/reveal.h"
#include "drill/state.h"
#include "tests/support/fixture_bank.h"

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::string(argv[1]) == "--long") {
            fixture::Question q = fixture::plain(31);
            for (int k = 1; q.lines.size() < 250; ++k) q.lines.push_back("line " + std::to_string(k));
            fixture::plain_bank({{31, q}}).write(argv[2]);
            return 0;
        }
        if (argc != 2 && argc != 4) {
            std::fprintf(stderr, "usage: bank_walk DIR [FIRST LAST] | bank_walk --long DIR\n");
            return 2;
        }
        const int first = argc == 4 ? std::atoi(argv[2]) : 1, last = argc == 4 ? std::atoi(argv[3]) : 120;
        drill::BANKDIR = argv[1];
        headless::Headless backend;
        console::START(backend);
        drill::RESETDRILL();
        console::TEXTMODE(2);
        drill::OPENBANK();
        for (int n = first; n >= 1 && n <= last; ++n) {
            drill::I1 = static_cast<int16_t>(n);
            drill::READIND(drill::I1);
            backend.type(std::string(1, drill::upcase(drill::TXTREC1.TA)));
            drill::QUESTION();
            drill::REVEAL();
        }
    } catch (const drill::BankError& e) {
        for (const auto& p : e.problems) std::fprintf(stderr, "bank_walk: %s\n", p.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bank_walk: %s\n", e.what());
        return 1;
    }
    return 0;
}
