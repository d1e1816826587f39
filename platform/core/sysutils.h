#pragma once
// Text helpers with the exact rules the system's code relies on.
#include <string>
#include <string_view>

namespace sys {

// Removes leading and trailing characters at or below the blank (control characters too).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

} // namespace sys
