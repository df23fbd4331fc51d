#include "search_fixture.h"

#include "appservices/appservices_interfaces.h"
#include "appservices/spot_history_document.h"
#include "corebag/corebag_interfaces.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/registration.h"
#include "testing/spotdir/test_spot_directory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace sp_search_testing {

namespace {

// Strings are quoted and integers are not, so the text "5" and the number 5 stay distinct in
// expectations. Other types show only their tag number, and their value is lost.
std::string describeValue(const com::VARIANT& v) {
    if (v.vt == com::VT_BSTR) return "'" + std::string(com::bstrView(v.bstrVal)) + "'";
    if (v.vt == com::VT_I4) return std::to_string(v.lVal);
    return "vt" + std::to_string(v.vt);
}

// Declared ahead because the set printer calls it for each item, while nested sets are printed by
// the function itself.
std::string describeRestriction(const spotdir::RESTRICTION* r);

// Joins the top-level items with " | ", whereas a nested set uses ", " inside brackets, so the two
// levels can be told apart. The set must not be null here; describe() makes that check. A set with
// Count 0 gives an empty string.
std::string describeSet(const spotdir::RESTRICTIONSET* set) {
    std::string out;
    const auto* items = spotdir::restrictionsOf(set);
    for (int32_t i = 0; i < set->Count; ++i) {
        if (i) out += " | ";
        out += describeRestriction(items[i]);
    }
    return out;
}

// Turns one restriction into a fixed text form, with the type tag first and the OR flag spelled as
// OR plus its value. An around restriction at 10, 20 with radius 5 and OR 1 reads "AR 10 20 5
// OR1". A type outside the three cases yields an empty string.
std::string describeRestriction(const spotdir::RESTRICTION* r) {
    if (!r) return "null";
    std::ostringstream s;
    switch (r->RT) {
    case spotdir::RT_PR: {
        const auto& p = r->PropertyRestriction;
        s << "PR " << com::bstrView(p.Name) << " " << p.InequalitySign << " OR" << p.OR << " "
          << describeValue(p.Value);
        break;
    }
    case spotdir::RT_AR: {
        const auto& a = r->AroundRestriction;
        s << "AR " << a.Longitude << " " << a.Latitude << " " << a.Radius << " OR" << a.OR;
        break;
    }
    // Recurses, so sets inside sets print to their full depth. Unlike a top-level set, a nested
    // one also shows its own OR flag, as in "RS OR1 [first, second]".
    case spotdir::RT_RS: {
        const auto& set = r->RestrictionSet;
        std::string inner;
        const auto* items = spotdir::restrictionsOf(&set);
        for (int32_t i = 0; i < set.Count; ++i) {
            if (i) inner += ", ";
            inner += describeRestriction(items[i]);
        }
        s << "RS OR" << set.OR << " [" << inner << "]";
        break;
    }
    }
    return s.str();
}

// Gives the bag a dispatch interface with its own IID, distinct from the script object's below.
struct DBag : com::IDispatch {
    static constexpr com::IID iid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E31}");
};
// A property bag backed by a map. Writes replace the value under the same name, and reads hand out
// a copy, so the caller's variant is separate from the stored one.
class Bag : public com::Object<Bag, DBag, corebag::ICoreBag> {
public:
    std::map<std::string, com::Variant> values;
    com::HRESULT Read(const char* name, com::VARIANT* value, com::IErrorLog*) override {
        if (!value) return com::E_POINTER;
        com::VariantInit(value);
        auto it = values.find(name);
        // A missing name still succeeds and leaves the value empty, so callers must look at the
        // variant's type rather than the result code.
        if (it == values.end()) return com::S_OK;
        return com::VariantCopy(value, &it->second);
    }
    com::HRESULT Write(const char* name, com::VARIANT* value) override {
        values[name] = com::Variant(*value);
        return com::S_OK;
    }
};

// A separate IID keeps this object distinguishable from a bag, which also offers a dispatch
// interface.
struct DScript : com::IDispatch {
    static constexpr com::IID iid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E32}");
};
class ScriptObject : public com::Object<ScriptObject, DScript> {};

// One script per engine place; ScriptedDirectory<N> uses entry N. The scripts are read at call
// time, so a test can change one after the band has already created the engine.
EngineScript gScripts[5];
// Shared by the recent directory, the folder it hands out, the history helper and the folders
// fake.
HistoryRecord gHistory;

