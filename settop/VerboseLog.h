#pragma once
// The simulator's one line per served request (--verbose), on the standard output.

#include <string>

namespace revazavu::sim {

// Writes `line` and a newline as one piece, flushed, so lines of several connections never
// mix and a script reading the output sees each line at once.
void VerboseLine(const std::string& line);

} // namespace revazavu::sim
