#pragma once
// The genre tables of the genre code directory: code -> name (315 entries, exact look-up), and
// key -> icon and key -> picture for the eighteen icon keys, looked up with shortening: the code
// loses its last character until a key matches, then "TK000000" answers.
//
// The tables are process-wide, built once when the first directory object of the process is made
// (under the lock of a function-local static, so objects made on two threads at once build them
// once) and kept until the module unloads. Each icon is its key's map symbol on a tile of its colour.
#include "platform/com/gui/icon.h"
#include "platform/com/gui/ole_picture.h"

#include <QImage>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emptydir {

// The icon keys in the order of the module's icons 301 to 318.
inline constexpr const char* kGenreIconKeys[] = {
    "TK000000", "TK01", "TK02", "TK03", "TK04", "TK05", "TK06", "TK07", "TK08",
    "TK09",     "TK0A", "TK0B", "TK0C", "TK0D", "TKFF", "TK0001", "TK000201", "TK000202"};
inline constexpr int kFirstGenreIconId = 301;
inline constexpr const char* kDefaultGenreIconKey = "TK000000";
inline constexpr int kGenreIconSide = 32;
inline constexpr int kGenreSmallIconSide = 16;

class GenreTables {
public:
    // The process's tables, built on the first call.
    static const GenreTables& instance();
    // How many times the tables were built in this process (once, whatever the threads did).
    static int builds();

    int nameCount() const { return static_cast<int>(names_.size()); }
    // The name of exactly this code.
    std::optional<std::string> name(std::string_view code) const;
    // The key answering a code by shortening ("TK0A0102" -> "TK0A", "ZZ" -> "TK000000"); nothing
    // when no key answers.
    std::optional<std::string> iconKey(std::string_view code) const;
    // The icon and the picture of the key answering the code: null when none answers.
    com::IconHandle icon(std::string_view code) const;
    com::Ptr<com::IPictureDisp> picture(std::string_view code) const;

private:
    GenreTables();

    std::map<std::string, std::string, std::less<>> names_;
    std::map<std::string, com::IconHandle, std::less<>> icons_;
    std::map<std::string, com::Ptr<com::IPictureDisp>, std::less<>> pictures_;
};

// The image of an icon key at a side of 32 or 16 pixels: the key's map symbol in white on a tile of
// the key's colour.
QImage genreIconImage(std::string_view key, int side);

}  // namespace emptydir
