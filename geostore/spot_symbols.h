#pragma once
// Which symbol of the suite's map symbol set (platform/art/maki, named by file) stands for a spot:
// the genre icon keys with their tile colours, and the built-in icons of a user database by
// number. Data only: whoever makes the pictures draws them (platform/art).
#include <array>
#include <cstdint>
#include <string_view>

namespace geostore {

struct GenreSymbol {
    std::string_view key;     // the genre icon key, "TK09"
    std::string_view symbol;  // the symbol's name, "restaurant"
    uint32_t ground;          // the tile's colour, 0xRRGGBB
};

// One row for each genre icon key; the keys the hosts choose for kinds of their own (TK0001,
// TK000201, TK000202) have plain shapes, being no kind of place.
inline constexpr std::array<GenreSymbol, 18> kGenreSymbols = {{
    {"TK000000", "marker", 0x5A6F8A},
    {"TK01", "rail", 0x1F5FA8},
    {"TK02", "town-hall", 0x55657A},
    {"TK03", "hospital-JP", 0xD03A3A},
    {"TK04", "school-JP", 0x8A5A2B},
    {"TK05", "bank-JP", 0x2D7D6A},
    {"TK06", "stadium", 0x2E9E4F},
    {"TK07", "amusement-park", 0xD6692A},
    {"TK08", "lodging", 0x6A4FB0},
    {"TK09", "restaurant", 0xE07B1F},
    {"TK0A", "shop", 0xC2407A},
    {"TK0B", "village", 0x6F7F32},
    {"TK0C", "commercial", 0x3F5273},
    {"TK0D", "attraction", 0xC7930F},
    {"TKFF", "star", 0x7F8C8D},
    {"TK0001", "circle", 0x1E6ED2},
    {"TK000201", "triangle", 0x2A9D8F},
    {"TK000202", "square", 0x8E44AD},
}};

// The symbol of a genre icon key; empty for a key without one.
constexpr std::string_view genreSymbol(std::string_view key) {
    for (const GenreSymbol& row : kGenreSymbols)
        if (row.key == key) return row.symbol;
    return {};
}

// The symbols of the built-in icons of a user database, icon n at index n - 1: the general marker
// first (the first kind of a new database takes icon 1), then places and services by name.
inline constexpr std::array<std::string_view, 171> kBuiltinIconSymbols = {{
    "marker", "aerialway", "airfield", "airport", "alcohol-shop", "amusement-park", "animal-shelter",
    "aquarium", "art-gallery", "attraction", "bakery", "bank-JP", "bar", "baseball", "basketball", "bbq",
    "beach", "beer", "bicycle-share", "bicycle", "bowling-alley", "bridge", "building", "bus", "cafe",
    "campsite", "car-rental", "car-repair", "car", "casino", "castle-JP", "caution", "cemetery-JP",
    "charging-station", "cinema", "circle", "city", "clothing-store", "college-JP", "commercial",
    "communications-tower", "confectionery", "construction", "convenience", "cross", "dam", "danger",
    "dentist", "diamond", "doctor", "dog-park", "drinking-water", "embassy", "emergency-phone", "entrance",
    "farm", "fast-food", "ferry-JP", "fire-station-JP", "fitness-centre", "florist", "fuel", "furniture",
    "gaming", "garden-centre", "garden", "gift", "globe", "golf", "grocery", "hairdresser", "harbor",
    "hardware", "heart", "heliport", "highway-rest-area", "historic", "home", "horse-riding", "hospital-JP",
    "hot-spring", "ice-cream", "industry", "information", "jewelry-store", "karaoke", "landmark-JP",
    "laundry", "library", "lighthouse-JP", "lodging", "mobile-phone", "monument-JP", "mountain", "museum",
    "music", "natural", "nightclub", "observation-tower", "optician", "paint", "park", "parking-garage",
    "parking-paid", "parking", "pharmacy", "picnic-site", "place-of-worship", "playground", "police-JP",
    "post-JP", "racetrack-horse", "racetrack", "rail-light", "rail-metro", "rail", "ranger-station",
    "recycling", "religious-buddhist", "religious-christian", "religious-jewish", "religious-muslim",
    "religious-shinto", "residential-community", "restaurant-bbq", "restaurant-noodle", "restaurant-pizza",
    "restaurant-seafood", "restaurant-sushi", "restaurant", "road-accident", "school-JP", "shelter", "shoe",
    "shop", "skiing", "slipway", "soccer", "square", "stadium", "star", "suitcase", "swimming",
    "table-tennis", "taxi", "teahouse", "telephone", "tennis", "terminal", "theatre", "toilet", "toll",
    "town-hall", "town", "triangle", "tunnel", "veterinary", "viewpoint", "village", "volcano", "volleyball",
    "warehouse", "waste-basket", "watch", "water", "waterfall", "watermill", "wetland", "wheelchair",
    "windmill", "zoo",
}};

// The symbols of the 49 marks a car navigation point carries (mark n at index n): the plain marker
// first, the home mark second, then the places a driver marks most.
inline constexpr std::array<std::string_view, 49> kNaviMarkSymbols = {{
    "marker", "home", "restaurant", "cafe", "fast-food", "bar", "fuel", "charging-station", "parking",
    "car-repair", "car-rental", "lodging", "convenience", "shop", "grocery", "hospital-JP", "pharmacy",
    "school-JP", "bank-JP", "post-JP", "police-JP", "fire-station-JP", "town-hall", "rail", "bus", "airport",
    "ferry-JP", "golf", "swimming", "park", "beach", "campsite", "hot-spring", "mountain", "viewpoint",
    "castle-JP", "religious-shinto", "religious-buddhist", "museum", "zoo", "aquarium", "amusement-park",
    "stadium", "cinema", "music", "toilet", "information", "heart", "star",
}};

}  // namespace geostore
