// The check of everything the program relies on when it shows a question of a compiled bank.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "drill/rows.h"
#include "tools/bankfiles.h"

namespace banktool {

// One question as the program reads it: its record and the lines of its two runs.
struct QuestionView {
    int number = 0;
    drill::TXT1 record;
    std::vector<int> line_records;         // xr.dat record number of each line, T1 to T2
    std::vector<int> explanation_records;  // T3 to T4; in sections B and C empty unless inside xr.dat
};

// A problem with one question. line is the index of the line concerned in its run (-1: the
// question as a whole); explanation tells which run; in_index marks a problem of the question
// record itself rather than of its lines.
struct Problem {
    int question = 0;
    std::string what;
    int line = -1;
    bool explanation = false;
    bool in_index = false;
};

// What would show wrong in question q: tags, lengths, control bytes and the rows it needs, worked
// out with the question screen's and the reveal's own layout.
std::vector<Problem> check_question(const Bank& bank, const QuestionView& q);

// The questions of a bank whose runs lie inside xr.dat (the others are the program's own opening
// check's to report), numbered 1 to 120 as far as the index reaches.
std::vector<QuestionView> readable_questions(const Bank& bank);

// Every problem of a bank in a directory: the program's own opening check, then check_question for
// each question, one line each with the file and the question number.
std::vector<std::string> check_dir(const std::string& dir, const Bank& bank);

// The rows the question screen gives a question's lines, the verdict row, and the rows the reveal
// gives the explanation's lines.
drill::QuestionRows rows_of(const Bank& bank, const QuestionView& q);

// Whether a line begins with an option tag: "(", a capital letter, ")".
bool capital_tag(std::string_view line);

}  // namespace banktool