// Builds the array in COM's out-parameter form: the array comes from the task allocator and each
// name is its own BSTR, so the receiver frees every string and then the array.
com::BSTR* exportNames(const std::vector<std::string>& names, int32_t* count) {
    *count = static_cast<int32_t>(names.size());
    // The count is already 0 at this point, so an empty list becomes a null array and nothing is
    // left for the caller to free.
    if (names.empty()) return nullptr;
    auto* out = static_cast<com::BSTR*>(com::CoTaskMemAlloc(sizeof(com::BSTR) * names.size()));
    for (size_t i = 0; i < names.size(); ++i) out[i] = com::SysAllocString(names[i].c_str());
    return out;
}

// ---- a search engine under the ProgID of place N of the band's list
template <int N>
class ScriptedDirectory
    : public com::Object<ScriptedDirectory<N>, spotdir::ISpotSearch, spotdir::IDirectoryServiceInfo,
                         spotdir::IDBOperation, spotdir::ISpotSearching, corebag::ICoreBag,
                         com::ConnectionPoints<spotdir::IConnectServer>> {
public:
    // The class id is derived from N so that the five instantiations register side by side: N = 3
    // gives a first field of 0x3C7D5E43.
    static constexpr com::ClassInfo classInfo{
        .clsid = com::GUID{0x3C7D5E40u + N, 0x2A4B, 0x4C6D, {0x8E, 0x9F, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x40}},
        .name = "ScriptedDirectory",
        .progId = sidepanes::kSearchEngineProgIds[N]};

    // Lets a script hide one interface the class really implements, so the band meets an engine
    // without service info. Everything else goes to the base, named in full so the call doesn't
    // come back to this override.
    com::HRESULT queryRoot(com::REFIID riid, void** out) override {
        if (riid == spotdir::IDirectoryServiceInfo::iid && !gScripts[N].serviceInfo) {
            *out = nullptr;
            return com::E_NOINTERFACE;
        }
        return com::Object<ScriptedDirectory<N>, spotdir::ISpotSearch, spotdir::IDirectoryServiceInfo,
                           spotdir::IDBOperation, spotdir::ISpotSearching, corebag::ICoreBag,
                           com::ConnectionPoints<spotdir::IConnectServer>>::queryRoot(riid, out);
    }

    // Runs in a fixed order: record the request, ask the connection sinks, then either play the
    // scripted course, return the scripted result, or pass the search on to the test directory.
    // Out is cleared first, so each path that doesn't delegate leaves it null.
    com::HRESULT Search(spotdir::RESTRICTIONSET* set, spotdir::ISpotSearchStatusCallback* callback,
                        spotdir::ISpotContainer** out) override {
        EngineScript& s = gScripts[N];
        *out = nullptr;
        // Recorded before any step can fail, so refused and aborted searches appear in the list
        // too.
        s.received.push_back(describe(set));
        // Plays an engine that must ask permission to connect before searching.
        if (s.connect) {
            com::HRESULT last = com::S_OK;
            // Every sink is asked, even after a refusal, and the last answer is the one that
            // counts. With no sinks advised the answer stays S_OK and the search goes on.
            for (const auto& sink : this->template connectionPoint<spotdir::IConnectServer>().sinks())
                last = static_cast<spotdir::IConnectServer*>(sink.get())->OnPrepareConnect();
            s.connectAnswers.push_back(last);
            // Anything but S_OK stops the search, including success codes such as S_FALSE.
            if (last != com::S_OK) return com::E_FAIL;
        }
        // Reports progress from the script itself, synchronously within this call, without
        // involving the test directory.
        if (s.ownCourse) {
            if (callback) {
                this->AddRef();  // the callback's reference
                callback->OnStartSearching(0, static_cast<spotdir::ISpotSearching*>(this));
                callback->OnProgress(10, 100, spotdir::kStatusSearching, com::Bstr("検索中").get());
                // Abort() only raises this counter, so a callback that aborts during the start or
                // first progress call is noticed here. The counter isn't cleared between searches:
                // an abort from an earlier search also ends this one, unless the script is reset.
                if (s.aborts > 0) {
                    callback->OnProgress(99, 100, spotdir::kStatusAborted, com::Bstr("中止しました").get());
                    callback->OnStopSearching(com::E_FAIL, com::Bstr("中止しました").get());
                    return com::E_FAIL;
                }
                callback->OnProgress(100, 100, spotdir::kStatusCompleted, com::Bstr("").get());
            }
            // The scripted result is returned with or without a callback, and no container comes
            // with it.
            return s.result;
        }
        // The delegated search gets the same set, callback and out pointer, so its results and
        // notifications reach the band directly from the test directory.
        if (!s.delegate) return s.result;
        auto directory = com::createInstance<spotdir::ISpotSearch>(kTestDirectoryProgId);
        return directory->Search(set, callback, out);
    }
    // Separates two cases: properties left unset makes the call fail, while an empty list succeeds
    // with a count of 0 and a null array.
    com::HRESULT EnumSearchProperty(int32_t* count, com::BSTR** names) override {
        *count = 0;
        *names = nullptr;
        if (!gScripts[N].properties) return com::E_FAIL;
        *names = exportNames(*gScripts[N].properties, count);
        return com::S_OK;
    }
    // A property with no entry in the script is not an error; it succeeds with no names.
    com::HRESULT EnumSecondarySearchProperty(com::BSTR property, int32_t* count, com::BSTR** names) override {
        *count = 0;
        *names = nullptr;
        auto it = gScripts[N].secondary.find(std::string(com::bstrView(property)));
        if (it == gScripts[N].secondary.end()) return com::S_OK;
        *names = exportNames(it->second, count);
        return com::S_OK;
    }
    // Records path and mode as one string separated by a space, so path "a" with mode 1 becomes "a
    // 1".
    com::HRESULT Open(com::BSTR path, int32_t mode) override {
        gScripts[N].opened.push_back(std::string(com::bstrView(path)) + " " + std::to_string(mode));
        return com::S_OK;
    }
    com::HRESULT Close() override {
        ++gScripts[N].closes;
        return com::S_OK;
    }
    // Counts only. A running scripted search checks the counter after its first progress call.
    com::HRESULT Abort() override {
        ++gScripts[N].aborts;
        return com::S_OK;
    }
    com::HRESULT Suspend() override { return com::E_NOTIMPL; }
    com::HRESULT Resume() override { return com::E_NOTIMPL; }
    com::HRESULT GetSearchResult(uint32_t*, com::BSTR*, uint32_t*) override { return com::E_NOTIMPL; }
    // The name the pages' engine list shows.
    com::HRESULT Read(const char* name, com::VARIANT* value, com::IErrorLog*) override {
        com::VariantInit(value);
        // Engine 2 answers "engine 2". Other names succeed with an empty value, as in Bag.
        if (std::string_view(name) == "Name") com::Variant("engine " + std::to_string(N)).detach(value);
        return com::S_OK;
    }
    com::HRESULT Write(const char*, com::VARIANT*) override { return com::E_NOTIMPL; }
};

