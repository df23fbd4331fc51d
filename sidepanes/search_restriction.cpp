#include "sidepanes/search_restriction.h"

#include "corebag/corebag_interfaces.h"
#include "platform/com/enumerators.h"
#include "platform/com/exceptions.h"
#include "uicontrols/spotpick/restriction_builders.h"

#include <utility>
#include <vector>

namespace sidepanes {

using spotdir::IS;
using spotdir::RESTRICTION;
using spotdir::RESTRICTIONSET;

namespace {

struct PropertySign {
    std::string_view code;
    IS sign;
};
constexpr PropertySign kSearchPropertyTable[] = {
    {"Address", spotdir::IS_BEGIN}, {"AddressPronounce", spotdir::IS_BEGIN}, {"Keyword", spotdir::IS_CONTAIN},
    {"Name", spotdir::IS_CONTAIN},  {"NamePronounce", spotdir::IS_CONTAIN},  {"Tel", spotdir::IS_MATCH},
    {"ZipCode", spotdir::IS_MATCH},
};

// One restriction built and not yet handed to a set.
struct RestrictionDeleter {
    void operator()(RESTRICTION* r) const { dirclient::FreeRestriction(r); }
};
using RestrictionPtr = std::unique_ptr<RESTRICTION, RestrictionDeleter>;

// Only ASCII white space is cut: a full-width space is part of what the user searches for.
std::string_view trimAscii(std::string_view s) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Running out of memory is never taken for a missing value: the build fails as a whole.
void throwIfOutOfMemory(com::HRESULT hr) {
    if (hr == com::E_OUTOFMEMORY) throw com::OleException(hr);
}

// A value of a bag; a read that fails gives VT_EMPTY, as a missing value does.
com::Variant readValue(corebag::ICoreBag* bag, const char* name) {
    com::Variant value;
    const com::HRESULT hr = bag->Read(name, value.put(), nullptr);
    throwIfOutOfMemory(hr);
    if (com::FAILED(hr)) value.clear();
    return value;
}

com::Ptr<corebag::ICoreBag> bagOf(com::IUnknown* object) {
    if (!object) return nullptr;
    return com::Ptr<com::IUnknown>(object).query<corebag::ICoreBag>();
}

// The items of a collection, each as a bag (null for an item without one), in order. The suite's
// collections hand out an enumerator of objects; one of variants is taken as well.
std::vector<com::Ptr<corebag::ICoreBag>> itemsOf(corebag::IObjectCollection* collection) {
    std::vector<com::Ptr<corebag::ICoreBag>> items;
    com::Ptr<com::IUnknown> unknown;
    if (com::FAILED(collection->get__NewEnum(unknown.put())) || !unknown) return items;
    auto bagOfObject = [](com::IUnknown* object) {
        return object ? com::Ptr<com::IUnknown>(object).query<corebag::ICoreBag>() : nullptr;
    };
    if (auto objects = unknown.query<com::IEnumUnknown>()) {
        for (;;) {
            com::Ptr<com::IUnknown> item;
            uint32_t fetched = 0;
            if (objects->Next(1, item.put(), &fetched) != com::S_OK || fetched != 1) break;
            items.push_back(bagOfObject(item.get()));
        }
    } else if (auto variants = unknown.query<com::IEnumVARIANT>()) {
        for (;;) {
            com::Variant item;
            uint32_t fetched = 0;
            if (variants->Next(1, item.put(), &fetched) != com::S_OK || fetched != 1) break;
            const bool isObject = item.vt == com::VT_UNKNOWN || item.vt == com::VT_DISPATCH;
            items.push_back(isObject ? bagOfObject(item.toUnknown().get()) : nullptr);
        }
    }
    return items;
}

com::Ptr<corebag::IObjectCollection> collectionOf(com::IUnknown* object) {
    if (!object) return nullptr;
    return com::Ptr<com::IUnknown>(object).query<corebag::IObjectCollection>();
}

// A value that does not convert counts as absent.
bool toLong(const com::Variant& v, int32_t& out) {
    com::Variant converted;
    const com::HRESULT hr = com::VariantChangeType(converted.put(), &v, 0, com::VT_I4);
    throwIfOutOfMemory(hr);
    if (com::FAILED(hr)) return false;
    out = converted.lVal;
    return true;
}
bool toText(const com::Variant& v, std::string& out) {
    com::Variant converted;
    const com::HRESULT hr = com::VariantChangeType(converted.put(), &v, 0, com::VT_BSTR);
    throwIfOutOfMemory(hr);
    if (com::FAILED(hr)) return false;
    out = converted.toString();
    return true;
}

SearchRestriction failure(std::string text) { return SearchRestriction{nullptr, std::move(text)}; }

}  // namespace

IS SearchPropertyTable(std::string_view propertyCode) {
    for (const auto& entry : kSearchPropertyTable)
        if (entry.code == propertyCode) return entry.sign;
    return spotdir::IS_NE;
}

void RestrictionSetDeleter::operator()(RESTRICTIONSET* set) const { dirclient::FreeRestrictionSet(set, 1); }

SearchRestriction BuildSearchRestriction(const SearchRestrictionInput& in) {
    std::vector<RestrictionPtr> built;

    // Text.
    if (!in.propertyCode) return failure({});
    const std::string text(trimAscii(in.text ? std::string_view(in.text) : std::string_view()));
    if (text.empty()) return failure(kNoSearchTextMessage);
    built.emplace_back(dirclient::NewStringPropertyRestriction(0, in.propertyCode, in.sign, text.c_str()));

    // Around the map centre.
    if (auto radiusBag = bagOf(in.radius); radiusBag && in.viewInfo) {
        const com::Variant radius = readValue(radiusBag.get(), "Radius");
        auto viewBag = bagOf(in.viewInfo);
        if (!radius.isEmpty() && viewBag) {
            const com::Variant longitude = readValue(viewBag.get(), "Longitude");
            const com::Variant latitude = readValue(viewBag.get(), "Latitude");
            if (longitude.isEmpty() && latitude.isEmpty()) return failure(kNoMapForRadiusMessage);
            int32_t x = 0, y = 0, metres = 0;
            if (!longitude.isEmpty()) x = longitude.toInt32();
            if (!latitude.isEmpty()) y = latitude.toInt32();
            metres = radius.toInt32();
            built.emplace_back(dirclient::NewAroundRestriction(0, x, y, static_cast<uint32_t>(metres)));
        }
    }

    // Prefectures.
    if (auto prefectures = collectionOf(in.prefectures)) {
        std::vector<int32_t> codes;
        for (const auto& item : itemsOf(prefectures.get())) {
            if (!item) continue;
            const com::Variant code = readValue(item.get(), "Code");
            int32_t value = 0;
            if (!code.isEmpty() && toLong(code, value) && value != 0) codes.push_back(value);
        }
        if (codes.empty()) return failure(kNoPrefectureMessage);
        built.emplace_back(dirclient::NewLongPropertyRestrictionSet(0, -1, kPrefCodeName, spotdir::IS_EQ,
                                                                    static_cast<int32_t>(codes.size()), codes.data()));
    }

    // Genres: the TK99 list wins whenever it is a list, even one that yields nothing.
    if (in.tk99Genres || in.townPageGenres) {
        const char* name = nullptr;
        com::Ptr<corebag::IObjectCollection> genres;
        if ((genres = collectionOf(in.tk99Genres))) name = kTK99GenreCodeName;
        else if ((genres = collectionOf(in.townPageGenres))) name = kTownpageGenreCodeName;
        if (genres) {
            // A ticked item whose code is an empty text selects nothing; a list of only such items
            // would send an empty genre set, which directories read as "anything" or "nothing".
            std::vector<std::string> codes;
            for (const auto& item : itemsOf(genres.get())) {
                if (!item) continue;
                const com::Variant code = readValue(item.get(), "Code");
                std::string value;
                if (!code.isEmpty() && toText(code, value) && !value.empty()) codes.push_back(std::move(value));
            }
            if (codes.empty()) return failure(kNoGenreMessage);
            std::vector<const char*> texts;
            for (const auto& c : codes) texts.push_back(c.c_str());
            built.emplace_back(dirclient::NewStringPropertyRestrictionSet(
                0, -1, name, spotdir::IS_EQ, static_cast<int32_t>(texts.size()), texts.data()));
        }
    }

    std::vector<RESTRICTION*> pointers;
    for (const auto& r : built) pointers.push_back(r.get());
    RestrictionSetPtr set(dirclient::NewRestrictionSet(static_cast<int32_t>(pointers.size()), pointers.data()));
    for (auto& r : built) r.release();  // the set owns them now
    return SearchRestriction{std::move(set), {}};
}

}  // namespace sidepanes
