// Text as a JSON string: how the program hands its texts to the page's JavaScript.
#pragma once

#include <string>
#include <string_view>

namespace console {

// s between double quotes, with the quote, the backslash and every control character escaped.
std::string json_quoted(std::string_view s);

}  // namespace console
