// How the bank's 120 questions fall into the three sections: the one place that says which
// numbers each section holds.
#pragma once

#include <cstdint>

namespace drill {

struct SectionBounds {
    char name;      // 'A', 'B' or 'C'
    int16_t first;  // its first and last question
    int16_t last;
    constexpr int count() const { return last - first + 1; }
    constexpr bool holds(int question) const { return question >= first && question <= last; }
};

inline constexpr SectionBounds kSectionA{'A', 1, 30};    // complete the missing part
inline constexpr SectionBounds kSectionB{'B', 31, 90};   // the sentence closest in meaning
inline constexpr SectionBounds kSectionC{'C', 91, 120};  // the word that fits the marked one
inline constexpr SectionBounds kSectionBounds[] = {kSectionA, kSectionB, kSectionC};

inline constexpr int16_t kFirstQuestion = kSectionA.first;
inline constexpr int16_t kLastQuestion = kSectionC.last;  // and the last record the index must hold

static_assert(kSectionB.first == kSectionA.last + 1 && kSectionC.first == kSectionB.last + 1,
              "the sections follow one another without a gap");

}  // namespace drill
