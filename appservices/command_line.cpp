/*
 * Makes one pass over the text with a small state machine: current collects the argument, quoted
 * tells whether blanks belong to it, and inArgument whether there is something to emit.
 * Backslashes are taken as a whole run, because their meaning depends on whether a quote follows.
 */
#include "appservices/command_line.h"

namespace appservices {

std::vector<std::string> SplitCommandLine(std::string_view text) {
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;  // an argument has started, even an empty quoted one
    bool quoted = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            std::size_t n = 0;
            while (i < text.size() && text[i] == '\\') {
                ++n;
                ++i;
            }
            inArgument = true;
            if (i < text.size() && text[i] == '"') {
                current.append(n / 2, '\\');
                if (n % 2 == 1) {
                    current += '"';
                    ++i;
                }
                // an even count leaves the quote to group, below
            } else {
                current.append(n, '\\');
            }
            continue;
        }
        if (c == '"') {
            inArgument = true;
            // The doubled quote leaves quoting on, so "a""b c" is the single argument a"b c.
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                current += '"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) {
                args.push_back(std::move(current));
                // A moved-from string has an unspecified value, so it is emptied before reuse.
                current.clear();
                inArgument = false;
            }
            ++i;
            continue;
        }
        current += c;
        inArgument = true;
        ++i;
    }
    // An unclosed quote is no error: its argument runs to the end of the text.
    if (inArgument) args.push_back(std::move(current));
    return args;
}

}  // namespace appservices
