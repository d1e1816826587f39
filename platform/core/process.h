#pragma once
// Starting other programs: always with an argument vector, never through a shell, so a path
// with blanks, quotes or other characters a shell would read reaches the program as it is.
#include <functional>
#include <string>
#include <vector>

namespace sys {

// Starts Program (a name without "/" is looked up in PATH) with Args as its arguments after its
// own name. Its input is /dev/null; with DiscardOutput its output and errors go there too. The
// child is waited for on a thread of its own, so it never stays a zombie; OnExit, when given,
// runs on that thread with its exit status (-1 when a signal ended it). False when it could not
// be started (OnExit then does not run).
bool StartProcess(const std::string& Program, const std::vector<std::string>& Args,
                  std::function<void(int ExitStatus)> OnExit = {}, bool DiscardOutput = false);

} // namespace sys
