/*
 * Builds the form text of a search from a tree of restrictions. walk goes through the tree and
 * passes named values to addProperty and circles to addAround, all of them adding to one
 * QueryState. The state is order-dependent: the first key that names a search kind decides it, and
 * the position is gathered apart in `map`. BuildSearchQuery then adds the position, the result
 * count, the data source and a default answer form, or returns the first error met.
 */
#include "spotdirs/onlinedir/search_query.h"

#include "platform/com/exceptions.h"
#include "spotdirs/onlinedir/coordinate_text.h"
#include "spotdirs/onlinedir/form_value.h"
#include "spotdirs/onlinedir/web_texts.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

namespace onlinedir {

namespace {

constexpr unsigned kLongitudeGiven = 1;
constexpr unsigned kLatitudeGiven = 2;
constexpr unsigned kOutFormGiven = 0x20;

// The prefix ends in "&" because the key follows it directly.
struct KindKey {
    std::string_view formKey;
    std::string_view prefix;
    unsigned flags;
};

// The keys that choose the search kind while it is open.
constexpr KindKey kKindKeys[] = {
    {"Name", "SbmtPB=SRCH_NAME&", 0},          {"NmYm", "SbmtPB=SRCH_NAMEY&", kFormKatakana},
    {"Tel", "SbmtPB=SRCH_TEL&", kFormPhone},   {"Address", "SbmtPB=SRCH_ADR&", 0},
    {"AddressYomi", "SbmtPB=SRCH_ADRY&", kFormKatakana}, {"POSTAL", "SbmtPB=SRCH_ZIP&", kFormDigits},
};

struct QueryState {
    std::string text;
    bool kindOpen = true;
    unsigned bits = 0;
    std::string map;
    bool failed = false;
    std::string error;
};

std::string valueText(const com::Variant& value) {
    if (value.type() == com::VT_BSTR) return std::string(com::bstrView(value.bstrVal));
    try {
        com::Variant text = value.convertedTo(com::VT_BSTR);
        return std::string(com::bstrView(text.bstrVal));
    } catch (...) {
        // A value that cannot be written as text is sent empty.
        return {};
    }
}

bool makesPair(spotdir::IS sign) {
    return sign == spotdir::IS_EQ || sign == spotdir::IS_MATCH || sign == spotdir::IS_CONTAIN || sign == spotdir::IS_BEGIN;
}

void appendPair(QueryState& q, std::string_view prefix, std::string_view key, const std::string& value) {
    if (!q.text.empty()) q.text += '&';
    q.text += prefix;
    q.text += key;
    q.text += '=';
    q.text += value;
}

void addProperty(QueryState& q, const spotdirs::Restriction& r) {
    std::string name(com::bstrView(r.name.get()));
    std::string value = valueText(r.value);
    auto key = formKeyOf(name);
    if (!key) {
        // Names the service does not know are left out, except the answer form the caller chooses.
        if (name != "OutForm") return;
        // Keeps BuildSearchQuery from adding its own "OutForm=POIX".
        q.bits |= kOutFormGiven;
        if (makesPair(r.sign)) appendPair(q, {}, "OutForm", ConvertFormValue(value, 0));
        return;
    }
    if (*key == "Longitude" || *key == "Latitude") {
        bool longitude = *key == "Longitude";
        unsigned bit = longitude ? kLongitudeGiven : kLatitudeGiven;
        // The first value given for a coordinate counts; later ones are ignored.
        if (q.bits & bit) return;
        q.bits |= bit;
        auto number = static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
        if (longitude) q.map = InternalFormatLongitude10(number) + q.map;
        else q.map += InternalFormatLatitude10(number);
        return;
    }

    std::string_view prefix;
    unsigned flags = 0;
    bool required = false;
    // The first kind key closes the choice: it alone gets a prefix and must have a value. Tel with
    // "03" gives "SbmtPB=SRCH_TEL&Tel=%30%33".
    if (q.kindOpen) {
        for (const KindKey& k : kKindKeys) {
            if (k.formKey != *key) continue;
            prefix = k.prefix;
            flags = k.flags;
            required = true;
            q.kindOpen = false;
        }
    } else if (*key == "PrfCd") {
        flags = kFormPrefecture;
    } else if (*key == "NTTGenre") {
        flags = kFormCode;
    } else if (*key == "Genre") {
        flags = kFormCode;
        value = shortenGenre(std::move(value));
    }

    std::string converted = ConvertFormValue(value, flags);
    // A telephone number of "abc", for example, is filtered down to nothing.
    if (required && converted.empty()) {
        q.failed = true;
        q.error = kTextBadValue;
        return;
    }
    // As the search kind, a postal code is bare digits by now: "100-0001" gives seven and passes,
    // "100-01" gives five and fails.
    if (*key == "POSTAL" && converted.size() < 7) {
        q.failed = true;
        q.error = kTextShortZip;
        return;
    }
    if (!makesPair(r.sign)) return;
    appendPair(q, prefix, *key, converted);
}

void addAround(QueryState& q, const spotdirs::Restriction& r) {
    // A circle replaces the position gathered so far, and both bits keep later coordinates from
    // adding to it. A radius of 1500 is written "1.5".
    q.bits |= kLongitudeGiven | kLatitudeGiven;
    char radius[64];
    std::snprintf(radius, sizeof radius, "%.1f", r.radius * 0.001);
    q.map = InternalFormatLongitude10(r.longitude) + InternalFormatLatitude10(r.latitude) + "&Radius=" + radius;
}

// Nested sets are flattened in order, depth first, so the earliest kind key anywhere in the tree
// decides the search. A failure ends every level, as each checks for it after the call.
void walk(QueryState& q, const std::vector<spotdirs::Restriction>& items) {
    for (const auto& r : items) {
        switch (r.kind) {
            case spotdir::RT_RS: walk(q, r.members); break;
            case spotdir::RT_PR: addProperty(q, r); break;
            case spotdir::RT_AR: addAround(q, r); break;
            default: break;
        }
        if (q.failed) return;
    }
}

}  // namespace

std::optional<std::string_view> formKeyOf(std::string_view property) {
    // The sizes are compared because strncasecmp, limited to the property's length, would also
    // accept a mere beginning of a longer name.
    for (const KeyEntry& e : KeyTable)
        if (e.property.size() == property.size() && strncasecmp(e.property.data(), property.data(), property.size()) == 0)
            return e.formKey;
    return std::nullopt;
}

// Cuts zero pairs off the end of an eight-character code, down to four characters: "12345600"
// gives "123456", "12340000" gives "1234". "12340056" stays, since the middle pair is looked at
// only once the last is gone.
std::string shortenGenre(std::string value) {
    if (value.size() != 8) return value;
    if (value.compare(6, 2, "00") == 0) {
        value.resize(6);
        if (value.compare(4, 2, "00") == 0) value.resize(4);
    }
    return value;
}

SearchQuery BuildSearchQuery(const spotdirs::RestrictionList& set, std::string_view dataSource, int32_t maxResults) {
    QueryState q;
    walk(q, set.items);
    if (q.failed) return {false, {}, q.error};
    // A position alone leaves the text empty and makes no query.
    if (q.text.empty()) return {};
    // One coordinate without the other is not sent.
    if (!q.map.empty() && (q.bits & (kLongitudeGiven | kLatitudeGiven)) == (kLongitudeGiven | kLatitudeGiven))
        q.text += "&MAP=" + q.map;
    q.text += "&RtnNum=" + std::to_string(maxResults);
    // The source is added without conversion, so it has to be form text already.
    q.text += "&DataSrc=";
    q.text += dataSource;
    if (!(q.bits & kOutFormGiven)) q.text += "&OutForm=POIX";
    return {true, std::move(q.text), {}};
}

// Copies the caller's set into a list first; the other overload does the building.
SearchQuery BuildSearchQuery(const spotdir::RESTRICTIONSET* set, std::string_view dataSource, int32_t maxResults) {
    spotdirs::RestrictionList list;
    try {
        list = spotdirs::copyRestrictionSet(set);
    } catch (...) {
        // A restriction set that cannot be copied is a bad value to the caller.
        return {false, {}, kTextBadValue};
    }
    return BuildSearchQuery(list, dataSource, maxResults);
}

}  // namespace onlinedir
