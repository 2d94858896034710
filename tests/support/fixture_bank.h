// Question banks for tests, written from small tables: each fixture shows one behaviour.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "drill/records.h"

namespace fixture {

// One question as the bank holds it: text lines in code page 862 (ASCII here) and the letter.
struct Question {
    char ta = 'A';
    std::vector<std::string> lines;        // stem and options, in screen order
    std::vector<std::string> explanation;  // section A only
};

// A bank as two tables, written byte for byte: the lines of xr.dat and the records of xr.ind.
struct Bank {
    std::vector<std::string> lines;                    // record n of xr.dat is lines[n]
    std::vector<drill::TXT1> index;                    // record n of xr.ind is index[n]; record 0 first
    std::vector<std::pair<int, int>> length_override;  // (record, length byte) written as given

    Bank() : lines{""}, index{drill::TXT1{}} {}  // line 0 and index record 0
    // Appends question q's lines and makes it the next index record.
    void add(const Question& q);
    void write(const std::string& dir) const;
};

// Question n of a plain bank: one stem line "Question n", options (A) to (D), the right letter
// cycling A, B, C, D; section-A questions have an opening explanation line and one per option.
Question plain(int n);
// The plain bank of 120 questions, with some questions replaced.
Bank plain_bank(const std::map<int, Question>& replaced = {});

// A fresh, empty directory for one test.
std::string temp_dir();
// The whole of a file, byte for byte; "" when it cannot be read.
std::string read_file(const std::string& path);
// A fresh directory holding the plain bank.
std::string plain_bank_dir();

}  // namespace fixture
