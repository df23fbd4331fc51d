#pragma once
// The form text of a web search: a host's restriction set turned into the pairs of one POST body.
#include "appservices/spot_directory.h"
#include "spotdirs/common/restriction_copy.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace onlinedir {

struct KeyEntry {
    std::string_view property;
    std::string_view formKey;
};

// Spot property names and the form keys they are sent under.
inline constexpr std::array<KeyEntry, 11> KeyTable = {{
    {"Longitude", "Longitude"},
    {"Latitude", "Latitude"},
    {"Name", "Name"},
    {"NamePronounce", "NmYm"},
    {"ZipCode", "POSTAL"},
    {"Address", "Address"},
    {"AddressPronounce", "AddressYomi"},
    {"Tel", "Tel"},
    {"PrefCode", "PrfCd"},
    {"TK99GenreCode", "Genre"},
    {"TownpageGenreCode", "NTTGenre"},
}};

// The form key of a property name, found without regard to case.
std::optional<std::string_view> formKeyOf(std::string_view property);

struct SearchQuery {
    bool ok = true;
    std::string text;   // the pairs, without "?App=...&" in front
    std::string error;  // why the set was refused (ok false)
};

// The pairs of a restriction set, then "&MAP=" (both coordinates given), "&RtnNum=", "&DataSrc="
// and "&OutForm=POIX" (unless the set names "OutForm"); an empty text when the set gives no pair.
// A value the service cannot take refuses the set with the message for the user.
SearchQuery BuildSearchQuery(const spotdirs::RestrictionList& set, std::string_view dataSource, int32_t maxResults);
// The same from a host's records; a malformed set is refused.
SearchQuery BuildSearchQuery(const spotdir::RESTRICTIONSET* set, std::string_view dataSource, int32_t maxResults);

// "TK010000" -> "TK01", "TK010200" -> "TK0102"; anything but eight characters stays.
std::string shortenGenre(std::string value);

}  // namespace onlinedir
