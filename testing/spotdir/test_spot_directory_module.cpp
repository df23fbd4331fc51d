// The test directory module (see test_spot_directory.h). Its class object answers whatever class id
// the test registered it under.
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/server.h"
#include "spotdirs/common/directory_classes.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/common/row_collector.h"
#include "spotdirs/common/search_status.h"
#include "spotdirs/common/spot_directory.h"
#include "testing/spotdir/test_spot_directory.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace torvek_testing {
namespace {

using spotdir::OBJECTPATH;

// Made on first use and kept while the module is loaded. Only the gate flags and the live count
// are atomic, so a test should change the other fields while no search is running.
TestDirectoryScenario& scenario() {
    static TestDirectoryScenario s;
    return s;
}

// Errors are reported for the container and the search alone: for the search also while the scenario
// hides it, for none of the framework's other interfaces.
constexpr com::IID kAlsoErrorInfo[] = {spotdir::ISpotSearch::iid};
constexpr com::IID kNoErrorInfo[] = {corebag::ICoreBag::iid,        spotdir::ISpotCodeInfo::iid,
                                     spotdir::ISpotCodeInfo2::iid,  spotdir::IAuthenticationInfo::iid,
                                     spotdir::IConnectionInfo::iid, spotdir::ISpotSearching::iid};

// Read once, when an object is constructed: changing rootName or codeInfoLink later affects new
// objects only.
spotdirs::DirectorySetup setupFromScenario() {
    spotdirs::DirectorySetup setup;
    setup.rootName = scenario().rootName;
    setup.errorInfoExceptions = {kAlsoErrorInfo, kNoErrorInfo};
    setup.codeInfoLink = scenario().codeInfoLink;
    return setup;
}

// Depth first, the node itself before its children, so with a duplicate id the first one in tree
// order wins. The pointer leads into the scenario's tree and holds only until that tree is
// changed.
const TestSpotNode* findNode(const TestSpotNode& node, std::string_view id) {
    if (node.id == id) return &node;
    for (const TestSpotNode& child : node.children)
        if (const TestSpotNode* found = findNode(child, id)) return found;
    return nullptr;
}

// Flattens the tree in order: folders are descended into but never listed themselves, and neither
// is the node passed in.
void collectSpots(const TestSpotNode& node, std::vector<const TestSpotNode*>& out) {
    for (const TestSpotNode& child : node.children) {
        if (child.folder)
            collectSpots(child, out);
        else
            out.push_back(&child);
    }
}

// A task-allocated entry for a node.
OBJECTPATH* pathOf(const TestSpotNode& node, int32_t order) {
    OBJECTPATH record{};
    record.cbSize = spotdir::kObjectPathSize;
    record.Attribute = node.folder ? spotdir::kObjectPathContainer : spotdir::kObjectPathSpot;
    record.Order = order;
    // The record only borrows: Name points at this string and ID is a raw byte copy of the variant
    // below, without ownership. Both locals must therefore outlive the clone, and the record
    // itself must not be cleared, or their contents would be freed twice.
    com::Bstr name(node.name);
    record.Name = name.get();
    com::Variant id(node.id);
    std::memcpy(&record.ID, static_cast<com::VARIANT*>(&id), sizeof(com::VARIANT));
    return spotdirs::cloneObjectPath(&record);
}

// No restriction accepts every name. The comparison is by bytes, so it is case-sensitive; an empty
// wanted text passes IS_BEGIN and IS_CONTAIN for any name, but IS_EQ only for an empty one. A sign
// not listed here matches nothing.
bool nameMatches(const std::string& name, const spotdirs::Restriction* r) {
    if (!r) return true;
    std::string wanted = r->value.toString();
    switch (r->sign) {
    case spotdir::IS_EQ:
    case spotdir::IS_MATCH: return name == wanted;
    case spotdir::IS_BEGIN: return name.starts_with(wanted);
    case spotdir::IS_CONTAIN: return name.find(wanted) != std::string::npos;
    case spotdir::IS_NE: return name != wanted;
    default: return false;
    }
}

// An object plays one of two parts. As a folder it reads its entries from the scenario's tree on
// first demand, finding its node by the ID in its own path; as a search result it holds the
// entries that Search put there. entries_ and filled_ serve both, and result_ tells them apart.
class TestDirectory
    : public com::Derive<TestDirectory, spotdirs::SpotDirectory, spotdir::ISpotSearch,
                         spotdirs::SearchingSupport<TestDirectory>> {
public:
    // Made under the genre table's class id, it answers the look-ups from the scenario's table.
    explicit TestDirectory(bool genreTable = false) : Derive(setupFromScenario()), genreTable_(genreTable) {
        ++scenario().liveObjects;
    }
    ~TestDirectory() override { --scenario().liveObjects; }

    com::HRESULT queryRoot(com::REFIID riid, void** out) override {
        // Looked up at every query, so switching offerSearch also affects objects that already
        // exist, though not interface pointers they have already given out.
        if (riid == spotdir::ISpotSearch::iid && !scenario().offerSearch) {
            if (!out) return com::E_POINTER;
            *out = nullptr;
            return com::E_NOINTERFACE;
        }
        return Derive::queryRoot(riid, out);
    }

    // ---- ISpotContainer ----
    com::HRESULT GetProperty(com::BSTR bstrName, com::VARIANT* pValue) override {
        if (!pValue) return com::E_POINTER;
        // Initialised before the name is checked, so a caller asking for an unknown property still
        // gets a valid empty variant.
        com::VariantInit(pValue);
        if (com::bstrView(bstrName) != "Name") return com::E_INVALIDARG;
        return com::resultOf([&] { com::Variant(com::Bstr::copyOf(ownPath().Name)).detach(pValue); });
    }
    com::HRESULT get_Count(int32_t* plCount) override {
        return com::answer(plCount, [&] {
            // Counting needs the entries themselves, so the first call reads the folder; later
            // calls reuse them until Refresh.
            fill();
            return entries_.count();
        });
    }
    com::HRESULT EnumObjectPath(OBJECTPATH*** pppObjectPath, int32_t* plCount) override {
        if (!pppObjectPath || !plCount) return com::E_POINTER;
        *pppObjectPath = nullptr;
        *plCount = 0;
        return com::resultOf([&] {
            fill();
            *pppObjectPath = entries_.exportArray(plCount);
        });
    }
    com::HRESULT GetObject(OBJECTPATH* pObjectPath, com::IUnknown** ppObject) override {
        if (!ppObject) return com::E_POINTER;
        *ppObject = nullptr;
        if (!pObjectPath) return com::E_POINTER;
        if (pObjectPath->cbSize != spotdir::kObjectPathSize) return com::E_INVALIDARG;
        return com::resultOf([&]() -> com::HRESULT {
            // The search starts at the tree's root rather than among this object's entries. That
            // lets a result container open hits from any folder, and an ID need not belong to this
            // folder. The root itself is refused.
            const TestSpotNode* node = findNode(scenario().root, spotdirs::objectPathKey(*pObjectPath));
            if (!node || node == &scenario().root) return com::E_FAIL;
            if (node->folder) {
                // The child takes over the genre table role and must be linked before it is handed
                // out, since fill() finds its node through its own path. A failed link throws, and
                // resultOf turns that into the returned code.
                com::Ptr<TestDirectory> child = com::make<TestDirectory>(genreTable_);
                com::check(child->LinkParent(this, pObjectPath));
                return child->QueryInterface(com::IUnknown::iid, reinterpret_cast<void**>(ppObject));
            }
            // Created by ProgID, so the class registered in the current data root decides which
            // spot object a test gets.
            com::Ptr<corebag::ICoreBag> spot = com::createInstance<corebag::ICoreBag>("lumvix.SpotObject");
            com::Variant label(node->name), longitude(node->longitude), latitude(node->latitude),
                genre(node->genreCode);
            spot->Write("Label", &label);
            spot->Write("Longitude", &longitude);
            spot->Write("Latitude", &latitude);
            // Left unwritten when empty, so the spot object keeps whatever it starts with. The
            // results of the Write calls are not looked at: a spot class that refuses a property
            // is still returned.
            if (!node->genreCode.empty()) spot->Write("GenreCode", &genre);
            for (const auto& [name, text] : node->texts) {
                com::Variant value(text);
                spot->Write(name.c_str(), &value);
            }
            return spot->QueryInterface(com::IUnknown::iid, reinterpret_cast<void**>(ppObject));
        });
    }
    com::HRESULT Refresh() override {
        // A result container has no folder to read again, so dropping its entries would lose the
        // hits for good. A folder is only emptied here; the next count or enumeration reads the
        // tree anew.
        if (!result_) {
            entries_.clear();
            filled_ = false;
        }
        return com::S_OK;
    }

    // ---- ISpotSearch ----
    com::HRESULT Search(spotdir::RESTRICTIONSET* pRestrictionSet, spotdir::ISpotSearchStatusCallback* callback,
                        spotdir::ISpotContainer** ppResult) override {
        if (!ppResult) return com::E_POINTER;
        *ppResult = nullptr;
        if (!pRestrictionSet) return com::E_POINTER;
        return com::resultOf([&]() -> com::HRESULT {
            // Recorded before anything can fail in the search, so a test sees the set even when
            // the script answers an error. nameSearch also depends on this order, as it reads its
            // restrictions from the last element.
            scenario().received.push_back(spotdirs::copyRestrictionSet(pRestrictionSet));
            com::Ptr<TestDirectory> result = spotdirs::makeSearchResult<TestDirectory>(genreTable_);
            result->result_ = true;
            // Marks the container as already read; otherwise the first count or enumeration would
            // run fill() and replace the hits with a folder's children.
            result->filled_ = true;
            if (scenario().script) {
                com::HRESULT hr = runScript(*scenario().script, callback, *result);
                // On this way out *ppResult is still null, and the container is released with its
                // Ptr, together with any hits the script collected.
                if (com::FAILED(hr) || !scenario().script->giveContainer) return hr;
            } else {
                nameSearch(callback, *result);
            }
            *ppResult = result.detach();
            return com::S_OK;
        });
    }

    // ---- ISpotCodeInfo2: the scenario's table, when made as the genre table ----
    com::HRESULT GetNameFromCode(com::BSTR code, com::BSTR* name) override {
        // An ordinary directory leaves the look-up to the framework's base class; only an object
        // made as the genre table answers from the scenario, with E_FAIL for a code it doesn't
        // list.
        if (!genreTable_) return SpotDirectory::GetNameFromCode(code, name);
        if (!name) return com::E_POINTER;
        const TestGenreCode* entry = codeOf(code);
        if (!entry) return com::E_FAIL;
        return com::answer(name, [&] { return entry->name; });
    }
    com::HRESULT GetIconFromCode(com::BSTR code, com::IconHandle* icon) override {
        if (!genreTable_) return SpotDirectory::GetIconFromCode(code, icon);
        if (!icon) return com::E_POINTER;
        const TestGenreCode* entry = codeOf(code);
        if (!entry) return com::E_FAIL;
        *icon = entry->icon;
        return com::S_OK;
    }
    com::HRESULT GetPictureFromCode(com::BSTR code, com::IPictureDisp** picture) override {
        if (!genreTable_) return SpotDirectory::GetPictureFromCode(code, picture);
        if (!picture) return com::E_POINTER;
        *picture = nullptr;
        const TestGenreCode* entry = codeOf(code);
        if (!entry) return com::E_FAIL;
        return com::resultOf([&] { *picture = com::createIconPicture(entry->icon).detach(); });
    }

private:
    // With duplicate codes the first entry wins. The pointer leads into the scenario's list and is
    // used only within the calling look-up.
    static const TestGenreCode* codeOf(com::BSTR code) {
        for (const TestGenreCode& c : scenario().codes)
            if (c.code == com::bstrView(code)) return &c;
        return nullptr;
    }

    void fill() {
        if (filled_) return;
        entries_.clear();
        // An ID no longer in the tree leaves the folder empty rather than failing, and it still
        // counts as read, so a node added later shows up only after Refresh.
        if (const TestSpotNode* node = findNode(scenario().root, spotdirs::objectPathKey(ownPath()))) {
            // Orders count from 1 in tree order, folders and spots together: three children get 1,
            // 2 and 3.
            int32_t order = 1;
            for (const TestSpotNode& child : node->children) entries_.insert(pathOf(child, order++));
        }
        filled_ = true;
    }

    com::HRESULT runScript(const TestSearchScript& script, spotdir::ISpotSearchStatusCallback* callback,
                           TestDirectory& result) {
        spotdirs::StatusReporter report(callback);
        // Drops an abort left over from an earlier search, which would otherwise end this one at
        // its first CheckAbort. It has to come before the steps, because the client can ask for an
        // abort as soon as Start hands over the interface.
        clearAbort();
        int32_t order = 1;
        for (const TestSearchStep& step : script.steps) {
            using Kind = TestSearchStep::Kind;
            if (step.kind == Kind::Start) {
                // The interface handed over is the searching object's own, so an abort asked for
                // through it sets the flag that Gate and CheckAbort read below.
                report.start(step.handOver ? static_cast<spotdir::ISpotSearching*>(this) : nullptr);
            } else if (step.kind == Kind::Progress) {
                report.progress(step.progress, step.progressMax, static_cast<spotdirs::SearchStatus>(step.code),
                                step.text);
            } else if (step.kind == Kind::Stop) {
                // Calls the callback directly rather than through the reporter, so the scripted
                // result and text arrive exactly as written; hence the null check here.
                if (callback) callback->OnStopSearching(step.result, com::Bstr(step.text).get());
            } else if (step.kind == Kind::Hit) {
                // An unknown id is skipped without using up a number: hits "a", "missing", "b" get
                // orders 1 and 2 when only the first and last exist.
                if (const TestSpotNode* node = findNode(scenario().root, step.text))
                    result.entries_.insert(pathOf(*node, order++));
            } else if (step.kind == Kind::Gate) {
                // Raised before the wait, so a test can watch for it and then open the gate or ask
                // for an abort. An abort only ends the waiting; the course goes on to the next
                // step and stops early only if a CheckAbort follows.
                scenario().atGate = true;
                while (!scenario().gateOpen && !abortRequested())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                scenario().atGate = false;
            } else if (step.kind == Kind::CheckAbort && abortRequested()) {
                // The failure code goes to the callback only. The break leaves the loop, and
                // Search still works from the script's own result, so a script for an aborted
                // search sets that result itself.
                report.finished(spotdir::kStatusAborted, com::E_FAIL);
                result.entries_.clear();
                break;
            }
        }
        clearAbort();
        return script.result;
    }

    // The tree's spots as rows, for the collector.
    class SpotRows : public spotdirs::RowSource {
    public:
        explicit SpotRows(std::vector<const TestSpotNode*> spots) : spots_(std::move(spots)) {}
        // The cursor refers to this object's vector instead of copying it, so the row source must
        // outlive each cursor it opens.
        std::unique_ptr<spotdirs::RowCursor> open() override { return std::make_unique<Cursor>(spots_); }

        class Cursor : public spotdirs::RowCursor {
        public:
            explicit Cursor(const std::vector<const TestSpotNode*>& spots) : spots_(spots) {}
            bool atEnd() const override { return at_ >= spots_.size(); }
            void moveNext() override { ++at_; }
            // Like node(), this indexes without a check and may be called only while atEnd() is
            // false. Columns other than the two named give an empty variant.
            com::Variant value(std::string_view column) const override {
                if (column == "ID") return com::Variant(spots_[at_]->id);
                if (column == "Name") return com::Variant(spots_[at_]->name);
                return com::Variant();
            }
            const TestSpotNode& node() const { return *spots_[at_]; }

        private:
            const std::vector<const TestSpotNode*>& spots_;
            std::size_t at_ = 0;
        };

    private:
        std::vector<const TestSpotNode*> spots_;
    };

    // Entries go into the result; the abort flag checked is this (the searching) object's.
    class ResultRows : public spotdirs::RowTarget {
    public:
        ResultRows(TestDirectory& searching, TestDirectory& result, const spotdirs::Restriction* name,
                   const spotdirs::Restriction* text, const spotdirs::Restriction* around)
            : searching_(searching), result_(result), name_(name), text_(text), around_(around) {}
        void clearEntries() override { result_.entries_.clear(); }
        bool hasEntries() const override { return !result_.entries_.empty(); }
        bool takeRow(const spotdirs::RowCursor& row, int32_t order) override {
            // The cast holds because nameSearch always pairs this target with SpotRows, whose
            // open() makes no other cursor type. Using this target with another row source would
            // break it.
            const TestSpotNode& node = static_cast<const SpotRows::Cursor&>(row).node();
            // The conditions are joined by "and", and a null one is skipped. False means that the
            // row added no entry, either because a condition failed or because the insert reported
            // false.
            if (!nameMatches(node.name, name_)) return false;
            if (text_ && !nameMatches(textOf(node, text_->name.view()), text_)) return false;
            if (around_ && !within(node, *around_)) return false;
            return result_.entries_.insert(pathOf(node, order));
        }
        // The flag is read from the searching object because the client can reach only that one
        // while the search runs; the result container isn't handed out until Search returns.
        bool abortRequested() const override { return searching_.abortRequested(); }
        void clearAbort() override { searching_.clearAbort(); }
        void markFilled() override { result_.filled_ = true; }

    private:
        TestDirectory& searching_;
        TestDirectory& result_;
        const spotdirs::Restriction* name_;
        const spotdirs::Restriction* text_;
        const spotdirs::Restriction* around_;
    };

    static bool within(const TestSpotNode& node, const spotdirs::Restriction& around) {
        // Widened to double before subtracting, because the difference of two 32-bit positions can
        // overflow: 2000000000 minus -2000000000 is 4000000000.
        const double dx = static_cast<double>(node.longitude) - around.longitude;
        const double dy = static_cast<double>(node.latitude) - around.latitude;
        // The edge counts as inside: an offset of 300 by 400 is a distance of 500, which passes
        // with radius 500 and fails with 499.
        return std::hypot(dx, dy) <= static_cast<double>(around.radius);
    }

    // A text the spot lacks reads as empty, so it fails IS_EQ against a non-empty value but passes
    // IS_NE. With a repeated name the first value counts.
    static std::string textOf(const TestSpotNode& node, std::string_view property) {
        for (const auto& [key, value] : node.texts)
            if (key == property) return value;
        return {};
    }

    void nameSearch(spotdir::ISpotSearchStatusCallback* callback, TestDirectory& result) {
        const spotdirs::Restriction* name = nullptr;
        const spotdirs::Restriction* text = nullptr;
        const spotdirs::Restriction* around = nullptr;
        // Reads the copy that Search has just stored. The three pointers lead into that copy, so
        // the received list must stay untouched until collectRows returns. When a kind of
        // restriction occurs more than once, the last one wins; that includes text conditions on
        // different properties, of which just one is applied.
        for (const spotdirs::Restriction& r : scenario().received.back().items) {
            if (r.kind == spotdir::RT_AR) around = &r;
            if (r.kind != spotdir::RT_PR) continue;
            if (r.name == "Name") {
                name = &r;
            } else if (scenario().matchTexts) {
                text = &r;
            }
        }
        std::vector<const TestSpotNode*> spots;
        collectSpots(scenario().root, spots);
        // Rows and target live on this stack frame, which covers the whole collectRows call, so
        // the references the cursor and target hold stay valid.
        SpotRows rows(std::move(spots));
        ResultRows target(*this, result, name, text, around);
        spotdirs::collectRows(target, rows, callback, scenario().maxResultCount, this);
    }

    bool genreTable_;
    spotdirs::ObjectPathMap entries_;
    bool filled_ = false;
    bool result_ = false;
};

// Serves any class id the test registered the module under.
class AnyClassFactory : public com::Object<AnyClassFactory, com::IClassFactory> {
public:
    // The class id matters only for this one comparison; with any other id the factory makes
    // ordinary directories.
    explicit AnyClassFactory(const com::CLSID& clsid) : genreTable_(clsid == spotdirs::kEmptyDirectory.clsid) {}
    com::HRESULT CreateInstance(com::IUnknown* outer, com::REFIID riid, void** out) override {
        if (!out) return com::E_POINTER;
        *out = nullptr;
        // Aggregation is refused because the new object is built without an outer one.
        if (outer) return com::CLASS_E_NOAGGREGATION;
        // The temporary pointer drops its reference at the end of the statement. The caller's
        // reference from QueryInterface keeps the object alive, and if the interface is refused
        // the object is destroyed at once and the live count falls back.
        return com::resultOf([&] { return com::make<TestDirectory>(genreTable_)->QueryInterface(riid, out); });
    }
    com::HRESULT LockServer(bool lock) override {
        // Locks go into the module-wide count that DllCanUnloadNow checks, so each lock needs its
        // matching unlock.
        if (lock)
            com::lockModule();
        else
            com::unlockModule();
        return com::S_OK;
    }

private:
    bool genreTable_;
};

}  // namespace

}  // namespace torvek_testing

TORVEK_COM_EXPORT_C com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& iid, void** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    // No class id is turned down, since tests choose their own; only an interface the factory
    // lacks makes this call fail.
    return com::make<torvek_testing::AnyClassFactory>(clsid)->QueryInterface(iid, out);
}

// An S_OK here doesn't end the scenario for a test that fetched it: the client's own dlopen handle
// is never closed and keeps the module loaded.
TORVEK_COM_EXPORT_C com::HRESULT DllCanUnloadNow() { return com::moduleLockCount() == 0 ? com::S_OK : com::S_FALSE; }

// Exported with C linkage so that dlsym finds it by its plain name. The scenario stays the
// module's property; callers use the pointer but must not delete it.
TORVEK_COM_EXPORT_C torvek_testing::TestDirectoryScenario* TorvekTestSpotDirectoryScenario() {
    return &torvek_testing::scenario();
}
