// The record of results: every answer (in practice, an exam or a review) and every exam grade
// appended to a file as it happens, and the summary that `lurmeta --results` prints.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "drill/progress.h"

namespace drill {

// Where results go: $XDG_STATE_HOME/lurmeta/results.tsv, or ~/.local/state/lurmeta/results.tsv.
std::string results_path();

inline bool RECORDING = false;     // answers are recorded (off for --no-record and in tests)
inline std::string RECORDFAILURE;  // why the record could not be written, "" while it could

inline bool REVIEWING = false;               // questions are asked by a review of those the record has due
inline Outcome LASTOUTCOME = Outcome::none;  // how the last question was answered, recorded or not
// Where the clock of the record comes from: the system's, or a test's virtual one.
inline std::time_t (*WALLCLOCK)() = nullptr;
std::time_t NOW();
// The bank's name for people where its folder's name says nothing (the page's banks lie in
// folders of its own): "" for the folder's name.
inline std::string BANKLABEL;
// Told each line once it is written: the page keeps the record in the browser as well.
inline void (*RECORDSINK)(const std::string& line) = nullptr;

// Question I1 answered: in practice (its section), in an exam (exam I8) or in a review.
void RECORDANSWER(Outcome outcome);
void RECORDGRADE();  // exam I8 ended with grade IANS
void NEWRUN();       // the program starts afresh: its lines form a new run

// The lines of the record at results_path().
std::vector<Answer> READRECORD();
// The short hash that names the contents of the open bank, and its name for people.
std::string BANKHASH();
std::string BANKNAME();
// The first line of question n of the open bank, read through files of its own.
std::string FIRSTLINE(int n);

// The summary of the results file at path, as `lurmeta --results` prints it: in Hebrew, or in
// English under an English locale.
std::string print_results(const std::string& path);

}  // namespace drill
