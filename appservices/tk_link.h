#pragma once
// The suite's "tk" links as text: how a map position and a user-database record are written as a
// link, and how a link is split, classified and read back. Every program that writes or reads these
// links (the main program, NavPilot, LinkOpen, the camera map tool, the services' program start)
// goes through here.
//
//   map position  tk://torvek/map/pos?longitude=<E..>&latitude=<N..>&realscale=<n>
//   card          tk://torvek/card?Type=<1 spot | 2 object>&Record=<id>
//   pages         tk://torvek/start/  tk://torvek/notfound/  tk://torvek/error/
//
// Keys and scheme are case-sensitive; nothing is percent-encoded or decoded. Links of any length
// are handled: they arrive from web pages, other programs and files.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tklink {

inline constexpr const char* kMapPositionLink = "tk://torvek/map/pos";
inline constexpr const char* kCardLink = "tk://torvek/card";
inline constexpr const char* kStartPageLink = "tk://torvek/start/";
inline constexpr const char* kNotFoundPageLink = "tk://torvek/notfound/";
inline constexpr const char* kErrorPageLink = "tk://torvek/error/";

// What a program whose map a link moves says of a map-position link whose place or scale is not well
// formed (ReadMapPosition refuses it): the map stays where it is.
inline constexpr const char* kMalformedMapLinkMessage =
    "地図のリンクの経度、緯度または縮尺が正しくないため、地図を移動できません。";

// A map position as a link carries it: 1/256 arc-second and the real scale R of 1:R (0 keeps the
// map's scale).
struct MapPosition {
    int32_t longitude = 0;
    int32_t latitude = 0;
    int32_t realScale = 0;
    friend bool operator==(const MapPosition&, const MapPosition&) = default;
};

// The link of a map position, its seconds rounded to the tenth (so a link read and written again
// is the same text); without a scale the link names none (the map keeps its own).
std::string MapPositionLink(int32_t longitude, int32_t latitude, std::optional<int32_t> realScale);
// The same link over coordinate texts the caller has written (a page that shows its own rounding
// of the position links to what it shows); no scale.
std::string MapPositionLinkOfTexts(const std::string& longitude, const std::string& latitude);
std::string CardLink(int16_t type, int32_t record);

// Cuts at "?" as strtok does: leading "?" skipped, the head up to the next "?", the query up to the
// one after (later text dropped); the query is empty without one.
void SplitAtQuery(const std::string& text, std::string& head, std::string& query);
// Parts between "&" (empty ones skipped), each cut at its first "="; a part without "=" is a key
// with an empty value; a repeated key keeps its first value.
void ParseQuery(const std::string& query, std::map<std::string, std::string>& pairs);

// Whether the link's head names a map position, a card or "tk:" at all.
bool IsTk(const std::string& text);
bool IsMapPosition(const std::string& text);
bool IsCard(const std::string& text);

// The position a map-position link names. An empty head is accepted; missing coordinates give 0
// for both, a missing scale 0. A value that is there must be well formed and in range (a
// coordinate text, a scale of decimal digits within 32 bits), else the link is refused.
std::optional<MapPosition> ReadMapPosition(const std::string& text);
// The card a card link names: both values are read when present; true only for type 1 or 2.
bool ReadCard(const std::string& text, int16_t& type, int32_t& record);

}  // namespace tklink
