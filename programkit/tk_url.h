#pragma once
// The main program's view of the suite's "tk" links (their text lives in appservices/tk_link.h):
// which view a link opens, and the link record the main frame navigates with.
#include "appservices/tk_link.h"
#include "programkit_export.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace chartview {
class CLls;
}

namespace torvek {

// Link kinds; 0, 1 and 2 are also the frame's view kinds (card, map, web).
inline constexpr int kUrlKindOtherTk = -1;
inline constexpr int kUrlKindCard = 0;
inline constexpr int kUrlKindMapPosition = 1;
inline constexpr int kUrlKindNotTk = 2;

PROGRAMKIT_EXPORT int GetUrlKind(const std::string& text);

// The kind's name for people: "カード", "地図", "Ｗｅｂ"; empty for any other kind.
PROGRAMKIT_EXPORT std::string GetUrlKindName(int kind);

class PROGRAMKIT_EXPORT CTKUrl {
public:
    CTKUrl(std::string title, std::string url);
    explicit CTKUrl(const chartview::CLls& shortcut);
    CTKUrl(std::string title, int32_t longitude, int32_t latitude, int32_t realScale);
    CTKUrl(std::string title, int16_t type, int32_t record);
    CTKUrl(const CTKUrl&) = default;
    CTKUrl& operator=(const CTKUrl&) = default;
    virtual ~CTKUrl() = default;

    std::string GetTitle() const { return title_; }
    std::string GetUrl() const { return url_; }
    // The map position the link names, read once when the record is made; none for a link that
    // names no position or one the reader refuses.
    const std::optional<tklink::MapPosition>& GetPosition() const { return position_; }
    int GetKind() const { return GetUrlKind(url_); }
    std::string GetKindName() const { return GetUrlKindName(GetKind()); }
    // The title followed by the kind's name in brackets: "title (kind)".
    std::string GetDisplayName() const { return title_ + " (" + GetKindName() + ")"; }

    // Writes the link's map position as a map shortcut file; false when it is no map position or the
    // file cannot be written.
    bool SaveAsShortcut(const std::filesystem::path& path) const;

private:
    std::string title_;
    std::string url_;
    std::optional<tklink::MapPosition> position_;
};

}  // namespace torvek
