/*
 * Path handling on UTF-16 text; only the current-directory lookup asks the system anything, so no
 * path is checked for existence. Each function that splits or joins paths first turns backslashes
 * into "/". ResolvePath anchors a relative path at the current directory through JoinPath, and
 * ToFileSystemPath makes the bytes for the file system as a separate step.
 */
#include "xmldom/path.h"

#include <unistd.h>

#include <vector>

#include "platform/text/utf.h"

namespace uDOX {

std::u16string NormalizeSeparators(std::u16string path) {
    for (char16_t& c : path)
        if (c == u'\\') c = u'/';
    return path;
}

bool IsAbsolutePath(const std::u16string& path) { return !path.empty() && (path[0] == u'/' || path[0] == u'\\'); }

std::u16string DirectoryOf(const std::u16string& path) {
    std::u16string normal = NormalizeSeparators(path);
    std::size_t slash = normal.rfind(u'/');
    return slash == std::u16string::npos ? std::u16string() : normal.substr(0, slash + 1);
}

// The base needs its final "/", as DirectoryOf leaves it: "/a/b" and "c" give "/a/bc".
std::u16string JoinPath(const std::u16string& base, const std::u16string& relative) {
    std::u16string result = NormalizeSeparators(base);
    std::u16string rel = NormalizeSeparators(relative);
    std::size_t i = 0;
    while (i < rel.size()) {
        bool segmentStart = !result.empty() && result.back() == u'/';
        if (segmentStart && rel.compare(i, 2, u"./") == 0) {
            i += 2;
            continue;
        }
        if (segmentStart && rel.compare(i, 3, u"../") == 0) {
            if (result != u"/") {  // above the root is the root
                // Dropping the final "/" lets rfind find the one before the last segment: "/a/b/"
                // with "../c" becomes "/a/b", then "/a/", then "/a/c".
                result.pop_back();
                std::size_t slash = result.rfind(u'/');
                result.erase(slash == std::u16string::npos ? 0 : slash + 1);
            }
            i += 3;
            continue;
        }
        result += rel[i++];
    }
    return result;
}

std::u16string CurrentDirectory() {
    std::vector<char> buffer(2048);
    // Fails too when the directory does not fit the buffer; ResolvePath then returns a path that
    // is still relative.
    if (!getcwd(buffer.data(), buffer.size())) return std::u16string();
    std::u16string dir = text::toUtf16(buffer.data());
    if (dir.empty() || dir.back() != u'/') dir += u'/';
    return dir;
}

std::u16string ResolvePath(const std::u16string& path) {
    std::u16string normal = NormalizeSeparators(path);
    // Returned without folding, so "./" and "../" stay in an absolute path.
    if (IsAbsolutePath(normal)) return normal;
    return JoinPath(CurrentDirectory(), normal);
}

std::optional<std::string> ToFileSystemPath(const std::u16string& path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        char16_t c = path[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
                ++i;
                continue;
            }
            return std::nullopt;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
        // A C string would end at the zero and name a different file.
        if (c == 0) return std::nullopt;
    }
    return text::toUtf8(path);
}

}  // namespace uDOX
