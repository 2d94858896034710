// The record of results: every practice answer and every exam grade appended to a file as it
// happens, and the summary that `lurmeta --results` prints.
#pragma once

#include <string>

namespace drill {

// Where results go: $XDG_STATE_HOME/lurmeta/results.tsv, or ~/.local/state/lurmeta/results.tsv.
std::string results_path();

inline bool RECORDING = false;  // answers are recorded (off for --no-record and in tests)
inline std::string RECORDFAILURE;  // why the record could not be written, "" while it could

void RECORDANSWER(bool right);  // practice question I1 answered, right or not
void RECORDGRADE();             // exam I8 ended with grade IANS

// The summary of the results file at path, as `lurmeta --results` prints it.
std::string print_results(const std::string& path);

}  // namespace drill