// ---- the history
class FakeHistoryFolderImpl : public com::Object<FakeHistoryFolderImpl, spotdir::ISpotContainer> {
public:
    // This folder only has to be counted and refreshed; the property, path and parent calls are
    // refused.
    com::HRESULT GetProperty(com::BSTR, com::VARIANT*) override { return com::E_NOTIMPL; }
    com::HRESULT SetProperty(com::BSTR, com::VARIANT*) override { return com::E_NOTIMPL; }
    com::HRESULT GetObjectPath(spotdir::OBJECTPATH**) override { return com::E_NOTIMPL; }
    com::HRESULT get_Count(int32_t* n) override {
        *n = gHistory.count;
        return com::S_OK;
    }
    // Always enumerates nothing, whatever gHistory.count says, so a test can script a count
    // without supplying items.
    com::HRESULT EnumObjectPath(spotdir::OBJECTPATH*** paths, int32_t* n) override {
        *paths = nullptr;
        *n = 0;
        return com::S_OK;
    }
    com::HRESULT GetObject(spotdir::OBJECTPATH*, com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT GetParent(spotdir::ISpotContainer**) override { return com::E_NOTIMPL; }
    com::HRESULT LinkParent(spotdir::ISpotContainer*, spotdir::OBJECTPATH*) override { return com::E_NOTIMPL; }
    com::HRESULT Refresh() override {
        ++gHistory.refreshes;
        return com::S_OK;
    }
};

// Stands in for the directory from which the history folder is fetched by object path. Its main
// job is to record the path it was given.
class FakeRecentDirectory : public com::Object<FakeRecentDirectory, spotdir::ISpotContainer> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E50}"),
                                              .name = "FakeRecentDirectory",
                                              .progId = sidepanes::kRecentDirectoryProgId};
    com::HRESULT GetProperty(com::BSTR, com::VARIANT*) override { return com::E_NOTIMPL; }
    com::HRESULT SetProperty(com::BSTR, com::VARIANT*) override { return com::E_NOTIMPL; }
    com::HRESULT GetObjectPath(spotdir::OBJECTPATH**) override { return com::E_NOTIMPL; }
    com::HRESULT get_Count(int32_t* n) override {
        *n = 1;
        return com::S_OK;
    }
    com::HRESULT EnumObjectPath(spotdir::OBJECTPATH*** paths, int32_t* n) override {
        *paths = nullptr;
        *n = 0;
        return com::S_OK;
    }
    // Notes the fields of the requested path in parallel vectors, where index i in each belongs to
    // the same call, then returns a new folder whatever the path says.
    com::HRESULT GetObject(spotdir::OBJECTPATH* path, com::IUnknown** out) override {
        *out = nullptr;
        // Null paths are counted apart and add nothing to the vectors, which keeps their indexes
        // aligned.
        if (!path) {
            ++gHistory.nullPaths;
            return com::E_POINTER;
        }
        gHistory.pathSizes.push_back(path->cbSize);
        gHistory.pathAttributes.push_back(path->Attribute);
        gHistory.pathOrders.push_back(path->Order);
        gHistory.pathNames.emplace_back(com::bstrView(path->Name));
        // An ID that isn't a string is noted as "?", so a wrong variant type shows up in the test
        // instead of being read as a BSTR.
        gHistory.pathIds.push_back(path->ID.vt == com::VT_BSTR ? std::string(com::bstrView(path->ID.bstrVal)) : "?");
        // QueryInterface takes the caller's reference before the local pointer drops its own, so
        // the folder outlives this function.
        auto folder = com::make<FakeHistoryFolderImpl>();
        return folder->QueryInterface(com::IUnknown::iid, reinterpret_cast<void**>(out));
    }
    com::HRESULT GetParent(spotdir::ISpotContainer**) override { return com::E_NOTIMPL; }
    com::HRESULT LinkParent(spotdir::ISpotContainer*, spotdir::OBJECTPATH*) override { return com::E_NOTIMPL; }
    com::HRESULT Refresh() override { return com::S_OK; }
};

