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

// Where OPENBANK finds the bank; set before it is called.
inline std::string BANKDIR;        // the folder both files come from; empty: the current directory
inline std::string INSTALLEDBANK;  // the bank installed with the program; empty: none
inline std::string BANKFOLDER;     // the folder OPENBANK opened the bank in; empty: the current one

// Opens xr.dat and then xr.ind, read-only, and checks every question against both files. With
// BANKDIR empty they come from the current directory, or from INSTALLEDBANK when neither file is
// there; a BANKDIR that lacks one of them is an error, never a fall back.
void OPENBANK();
void READIND(int16_t n);  // TXTREC1 := question record n of xr.ind
void READDAT(int16_t n);  // TXTREC := text-line record n of xr.dat
// The lines first to last are about to be read by READDAT one after another, in order: they are
// fetched together, as few reads as a bounded buffer allows, and handed out one record at a time.
// A READDAT out of that order reads its own record; nothing is kept once the run is done.
void READRUN(int16_t first, int16_t last);
// Whether the lines first to last are a run of at least one line that lies inside xr.dat.
bool INDAT(int16_t first, int16_t last);

// The problems of a bank in a directory ("" for the current one), as OPENBANK would report them.
std::vector<std::string> check_bank(const std::string& dir);

}  // namespace drill
