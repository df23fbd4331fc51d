/*
 * Builds the property bag a text search hands on, checks the condition before a search, and holds
 * the tables of places, fields, radii and genres behind the choices. The comparison in the bag is
 * not stored in the model: it is looked up from field and place each time a bag is built. The
 * constructor fills the three selection lists from the same tables, so a new model has everything
 * selected. BuildRestriction does not call Validate and also builds from empty selections, so a
 * caller that wants the check has to run Validate first.
 */
#include "navpilot/pages/route/search_condition_model.h"

#include "appservices/spot_directory.h"
#include "geostore/gdi/prefecture.h"
#include "navpilot/core/route_point_bags.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"

#include <array>

namespace navpilot {

namespace {

constexpr const char* kVariantCollectionProgId = "qRC.Cartix.Core.VariantCollection.5";
constexpr int32_t kIsMatch = spotdir::IS_MATCH;
constexpr int32_t kIsContain = spotdir::IS_CONTAIN;
constexpr int32_t kIsBegin = spotdir::IS_BEGIN;
constexpr int32_t kPrefectureCount = 47;

constexpr TownPageGenre kTownPageGenres[] = {
    {"01", "繊維・衣料品・身のまわりの品"},
    {"02", "農林漁業・食料品・飲食業"},
    {"03", "建設・建設資材・不動産"},
    {"04", "木製品・紙・印刷出版・事務用品"},
    {"05", "鉱業・エネルギー・石油石炭製品"},
    {"06", "窯業・土石・金属"},
    {"07", "化学・ゴム・プラスティック製品"},
    {"08", "機械・器具"},
    {"09", "各種商品販売"},
    {"10", "医療・医薬・保健衛生"},
    {"11", "生活関連サービス"},
    {"12", "社会関連サービス"},
    {"13", "各種組合・団体及び施設・機関"},
    {"14", "官公庁"},
};

constexpr SearchRadius kRadii[] = {
    {500, "半径 約500m"}, {1000, "半径 約1km"}, {3000, "半径 約3km"}, {5000, "半径 約5km"}};

// The key order is the same as in the web table, but the comparison differs for the two name
// fields: local data matches their beginning, the web matches anywhere in them.
constexpr SearchField kLocalFields[] = {
    {"Name", "名称", kIsBegin},    {"NamePronounce", "名称ヨミ", kIsBegin},    {"Tel", "電話番号", kIsMatch},
    {"Address", "住所", kIsBegin}, {"AddressPronounce", "住所ヨミ", kIsBegin}, {"ZipCode", "郵便番号", kIsMatch},
};
constexpr SearchField kWebFields[] = {
    {"Name", "名称", kIsContain},  {"NamePronounce", "名称ヨミ", kIsContain},  {"Tel", "電話番号", kIsMatch},
    {"Address", "住所", kIsBegin}, {"AddressPronounce", "住所ヨミ", kIsBegin}, {"ZipCode", "郵便番号", kIsMatch},
};
// Addresses and postal codes are absent here, so for them GetComparison falls back to IS_BEGIN and
// a place list built from this table has to leave the Town Page out.
constexpr SearchField kTownPageFields[] = {
    {"Name", "名称", kIsContain},
    {"NamePronounce", "名称ヨミ", kIsContain},
    {"Tel", "電話番号", kIsMatch},
};
// The row index is the SearchPlace value, so the rows must stay in the enum's order.
constexpr SearchPlaceRow kPlaces[] = {
    {"ローカル (CD-ROM, ハードディスク)", kLocalFields},
    {"Torvek Web (インターネットに接続)", kWebFields},
    {"タウンページ (インターネットに接続)", kTownPageFields},
};

void write(corebag::ICoreBag& bag, const char* key, com::Variant value) { com::check(bag.Write(key, &value)); }

com::Ptr<corebag::IVariantCollection2> newVariantCollection() {
    return com::createInstance<corebag::IVariantCollection2>(kVariantCollectionProgId);
}

void append(corebag::IVariantCollection2& list, com::Variant value) { com::check(list.AddTail(&value)); }

}  // namespace

SearchConditionModel::SearchConditionModel() : field("Name") {
    for (const Prefecture& p : Prefectures()) prefectures.push_back(p.code);
    for (const spotdirs::GenreCode& g : Genres()) genres.emplace_back(g.code);
    for (const TownPageGenre& g : TownPageGenres()) townPageGenres.emplace_back(g.code);
}

bool SearchConditionModel::IsNameField(std::string_view f) { return f == "Name" || f == "NamePronounce"; }

// "Name" gives IS_BEGIN for place 0 and IS_CONTAIN for place 1. A place of -1 or 3 returns before
// the table is indexed.
int32_t SearchConditionModel::GetComparison(std::string_view f, int32_t p) {
    if (p < 0 || p >= static_cast<int32_t>(std::size(kPlaces))) return kIsBegin;
    for (const SearchField& row : kPlaces[p].fields)
        if (f == row.key) return row.comparison;
    return kIsBegin;
}

com::Ptr<corebag::ICoreBag> SearchConditionModel::BuildRestriction() const {
    // Every object is complete before it goes into the bag, and the bag is handed out only once
    // every write succeeded: a failure raises and drops what was built.
    auto bag = com::createInstance<corebag::ICoreBag>(kCoreBagObjectProgId);
    // An empty history still writes "Name", as an empty string, so the key is present in every
    // bag.
    write(*bag, "Name", searchTexts.empty() ? std::string() : searchTexts.front());
    write(*bag, "Place", place);
    write(*bag, "Field", field);
    write(*bag, "IS", GetComparison(field, place));
    // For phone number, address and postal code the bag ends here with its four keys; area and
    // genre are not written even when the model holds them.
    if (!IsNameField(field)) return bag;

    // The Town Page takes the radius whatever type says, because a model can still hold
    // kAreaByPrefectures from another place.
    if (type == kAreaByRadius || place == kPlaceTownPage) {
        auto range = com::createInstance<corebag::ICoreBag>(kCoreBagObjectProgId);
        write(*range, "Radius", radius);
        write(*range, "Longitude", aroundPosition.x);
        write(*range, "Latitude", aroundPosition.y);
        write(*bag, "Range", com::Variant(static_cast<com::IUnknown*>(range.get())));
    } else {
        auto pref = newVariantCollection();
        for (int32_t code : prefectures) append(*pref, code);
        write(*bag, "Pref", com::Variant(static_cast<com::IUnknown*>(pref.get())));
    }

    auto genre = newVariantCollection();
    // One object plays two roles: the codes are items of the collection, and "Kind", which tells
    // which code table they come from, is a property on the same object.
    auto genreBag = genre.query<corebag::ICoreBag>();
    if (!genreBag) throw com::OleException(com::E_NOINTERFACE);
    if (place == kPlaceTownPage) {
        write(*genreBag, "Kind", kTownPageGenreKind);
        // With the filter off the whole table is written instead of leaving the list out, so a
        // name search carries its genre codes either way.
        if (genreFilter)
            for (const std::string& code : townPageGenres) append(*genre, code);
        else
            for (const TownPageGenre& g : TownPageGenres()) append(*genre, g.code);
    } else {
        write(*genreBag, "Kind", kGenreKind);
        if (genreFilter)
            for (const std::string& code : genres) append(*genre, code);
        else
            for (const spotdirs::GenreCode& g : Genres()) append(*genre, g.code);
    }
    write(*bag, "Genre", com::Variant(static_cast<com::IUnknown*>(genre.get())));
    return bag;
}

bool SearchConditionModel::Validate(std::string* message) const {
    // The genre check comes first, so when both selections are empty only the genre message is
    // given.
    const char* failure = nullptr;
    // The web service's genre choice is not checked: it searches every genre it is given.
    if (genreFilter &&
        ((place == kPlaceTownPage && townPageGenres.empty()) || (place == kPlaceLocal && genres.empty())))
        failure = kNoGenreMessage;
    else if (IsNameField(field) && (place == kPlaceLocal || place == kPlaceWeb) && type == kAreaByPrefectures &&
             prefectures.empty())
        failure = kNoPrefectureMessage;
    if (!failure) return true;
    if (message) *message = failure;
    return false;
}

std::span<const TownPageGenre> SearchConditionModel::TownPageGenres() { return kTownPageGenres; }
std::span<const SearchRadius> SearchConditionModel::Radii() { return kRadii; }
std::span<const SearchPlaceRow> SearchConditionModel::Places() { return kPlaces; }

std::span<const Prefecture> SearchConditionModel::Prefectures() {
    // Named by the map library's one table, read once.
    static const std::array<Prefecture, kPrefectureCount> table = [] {
        std::array<Prefecture, kPrefectureCount> rows{};
        // Codes start at 1 and slots at 0: code 13 lands in row 12.
        for (int32_t code = 1; code <= kPrefectureCount; ++code)
            rows[static_cast<size_t>(code - 1)] = Prefecture{code, GetPrefNameFromJISCode(code)};
        return rows;
    }();
    // The span points into the static table, so it stays valid after the call.
    return table;
}

}  // namespace navpilot