class FakeHistoryHelper : public com::Object<FakeHistoryHelper, appservices::IHistoryHelper> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E51}"),
                                              .name = "FakeHistoryHelper",
                                              .progId = sidepanes::kHistoryHelperProgId};
    // Records how many items the passed object holds and answers with the scripted string.
    com::HRESULT AddHistory(com::IUnknown* object, com::BSTR* out) override {
        auto container = com::Ptr<com::IUnknown>(object).query<spotdir::ISpotContainer>();
        // Stays -1 when the object doesn't offer the container interface, which keeps that case
        // apart from an empty container's 0.
        int32_t n = -1;
        if (container) container->get_Count(&n);
        gHistory.addedCounts.push_back(n);
        *out = com::Bstr(gHistory.addAnswer).detach();
        // An empty scripted answer is reported as S_FALSE, still a success code, so a caller
        // testing only for failure won't notice it.
        return gHistory.addAnswer.empty() ? com::S_FALSE : com::S_OK;
    }
};

// Only the history folder is answered, from gHistory.historyFolder; the other getters fail.
class FakeFolders : public com::Object<FakeFolders, appservices::ITorvekFolder> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E52}"),
                                              .name = "FakeFolders",
                                              .progId = appservices::kTorvekFolderProgId};
// Generates one refusing getter per folder name. It is undefined after the list, so it stays local
// to this class.
#define SP_NO_FOLDER(name) \
    com::HRESULT get_##name(com::BSTR*) override { return com::E_NOTIMPL; }
    SP_NO_FOLDER(BaseFolder)
    SP_NO_FOLDER(SystemFolder)
    SP_NO_FOLDER(FavoritesFolder)
    SP_NO_FOLDER(DatabasesFolder)
    SP_NO_FOLDER(PicturesFolder)
    SP_NO_FOLDER(FormsFolder)
    SP_NO_FOLDER(PalettesFolder)
    SP_NO_FOLDER(WebFolder)
    SP_NO_FOLDER(HelpFolder)
    SP_NO_FOLDER(LocalMapFolder)
    SP_NO_FOLDER(LocalDataFolder)
    SP_NO_FOLDER(RouteFolder)
    SP_NO_FOLDER(TrackFolder)
