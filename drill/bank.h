// The question bank: xr.dat and xr.ind opened once, read one record at a time by record number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drill {

// The bank cannot serve the program: one message per problem, each naming the file, the question
// and what is wrong. It ends the program before the menu (or when a later read fails).
struct BankError {
    std::vector<std::string> problems;
};

// Opens xr.dat and then xr.ind from the current directory (or, when neither is there, from the
// bank installed with the program), read-only, and checks every question against both files.
void OPENBANK();
void READIND(int16_t n);  // TXTREC1 := question record n of xr.ind
void READDAT(int16_t n);  // TXTREC := text-line record n of xr.dat

// The problems of a bank in a directory ("" for the current one), as OPENBANK would report them.
std::vector<std::string> check_bank(const std::string& dir);

}  // namespace drill
