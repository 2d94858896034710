// From a bank back to GIFT source: display order back to logical order, wrapped lines back into
// paragraphs, tags back into answers and feedback.
#pragma once

#include <string>
#include <vector>

#include "tools/bankcheck.h"

namespace banktool {

struct DumpResult {
    std::string gift;                // the source of all three sections
    std::vector<std::string> notes;  // questions that the source will not give back as they are
};

// Writes the source of every question. Each question's source is built again on the spot and
// compared with the bank: where the lines would differ, a note says which and why. A bank that
// `build` made comes back byte for byte.
DumpResult dump(const Bank& bank);

// The paragraphs (logical order, Unicode) that lay out as these lines, the first line after
// prefix and the others indented as far; empty when none is found. exact tells whether laying
// them out again gives the lines byte for byte.
std::vector<std::u32string> unlay(const std::vector<std::string>& lines, const std::string& prefix, bool& exact);

}  // namespace banktool
