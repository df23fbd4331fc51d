/*
 * Builds the quoted Exec path in one pass over its characters: 100%$ becomes "100%%\$", quotes
 * included.
 */
#include "programkit/desktop_entry.h"

namespace torvek {

std::string DesktopExecQuoted(std::string_view path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace torvek
