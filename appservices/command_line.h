#pragma once
// A command-line text split into arguments the way Windows programs split theirs, so a text a
// caller wrote for a command line reaches a program started with an argument list (never a shell)
// as the same arguments:
//   - blanks and tabs outside double quotes separate arguments;
//   - double quotes group and are removed ("a b" is one argument a b; "" is an empty argument);
//   - inside quotes, "" gives one literal quote;
//   - 2n backslashes before a quote give n backslashes (the quote then groups), 2n+1 give n and a
//     literal quote (\" is a quote); backslashes before anything else stay as they are.
#include <string>
#include <string_view>
#include <vector>

namespace appservices {

std::vector<std::string> SplitCommandLine(std::string_view text);

}  // namespace appservices
