// The drill's program-wide variables: what one question leaves for its reveal, and the exam's score.
#pragma once

#include <cstdint>
#include <string>

#include "drill/records.h"

namespace drill {

inline int16_t I1 = 0;       // number of the question being shown, 1 to 120
inline int16_t I2 = 0;       // record number of the text line being listed
inline int16_t I3 = 0;       // row of the next listed line; after a listing, the verdict row
inline int16_t J = 0;        // row of the correct option line (0 until a question has set it)
inline std::string ST70;     // the correct option line's text, at most 70 characters
inline int16_t I5 = 0;       // colour state of the explanation listing, 12 or 11
inline int16_t I6 = 0;       // counter of the four-cycle tone loops
inline TXT1 TXTREC1;         // the current question record
inline TXT TXTREC;           // the current text-line record
inline char CH1 = 0;         // the answer key
inline int16_t I8 = 0;       // the exam number, 1 to 15; 16 while it is asked for
inline double RANS = 0;      // the exam score, a multiple of 12.5
inline int16_t IANS = 0;     // the exam grade
inline bool INEXAM = false;  // questions are asked by the exam, which scores right answers

// The drill state of a program just started: no question shown yet.
void RESETDRILL();

}  // namespace drill
