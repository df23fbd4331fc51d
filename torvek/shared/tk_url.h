#pragma once
// The suite's "tk" links: the texts built for a map position and a user-database record, how they
// are split, classified and parsed, and the link record the main frame navigates with.
//
//   map position  tk://torvek/map/pos?longitude=<E..>&latitude=<N..>&realscale=<n>
//   card          tk://torvek/card?Type=<1 spot | 2 object>&Record=<id>
//   pages         tk://torvek/start/  tk://torvek/notfound/  tk://torvek/error/
//
// Keys and scheme are case-sensitive; nothing is percent-encoded or decoded. Links of any length are
// handled.
#include "torvekshared_export.h"

#include <cstdint>
#include <filesystem>
#include <map>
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

inline constexpr const char* kMapPositionLink = "tk://torvek/map/pos";
inline constexpr const char* kCardLink = "tk://torvek/card";
inline constexpr const char* kStartPageLink = "tk://torvek/start/";
inline constexpr const char* kNotFoundPageLink = "tk://torvek/notfound/";
inline constexpr const char* kErrorPageLink = "tk://torvek/error/";

TORVEKSHARED_EXPORT std::string BuildMapPositionUrl(int32_t longitude, int32_t latitude, int32_t realScale);
TORVEKSHARED_EXPORT std::string BuildCardUrl(int16_t type, int32_t record);

// Cuts at "?" as strtok does: leading "?" skipped, the head up to the next "?", the query up to the
// one after (later text dropped); the query is empty without one.
TORVEKSHARED_EXPORT void SplitUrlAtQuery(const std::string& text, std::string& head, std::string& query);
// Parts between "&" (empty ones skipped), each cut at its first "="; a part without "=" is a key with
// an empty value; a repeated key keeps its first value.
TORVEKSHARED_EXPORT void ParseUrlQuery(const std::string& query, std::map<std::string, std::string>& pairs);

TORVEKSHARED_EXPORT int GetUrlKind(const std::string& text);
// An empty head is accepted; missing coordinates give 0 for both, a missing scale 0. A value that
// is there must be well formed and in range (coordtext::readCoordinate; a scale of decimal digits
// within 32 bits), else the link is refused: false, and nothing is stored.
TORVEKSHARED_EXPORT bool ParseMapPositionUrl(const std::string& text, int32_t& longitude, int32_t& latitude,
                                             int32_t& realScale);
// Both values are stored when present; true only for type 1 or 2.
TORVEKSHARED_EXPORT bool ParseCardUrl(const std::string& text, int16_t& type, int32_t& record);

// The kind's name for people: "カード", "地図", "Ｗｅｂ"; empty for any other kind.
TORVEKSHARED_EXPORT std::string GetUrlKindName(int kind);

class TORVEKSHARED_EXPORT CTKUrl {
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
};

}  // namespace torvek
