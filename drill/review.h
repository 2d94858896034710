// The review: a run over the questions that the record has due, each in its own section's
// question screen and reveal, between a title screen and a screen that sums the run up.
#pragma once

namespace drill {

// Runs the review of the open bank: the title screen, the questions due, the summary; or, with
// nothing due, a notice of when the next question comes back. Esc leaves it as it leaves a
// section: on the title screen before any question, at a continue prompt with the summary.
void REVIEW();

}  // namespace drill
