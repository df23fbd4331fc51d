#include "programkit/file_extension.h"

#include "platform/text/ascii_case.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace torvek {
namespace {

// The longest path a shell argument held (MAX_PATH less its terminating zero).
constexpr std::size_t kMaxPathChars = 259;

}  // namespace

bool IsFileOfExtension(std::string_view path, std::string_view extension) {
    // Only a quoted path has a closing quote to cut at: a double quote inside an unquoted path
    // is part of the file's name.
    const bool quoted = !path.empty() && path.front() == '"';
    if (quoted) path.remove_prefix(1);
    std::string text(path.substr(0, kMaxPathChars));
    if (const auto quote = text.rfind('"'); quoted && quote != std::string::npos) text.erase(quote);
    if (text.empty()) return false;

    std::error_code ec;
    std::filesystem::path file = std::filesystem::absolute(text, ec);
    if (ec) file = text;
    if (std::filesystem::is_symlink(file, ec)) {
        // A link to a link ends at the last one's target; a dangling link keeps its own name.
        const std::filesystem::path target = std::filesystem::canonical(file, ec);
        if (!ec) file = target;
    }
    const std::string full = file.string();
    const auto dot = full.rfind('.');
    if (dot == std::string::npos) return false;
    return text::equalsIgnoreAsciiCase(std::string_view(full).substr(dot), extension);
}

}  // namespace torvek
