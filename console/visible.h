// Text from outside the program (a path, an environment variable, a field of a file) made safe
// to write to a terminal: its control characters shown as escapes instead of acting.
#pragma once

#include <string>
#include <string_view>

namespace console {

// s with every C0 and C1 control character and DEL written as \xHH (Esc as \x1b), and every byte
// that is not part of well-formed UTF-8 as \xHH; all else as it is.
std::string visible(std::string_view s);

}  // namespace console