#undef SP_NO_FOLDER
    com::HRESULT get_HistoryFolder(com::BSTR* out) override {
        *out = com::Bstr(gHistory.historyFolder).detach();
        return com::S_OK;
    }
};

// A spot as the test directory writes it (through its bag) and the history writer reads it (by
// dispatch id).
class TestSpotObject : public com::Object<TestSpotObject, appservices::ISpotObjectDispatch, corebag::ICoreBag> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E53}"),
                                              .name = "TestSpotObject",
                                              .progId = "lumvix.SpotObject"};
    // The zero and empty fields back all the members the tests don't care about. Several dispatch
    // ids point at the same field, so a value stored in one would show up under the others.
    int32_t longitude = 0, latitude = 0, zero = 0;
    std::string label, genreCode, empty;
    // Maps dispatch ids to fields for callers that read by number. The ids are what such a reader
    // depends on, so changing one here breaks the match even if the name stays.
    static constexpr auto members = com::members(
        com::field(0x13, "Longitude", &TestSpotObject::longitude), com::field(0x14, "Latitude", &TestSpotObject::latitude),
        com::field(0x15, "Text", &TestSpotObject::empty), com::field(0x1F, "Label", &TestSpotObject::label),
        com::field(0x21, "PrefCode", &TestSpotObject::zero), com::field(0x4F, "Attribute", &TestSpotObject::zero),
        com::field(0x50, "Order", &TestSpotObject::zero), com::field(0x51, "LabelPronounce", &TestSpotObject::empty),
        com::field(0x52, "ZipCode", &TestSpotObject::empty), com::field(0x53, "Address", &TestSpotObject::empty),
        com::field(0x54, "Tel", &TestSpotObject::empty), com::field(0x55, "Fax", &TestSpotObject::empty),
        com::field(0x56, "URL", &TestSpotObject::empty), com::field(0x57, "Mail", &TestSpotObject::empty),
        com::field(0x58, "HighwayCode", &TestSpotObject::zero), com::field(0x59, "GenreCode", &TestSpotObject::genreCode),
        com::field(0x5A, "AddressPronounce", &TestSpotObject::empty));
    // Covers fewer names than Write: a genre code written through the bag can only be read back
    // through dispatch id 0x59.
    com::HRESULT Read(const char* name, com::VARIANT* value, com::IErrorLog*) override {
        com::VariantInit(value);
        const std::string n(name);
        if (n == "Label") com::Variant(label).detach(value);
        else if (n == "Longitude") com::Variant(longitude).detach(value);
        else if (n == "Latitude") com::Variant(latitude).detach(value);
        return com::S_OK;
    }
    // Converts through a copy, so the caller's variant is left as it was. Names that aren't kept
    // are accepted and dropped, which lets a writer send its full set of properties.
    com::HRESULT Write(const char* name, com::VARIANT* value) override {
        const std::string n(name);
        const com::Variant v(*value);
        if (n == "Label") label = v.toString();
        else if (n == "Longitude") longitude = v.toInt32();
        else if (n == "Latitude") latitude = v.toInt32();
        else if (n == "GenreCode") genreCode = v.toString();
        return com::S_OK;
    }
};

using sp_band_testing::serve;

// A ProgID whose class has no module.
void registerMissing(const char* progId, int n) {
    // Class ids start from a different base than the engines', so n = 10 gives 0x3C7D5E6A and
    // can't clash with them. The ProgID can be looked up, but creating the object fails because
    // the module path doesn't exist.
    const com::ClassInfo info{
        .clsid = com::GUID{0x3C7D5E60u + static_cast<uint32_t>(n), 0x2A4B, 0x4C6D, {0x8E, 0x9F, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x60}},
        .name = "Missing",
        .progId = progId};
    EXPECT_EQ(com::registerClass(info, "/nonexistent/module.so"), com::S_OK);
}

// Expands to one step per index, run left to right by the comma fold. Served engines add a cookie
// and the others are registered as missing, so cookies may hold fewer entries than there are
// engines. The engines vector must have an element for every index.
template <int... I>
void serveEngines(const std::vector<bool>& engines, std::vector<uint32_t>& cookies,
                  std::integer_sequence<int, I...>) {
    ((engines[I] ? (void)cookies.push_back(serve<ScriptedDirectory<I>>())
                 : registerMissing(sidepanes::kSearchEngineProgIds[I], I)),
     ...);
}

}  // namespace

