// Writes the plain fixture bank (120 short questions) into a directory, for running lurmeta
// where the shipped bank has not been built: usage: plain_bank DIR
#include <cstdio>
#include <exception>

#include "tests/support/fixture_bank.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plain_bank DIR\n");
        return 2;
    }
    try {
        fixture::plain_bank().write(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plain_bank: %s\n", e.what());
        return 1;
    }
    return 0;
}
