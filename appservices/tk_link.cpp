// The tk links. The parsers cut texts as the peers' strtok-based code does, but over whole texts.
#include "appservices/tk_link.h"

#include "appservices/coordinate_text_core.h"

#include <cstdlib>
#include <limits>
#include <vector>

namespace tklink {

namespace {

// The non-empty pieces between separators, as repeated strtok calls give them.
std::vector<std::string> tokens(const std::string& text, char separator, size_t limit) {
    std::vector<std::string> out;
    size_t at = 0;
    while (out.size() < limit) {
        // Steps over a whole run of separators, so no piece is empty; one at the very end leaves
        // nothing to find and stops the loop.
        at = text.find_first_not_of(separator, at);
        if (at == std::string::npos)
            break;
        const size_t end = text.find(separator, at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The leading decimal number as atoi reads it, without atoi's undefined overflow.
long long leadingNumber(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// The fraction of a second the links' coordinate texts carry.
constexpr coordtext::FractionUnit kLinkFraction = coordtext::FractionUnit::Tenths;

// A scale denominator: decimal digits only, within 32 bits (0 keeps the map's scale).
std::optional<int32_t> realScaleOf(const std::string& text) {
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // value is at most 2147483647 before the multiplication, so the 64-bit product cannot
        // overflow however long the text; 99999999999 is refused at its tenth digit.
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int32_t>::max())
            return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

// A missing key and an empty value look the same to the callers, so "realscale=" reads like a link
// without a scale.
std::string valueOf(const std::map<std::string, std::string>& pairs, const char* key) {
    auto it = pairs.find(key);
    return it == pairs.end() ? std::string() : it->second;
}

}  // namespace

// The texts go in unchecked and unencoded: an "&" or "?" inside one would end its value when the
// link is read.
std::string MapPositionLinkOfTexts(const std::string& longitude, const std::string& latitude) {
    return std::string(kMapPositionLink) + "?longitude=" + longitude + "&latitude=" + latitude;
}

std::string MapPositionLink(int32_t longitude, int32_t latitude, std::optional<int32_t> realScale) {
    // Rounded to the tenth, so that a link read and written again names the same position.
    std::string link =
        MapPositionLinkOfTexts(coordtext::formatCoordinateRoundedTenths(longitude, coordtext::Axis::Longitude),
                               coordtext::formatCoordinateRoundedTenths(latitude, coordtext::Axis::Latitude));
    // Only an absent scale is left out; 0 is written as "&realscale=0".
    if (realScale)
        link += "&realscale=" + std::to_string(*realScale);
    return link;
}

std::string CardLink(int16_t type, int32_t record) {
    return std::string(kCardLink) + "?Type=" + std::to_string(type) + "&Record=" + std::to_string(record);
}

void SplitAtQuery(const std::string& text, std::string& head, std::string& query) {
    // Both pieces are copied before an output is assigned, so head or query may be the same string
    // as text. "?a=1" gives the head "a=1" and an empty query.
    const std::vector<std::string> parts = tokens(text, '?', 2);
    head = parts.size() > 0 ? parts[0] : std::string();
    query = parts.size() > 1 ? parts[1] : std::string();
}

void ParseQuery(const std::string& query, std::map<std::string, std::string>& pairs) {
    // pairs is not cleared and emplace does not overwrite, so entries the caller left in the map
    // win over the query's.
    for (const std::string& part : tokens(query, '&', std::string::npos)) {
        const size_t equals = part.find('=');
        if (equals == std::string::npos)
            pairs.emplace(part, std::string());
        else
            pairs.emplace(part.substr(0, equals), part.substr(equals + 1));
    }
}

namespace {
std::string headOf(const std::string& text) {
    std::string head, query;
    SplitAtQuery(text, head, query);
    return head;
}
}  // namespace

// These three search the head alone, so a tk link carried in another address's query does not
// count.
bool IsTk(const std::string& text) { return contains(headOf(text), "tk:"); }
bool IsMapPosition(const std::string& text) { return contains(headOf(text), kMapPositionLink); }
bool IsCard(const std::string& text) { return contains(headOf(text), kCardLink); }

std::optional<MapPosition> ReadMapPosition(const std::string& text) {
    std::string head, query;
    SplitAtQuery(text, head, query);
    // The head is empty only when the text is empty or all "?"; the query is then empty too and
    // the result is 0, 0 with scale 0.
    if (!head.empty() && !contains(head, kMapPositionLink))
        return std::nullopt;
    std::map<std::string, std::string> pairs;
    ParseQuery(query, pairs);
    const std::string lon = valueOf(pairs, "longitude");
    const std::string lat = valueOf(pairs, "latitude");
    const std::string scale = valueOf(pairs, "realscale");
    // A value that is there must be one, or the map would go somewhere the link never named.
    const std::optional<int32_t> lonValue =
        lon.empty() ? std::optional<int32_t>(0)
                    : coordtext::readCoordinate(lon, coordtext::Axis::Longitude, kLinkFraction);
    const std::optional<int32_t> latValue =
        lat.empty() ? std::optional<int32_t>(0)
                    : coordtext::readCoordinate(lat, coordtext::Axis::Latitude, kLinkFraction);
    const std::optional<int32_t> scaleValue = scale.empty() ? std::optional<int32_t>(0) : realScaleOf(scale);
    if (!lonValue || !latValue || !scaleValue)
        return std::nullopt;
    const bool both = !lon.empty() && !lat.empty();
    return MapPosition{both ? *lonValue : 0, both ? *latValue : 0, *scaleValue};
}

bool ReadCard(const std::string& text, int16_t& type, int32_t& record) {
    std::string head, query;
    SplitAtQuery(text, head, query);
    if (!contains(head, kCardLink))
        return false;
    std::map<std::string, std::string> pairs;
    ParseQuery(query, pairs);
    const std::string typeText = valueOf(pairs, "Type");
    const std::string recordText = valueOf(pairs, "Record");
    if (typeText.empty() || recordText.empty())
        return false;
    // Both outputs are set before the type is judged: Type=3 returns false yet leaves 3 and the
    // record with the caller, while the earlier returns touch neither.
    type = static_cast<int16_t>(leadingNumber(typeText));
    record = static_cast<int32_t>(leadingNumber(recordText));
    return type == 1 || type == 2;
}

}  // namespace tklink