// The null check lives here because describeSet reads the count straight away.
std::string describe(const spotdir::RESTRICTIONSET* set) { return set ? describeSet(set) : "null"; }

// Wraps the given values in a new Bag, taking over the map.
Ptr<com::IUnknown> bag(std::map<std::string, com::Variant> values) {
    auto b = com::make<Bag>();
    b->values = std::move(values);
    // The object has more than one IUnknown base, one per interface, so the cast through ICoreBag
    // picks which one to use.
    return Ptr<com::IUnknown>(static_cast<corebag::ICoreBag*>(b.get()));
}

// Builds a real collection object rather than a fake, keeping the items in the given order. A
// failed add is reported but doesn't stop the loop.
Ptr<com::IUnknown> list(const std::vector<Ptr<com::IUnknown>>& items) {
    auto collection = com::createInstance<corebag::IObjectCollection2>(corebag::CLSID_ObjectCollection);
    for (const auto& item : items) EXPECT_EQ(collection->AddTail(item.get()), com::S_OK);
    return collection.query<com::IUnknown>();
}

// Returns an object with a dispatch interface and no members of its own, for places where only its
// identity matters.
Ptr<com::IUnknown> scriptObject() {
    auto o = com::make<ScriptObject>();
    return o.query<com::IUnknown>();
}

// Not part of SearchWorld: the cookie goes to the caller, and the world's destructor doesn't
// revoke it.
uint32_t serveSpotObjects() { return serve<TestSpotObject>(); }

// The index runs from 0 to 4 and isn't checked. The reference stays valid across worlds, but its
// contents are reset whenever one is built.
EngineScript& engineScript(int index) { return gScripts[index]; }
HistoryRecord& historyRecord() { return gHistory; }

// Clears the shared state first, so scripts and history settings must be filled in after
// construction; values set earlier are lost. For each of the three services, Fake registers a
// working class, Missing registers one that can't be loaded, and any other value registers
// nothing.
SearchWorld::SearchWorld(std::vector<bool> engines, Serve history, Serve helper, Serve folders) {
    for (auto& s : gScripts) s = EngineScript{};
    gHistory = HistoryRecord{};
    torvek_testing::testDirectoryScenario().reset();
    EXPECT_EQ(torvek_testing::registerTestDirectory(kTestDirectoryProgId,
                                                    com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E70}")),
              com::S_OK);
    // Brings the list to exactly five, as serveEngines needs. Passing {true} serves engine 0 and
    // makes 1 to 4 missing.
    engines.resize(5, false);
    serveEngines(engines, cookies_, std::make_integer_sequence<int, 5>{});
    // The missing services use numbers 10 to 12, clear of the engines' 0 to 4, so each gets its
    // own class id.
    if (history == Serve::Fake) cookies_.push_back(serve<FakeRecentDirectory>());
    else if (history == Serve::Missing) registerMissing(sidepanes::kRecentDirectoryProgId, 10);
    if (helper == Serve::Fake) cookies_.push_back(serve<FakeHistoryHelper>());
    else if (helper == Serve::Missing) registerMissing(sidepanes::kHistoryHelperProgId, 11);
    if (folders == Serve::Fake) cookies_.push_back(serve<FakeFolders>());
    else if (folders == Serve::Missing) registerMissing(appservices::kTorvekFolderProgId, 12);
    // The band itself is registered as a real class, so tests can create it through COM like its
    // collaborators. Its cookie joins the others for the destructor to revoke.
    uint32_t cookie = 0;
    auto factory = com::makeClassFactory<sidepanes::SearchBand>();
    EXPECT_EQ(com::CoRegisterClassObject(sidepanes::SearchBand::classInfo.clsid, factory.get(),
                                         com::CLSCTX_INPROC_SERVER, 0, &cookie),
              com::S_OK);
    cookies_.push_back(cookie);
}

// Class objects are revoked before the directory scenario is reset. The scripts and history record
// are left alone, so they can still be read after the world is gone, until the next one is built.
SearchWorld::~SearchWorld() {
    for (uint32_t c : cookies_) com::CoRevokeClassObject(c);
    torvek_testing::testDirectoryScenario().reset();
}

}  // namespace sp_search_testing
