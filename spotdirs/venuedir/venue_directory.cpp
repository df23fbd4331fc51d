/*
 * Serves the facility database as a tree of genres and facilities and runs searches over it.
 * Browsing fills a listing on first request from the process-wide VenueDatabase, and an opened
 * child takes its values from its parent's listing where it can. A search makes a new
 * VenueDirectory, puts the hits into its listing and marks it filled, so the same counting and
 * enumerating methods serve both kinds. The outcome of a search travels through the callback, and
 * the caller gets a container, empty on failure, in either case.
 */
#include "spotdirs/venuedir/venue_directory.h"

#include "platform/com/boundary.h"
#include "spotdirs/common/name_array.h"
#include "spotdirs/common/facility_query.h"
#include "spotdirs/common/search_status.h"
#include "spotdirs/venuedir/venue_database.h"

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace venuedir {

using spotdirs::AddressItem;
using spotdirs::LevelKey;

namespace {

// Errors are reported for ISpotSearching although it is not handed out.
constexpr com::IID kAlsoErrorInfo[] = {spotdir::ISpotSearching::iid};

// Built before the base class is constructed. The interface array has static storage, so it
// outlives the setup that refers to it.
spotdirs::DirectorySetup setup() {
    spotdirs::DirectorySetup s;
    s.rootName = spotdirs::kVenueDirectory.displayName;
    s.errorInfoExceptions.reported = kAlsoErrorInfo;
    return s;
}

LevelKey ownKey(const spotdir::OBJECTPATH& path) {
    return LevelKey::parse(spotdirs::objectPathKey(path), kContainerProgId);
}

}  // namespace

// objectMade here and objectGone in the destructor form a pair, which lets the shared database
// keep track of the directories in existence.
VenueDirectory::VenueDirectory() : Derive(setup()) { VenueDatabase::instance().objectMade(); }

VenueDirectory::~VenueDirectory() {
    // The listing is emptied while this object still counts as present at the database; objectGone
    // has to come last.
    listing_.clear();
    VenueDatabase::instance().objectGone();
}

// Finds the values of this node. The parent's listing is asked first, which costs no query; if the
// parent is missing, is of another class or does not list this id, the row is read from the
// Category table by the node's own key.
com::HRESULT VenueDirectory::itemForOwnPath(AddressItem& item) {
    std::string id = spotdirs::objectPathKey(ownPath());
    if (auto* p = dynamic_cast<VenueDirectory*>(parent().get())) {
        if (const AddressItem* listed = p->listedItem(id)) {
            item = *listed;
            return com::S_OK;
        }
    }
    auto row = spotdirs::ownRowItem(VenueDatabase::instance(), ownKey(ownPath()), spotdirs::RowTable::Category);
    if (!row) return com::E_FAIL;
    item = std::move(*row);
    return com::S_OK;
}

// Properties carried by the path itself are answered first, so ID, Attribute and Order need no
// item. Other names are looked up in the node's item, as text and then as a number, and fail if it
// has neither.
com::HRESULT VenueDirectory::GetProperty(com::BSTR bstrName, com::VARIANT* pValue) {
    if (!pValue) return com::E_POINTER;
    return com::resultOf([&]() -> com::HRESULT {
        std::string_view name = com::bstrView(bstrName);
        const spotdir::OBJECTPATH& path = ownPath();
        auto answer = [&](const com::Variant& v) {
            com::check(com::VariantCopy(pValue, &v));
            return com::S_OK;
        };
        bool emptyId = path.ID.vt == com::VT_EMPTY || spotdirs::objectPathKey(path).empty();
        // A path without an id, such as the root's, has no row to look up, so its name comes from
        // the path.
        if (name == "Name" && emptyId) return answer(com::Variant(std::string(com::bstrView(path.Name))));
        if (name == "ID") {
            com::check(com::VariantCopy(pValue, &path.ID));
            return com::S_OK;
        }
        if (name == "Attribute") return answer(com::Variant(path.Attribute));
        if (name == "Order") return answer(com::Variant(path.Order));
        // A search result is no node of the tree either, so it stops here before a pointless
        // query.
        if (com::bstrView(path.Name) == spotdirs::kSearchResultName) return com::E_FAIL;
        AddressItem item;
        if (com::FAILED(itemForOwnPath(item))) return com::E_FAIL;
        if (const std::string* text = item.text(name)) return answer(com::Variant(*text));
        if (auto number = item.number(name)) return answer(com::Variant(*number));
        return com::E_FAIL;
    });
}

com::HRESULT VenueDirectory::SetProperty(com::BSTR, com::VARIANT*) { return com::E_NOTIMPL; }

com::HRESULT VenueDirectory::get_Count(int32_t* plCount) {
    if (!plCount) return com::E_POINTER;
    return com::resultOf([&] {
        // Filled on first need. A search result is marked filled even when it is empty, which
        // keeps the genres from being loaded into it.
        if (!listing_.filled()) listing_.fill(VenueDatabase::instance(), ownPath(), nullptr);
        *plCount = listing_.entries().count();
    });
}

com::HRESULT VenueDirectory::EnumObjectPath(spotdir::OBJECTPATH*** pppObjectPath, int32_t* plCount) {
    if (!pppObjectPath || !plCount) return com::E_POINTER;
    *pppObjectPath = nullptr;
    *plCount = 0;
    return com::resultOf([&] {
        if (!listing_.filled()) listing_.fill(VenueDatabase::instance(), ownPath(), nullptr);
        *pppObjectPath = listing_.entries().exportArray(plCount);
    });
}

com::HRESULT VenueDirectory::GetObject(spotdir::OBJECTPATH* pObjectPath, com::IUnknown** ppObject) {
    return spotdirs::openLevelTreeObject(this, listing_, VenueDatabase::instance(), pObjectPath, ppObject);
}

com::HRESULT VenueDirectory::Refresh() {
    // A result's hits come from a search that is not repeated, so they are kept. Otherwise the
    // shared connection is closed as well, which affects the other directories of the process, and
    // the next listing opens it again.
    if (result_) return com::S_OK;
    listing_.clear();
    VenueDatabase::instance().close();
    return com::S_OK;
}

// Hands out a new container holding the hits, so this directory's own listing is not disturbed. A
// search that finds nothing or cannot run still returns S_OK; the callback carries the failure.
com::HRESULT VenueDirectory::Search(spotdir::RESTRICTIONSET* pRestrictionSet,
                                    spotdir::ISpotSearchStatusCallback* pCallback, spotdir::ISpotContainer** ppResult) {
    if (!ppResult) return com::E_POINTER;
    *ppResult = nullptr;
    return com::resultOf([&]() -> com::HRESULT {
        com::Ptr<VenueDirectory> result = spotdirs::makeSearchResult<VenueDirectory>();
        result->search(pRestrictionSet, pCallback);
        result->result_ = true;
        return result->QueryInterface(spotdir::ISpotContainer::iid, reinterpret_cast<void**>(ppResult));
    });
}

// Works in stages: copy the conditions, count the matches, read the rows under the lock, then
// build the listing and report without it. Each early return reports its status and leaves an
// empty listing.
void VenueDirectory::search(const spotdir::RESTRICTIONSET* set, spotdir::ISpotSearchStatusCallback* callback) {
    spotdirs::StatusReporter report(callback);
    report.start(nullptr);
    report.progress(0, 100, spotdir::kStatusSearching);
    listing_.clear();
    // Marked filled before anything can fail, so that an early return leaves an empty result and
    // not one that fills itself with genres later.
    listing_.markFilled();
    clearAbort();

    // A set that cannot be read, or that names a property the table has no column for, is a query
    // that cannot run.
    std::optional<spotdirs::RestrictionList> list;
    try {
        list = spotdirs::copyRestrictionSet(set);
    } catch (const com::OleException&) {
    }
    // Both queries come from the same conditions; the flag selects the counting form. Without a
    // readable list they stay unset, count stays unset too, and the search ends as a database
    // error.
    std::optional<spotdirs::BoundQuery> countQuery, selectQuery;
    if (list) {
        countQuery = spotdirs::facilityQuery(*list, true);
        selectQuery = spotdirs::facilityQuery(*list, false);
    }
    auto& db = VenueDatabase::instance();
    const int32_t max = maxResultCount();

    // Counted first, so that a search over the limit ends before any row is read.
    std::optional<int32_t> count;
    if (countQuery) {
        // The lock covers this one query and is released before the status is reported.
        auto guard = db.lock();
        if (auto rs = db.run(*countQuery)) count = rs->IsEOF() ? 0 : rs->GetLongAt(0);
    }
    if (!count) return report.finished(spotdir::kStatusDatabaseError, com::E_FAIL);
    if (*count <= 0) return report.finished(spotdir::kStatusNoMatch, com::E_FAIL);
    // A count equal to the limit passes: with 100, 100 matches are listed and 101 are refused.
    if (*count > max) return report.finished(spotdir::kStatusTooMany, com::E_FAIL);

    const spotdirs::Restriction* around = spotdirs::firstAroundRestriction(*list);
    const auto total = static_cast<uint32_t>(*count);
    report.progress(0, total, spotdir::kStatusSearching);

    // Rows are read before anything is reported, so that no callback runs while the shared
    // connection is held; one row beyond the limit is enough to know there are too many.
    std::vector<std::pair<LevelKey, AddressItem>> rows;
    bool ran = false;
    {
        auto guard = db.lock();
        if (auto rs = db.run(*selectQuery)) {
            ran = true;
            // With a limit of 100 the loop stops after at most 101 rows, however many the query
            // would give.
            for (; !rs->IsEOF() && rows.size() <= static_cast<std::size_t>(max); rs->MoveNext())
                rows.emplace_back(LevelKey::fromRow(*rs, spotdirs::kSpotObjectKeyProgId), AddressItem::fromRow(*rs));
        }
    }
    if (!ran) return report.finished(spotdir::kStatusDatabaseError, com::E_FAIL);

    int32_t found = 0;
    for (auto& [key, item] : rows) {
        // With a centre at the top level of the set, Order is the distance from it; without one
        // the hits are numbered from 1 in row sequence.
        int32_t order = around ? spotdirs::hubenyDistance(around->longitude, around->latitude, item.longitude,
                                                          item.latitude)
                               : found + 1;
        LevelKey asNode = key;
        asNode.progId = kContainerProgId;
        if (!listing_.entries().find(asNode.text())) {
            std::string id = key.text();
            // A path that is already listed is refused, and the item of the second row is then
            // dropped. The name is read here, before the item is moved into the listing.
            if (listing_.entries().insert(spotdirs::newObjectPath(spotdir::kObjectPathSpot, item.name, order, id)))
                listing_.putItem(id, std::move(item));
            ++found;  // a second row of the same path counts, though the first entry stays
        }
        report.progress(static_cast<uint32_t>(found), total, spotdir::kStatusSearching);
        // The lock was released between counting and reading, so the rows may outnumber the count.
        // Both this and an abort discard the hits gathered so far, and an abort takes precedence
        // in the status.
        if (abortRequested() || found > max) {
            listing_.clear();
            listing_.markFilled();
            return report.finished(abortRequested() ? spotdir::kStatusAborted : spotdir::kStatusTooMany, com::E_FAIL);
        }
    }
    report.progress(static_cast<uint32_t>(found), total, spotdir::kStatusCompleted);
}

com::HRESULT VenueDirectory::EnumSearchProperty(int32_t* plCount, com::BSTR** ppbstrPropName) {
    if (!plCount || !ppbstrPropName) return com::E_POINTER;
    *plCount = 0;
    *ppbstrPropName = nullptr;
    return spotdirs::newNameArray({"Name", "NamePronounce", "Tel"}, plCount, ppbstrPropName);
}

// Tells which conditions may accompany a main one. Tel allows none and succeeds with a count of 0
// and a null array; an unknown name fails and leaves the outputs untouched, which is why they are
// cleared inside the branches.
com::HRESULT VenueDirectory::EnumSecondarySearchProperty(com::BSTR bstrPropName, int32_t* plCount,
                                                         com::BSTR** ppbstrSecondaryPropName) {
    if (!plCount || !ppbstrSecondaryPropName) return com::E_POINTER;
    std::string_view name = com::bstrView(bstrPropName);
    if (name == "Name" || name == "NamePronounce") {
        *plCount = 0;
        *ppbstrSecondaryPropName = nullptr;
        return spotdirs::newNameArray({"PrefCode", "TK99GenreCode", "AroundRestriction"}, plCount, ppbstrSecondaryPropName);
    }
    if (name == "Tel") {
        *plCount = 0;
        *ppbstrSecondaryPropName = nullptr;
        return com::S_OK;
    }
    return com::E_FAIL;
}

}  // namespace venuedir
