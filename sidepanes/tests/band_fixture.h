#pragma once
// What the band tests share: a fake main application (the site, answering IApplication and
// IOleCommandTarget and recording what it is asked), spot objects with a property bag, a folder,
// a database engine, and recording stand-ins for the tree and list controls and the local root
// directory, served under their class ids in the test's own data root.
#include "appservices/application_interface.h"
#include "appservices/spot_container.h"
#include "corebag/corebag_interfaces.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/com.h"
#include "platform/com/command_target.h"
#include "platform/com/control/control.h"
#include "platform/com/control/control_site.h"
#include "platform/com/registration.h"
#include "testing/sited_control.h"

#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sp_band_testing {

// Serves T in this process under its class id, registered as this executable; the cookie revokes it.
template <class T>
uint32_t serve() {
    // This entry leads from the ProgID to the class id; the class object registered below then
    // answers creation inside this process. EXPECT is used because ASSERT cannot appear in a
    // function that returns a value.
    EXPECT_EQ(com::registerClass(T::classInfo, "/proc/self/exe"), com::S_OK);
    uint32_t cookie = 0;
    auto factory = com::makeClassFactory<T>();
    EXPECT_EQ(com::CoRegisterClassObject(T::classInfo.clsid, factory.get(), com::CLSCTX_INPROC_SERVER, 0, &cookie),
              com::S_OK);
    return cookie;
}

using com::Ptr;

// Creates the one QApplication on the first call. It has to run before any QWidget is constructed.
void app();
using torvek_testing::drainEvents;
using torvek_testing::runUntil;

// A shown, active top-level window for sited bands.
struct WithApp {
    WithApp() { app(); }
};
// WithApp is a base and not a member so that it is constructed before window; a QWidget built
// without a QApplication aborts the program.
struct Host : WithApp {
    Host();
    QWidget window;
};

// ---- spots
struct DFakeSpot : com::IDispatch {
    // The interface adds nothing to IDispatch. It gives spots the dispatch side that
    // StandInList::selectedSpots queries for when it fills its array.
    static constexpr com::IID iid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E06}");
};
class FakeSpot : public com::Object<FakeSpot, DFakeSpot, corebag::ICoreBag> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E01}"),
                                              .name = "FakeSpot"};
    std::map<std::string, com::Variant> values;
    // Names whose Read fails with E_FAIL. Write does not look at this set.
    std::set<std::string> failing;
    com::HRESULT Read(const char* name, com::VARIANT* value, com::IErrorLog*) override;
    com::HRESULT Write(const char* name, com::VARIANT* value) override;
};
// With no argument the bag is empty, so each Read with a valid output pointer gives E_INVALIDARG
// until a value is written.
Ptr<FakeSpot> spot(std::map<std::string, com::Variant> values = {});
Ptr<com::IUnknown> unknownOf(const Ptr<FakeSpot>& s);

// A folder: a spot container and nothing more.
class FakeFolder : public com::Object<FakeFolder, spotdir::ISpotContainer> {
public:
    // The ProgID is also that of kMissingRoot, so StandIns decides whether a lookup ends at this
    // class or at one that cannot be loaded.
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E02}"),
                                              .name = "FakeFolder",
                                              .progId = "SpotDirectoryService.DeskDirectory.1"};
    com::HRESULT GetProperty(com::BSTR, com::VARIANT*) override { return com::E_NOTIMPL; }
    com::HRESULT SetProperty(com::BSTR, com::VARIANT*) override { return com::E_NOTIMPL; }
    com::HRESULT GetObjectPath(spotdir::OBJECTPATH**) override { return com::E_NOTIMPL; }
    com::HRESULT get_Count(int32_t* n) override {
        if (n) *n = 0;
        return com::S_OK;
    }
    // Agrees with get_Count: success, no paths and a count of zero. A caller that lists the folder
    // finds nothing and has nothing to free.
    com::HRESULT EnumObjectPath(spotdir::OBJECTPATH*** paths, int32_t* n) override {
        if (paths) *paths = nullptr;
        if (n) *n = 0;
        return com::S_OK;
    }
    com::HRESULT GetObject(spotdir::OBJECTPATH*, com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT GetParent(spotdir::ISpotContainer**) override { return com::E_NOTIMPL; }
    com::HRESULT LinkParent(spotdir::ISpotContainer*, spotdir::OBJECTPATH*) override { return com::E_NOTIMPL; }
    com::HRESULT Refresh() override { return com::S_OK; }
};

// ---- the database engine the application hands out
struct DFakeEngine : com::IDispatch {
    static constexpr com::IID iid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E03}");
};
class FakeEngine : public com::Object<FakeEngine, DFakeEngine> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E04}"),
                                              .name = "FakeEngine"};
    // Counts the calls to Undo, whatever canUndo says, so a test can also show that a disabled
    // command made no call.
    int undos = 0;
    // What CanUndo answers. It starts false, so a test of an enabled undo has to set it first.
    bool canUndo = false;
    bool undo() { return ++undos, true; }
    bool canUndoNow() const { return canUndo; }
    // The engine is handed out as a plain IUnknown, so these dispatch ids and names are how a
    // caller gets at its two methods.
    static constexpr auto members =
        com::members(com::method(30, "Undo", &FakeEngine::undo), com::method(31, "CanUndo", &FakeEngine::canUndoNow));
};

// An object's identity (its IUnknown), which every interface of it answers alike.
com::IUnknown* identityOf(com::IUnknown* p);
// Works for a T with a single path to IUnknown. For a FakeSpot, which has two, go through
// unknownOf.
template <class T>
com::IUnknown* identityOf(const Ptr<T>& p) {
    return identityOf(static_cast<com::IUnknown*>(p.get()));
}

// ---- the main application as a band's site
struct Navigation {
    // An identity from identityOf, held without a reference: use it for comparison and do not call
    // through it.
    com::IUnknown* object;
    int32_t viewType;
};
struct SiteExec {
    // All zero if the caller passed a null group.
    com::GUID group;
    uint32_t command;
    uint32_t option;
};

// Navigate, DatabaseRefresh and Exec record and succeed, and get_DatabaseEngine hands out an
// engine. The other methods answer E_NOTIMPL, so a band that comes to need one of them needs it
// filled in here.
class FakeApplication : public com::Object<FakeApplication, appservices::IApplication, com::IOleCommandTarget> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E05}"),
                                              .name = "FakeApplication"};
    std::vector<Navigation> navigations;
    std::vector<SiteExec> execs;
    int databaseRefreshes = 0;
    // Made together with the application, so a test can set canUndo before the band first asks for
    // the engine.
    Ptr<FakeEngine> engine = com::make<FakeEngine>();
    Ptr<com::IUnknown> realEngine;  // handed out instead of the fake when set

    com::HRESULT GoBack() override { return com::E_NOTIMPL; }
    com::HRESULT GoForward() override { return com::E_NOTIMPL; }
    com::HRESULT GoHome() override { return com::E_NOTIMPL; }
    com::HRESULT GoSearch() override { return com::E_NOTIMPL; }
    com::HRESULT Refresh() override { return com::E_NOTIMPL; }
    com::HRESULT Stop() override { return com::E_NOTIMPL; }
    com::HRESULT get_LocationName(com::BSTR*) override { return com::E_NOTIMPL; }
    com::HRESULT get_LocationURL(com::BSTR*) override { return com::E_NOTIMPL; }
    com::HRESULT get_Busy(com::VARIANT_BOOL*) override { return com::E_NOTIMPL; }
    com::HRESULT Quit() override { return com::E_NOTIMPL; }
    com::HRESULT get_Name(com::BSTR*) override { return com::E_NOTIMPL; }
    com::HRESULT get_HWND(int32_t*) override { return com::E_NOTIMPL; }
    com::HRESULT Navigate(com::IUnknown* object, int32_t viewType) override {
        // Storing the identity makes the record independent of the interface the band passed: a
        // spot given as IDispatch or as ICoreBag compares equal. A null object is stored as null.
        navigations.push_back({identityOf(object), viewType});
        return com::S_OK;
    }
    com::HRESULT get_CommonSettingsObject(com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT get_DatabaseEngine(com::IUnknown** out) override;
    com::HRESULT get_TorvekFolder(com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT get_INetConnectObject(com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT get_CurrentView(com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT get_CurrentExplorerBand(com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT UILock(int32_t) override { return com::E_NOTIMPL; }
    com::HRESULT UIUnlock() override { return com::E_NOTIMPL; }
    com::HRESULT DatabaseRefresh() override {
        ++databaseRefreshes;
        return com::S_OK;
    }
    // The site never reports a command's state; only the commands sent through Exec are visible to
    // a test.
    com::HRESULT QueryStatus(const com::GUID*, uint32_t, com::OLECMD*, com::OLECMDTEXT*) override {
        return com::E_NOTIMPL;
    }
    com::HRESULT Exec(const com::GUID* group, uint32_t command, uint32_t option, com::VARIANT*,
                      com::VARIANT*) override {
        // The group is copied by value, since the caller's GUID need not outlive the call. The two
        // VARIANT arguments are not recorded.
        execs.push_back({group ? *group : com::GUID{}, command, option});
        return com::S_OK;
    }
};
// The cast goes through IApplication because IOleCommandTarget is a second path to IUnknown.
Ptr<com::IUnknown> siteOf(const Ptr<FakeApplication>& a);

// ---- recording stand-ins for the controls a band hosts
// Every call by name, in order ("put ViewPattern", "Cut", ...).
struct CallLog {
    // Holds property writes and actions. Questions such as CanCut or GetLockState leave no entry,
    // so tests need not allow for how often a band asks them.
    std::vector<std::string> calls;
    bool has(const std::string& c) const;
    int indexOf(const std::string& c) const;
};

// What the stand-in list answers.
struct ListAnswers {
    // These answer only the Can... questions. The actions do not consult them: Cut still logs and
    // returns true while canCut is false, which exposes a band that skips the question.
    bool canCut = true, canCopy = true, canPaste = true, canDelete = true, canLock = true;
    int32_t lockState = 0;
    // Answers ListNum and is independent of selected, whose size answers GetSelectedCount. A test
    // that needs both to agree sets both.
    int32_t count = 0;
    // Holds references in static storage; the StandIns destructor releases them.
    std::vector<Ptr<com::IUnknown>> selected;
};

struct DStandIn : com::IDispatch {
    static constexpr com::IID iid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E10}");
};
struct DStandInEvents : com::IDispatch {
    static constexpr com::IID iid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E11}");
};

// The base of the stand-ins: a focusable widget and the log.
template <class Derived>
class StandIn : public control::Control<Derived, DStandIn, DStandInEvents> {
public:
    // The newest live instance, which is how a test reaches a control that the band created for
    // itself.
    static inline Derived* last = nullptr;
    // Only stores the pointer, as the Derived part is not yet constructed at this point.
    StandIn() { last = static_cast<Derived*>(this); }
    ~StandIn() override {
        // If a second instance was made before the first one died, last already points to the
        // second and must stay. Once the newest dies it becomes null, even if an older one is
        // still alive.
        if (last == this) last = nullptr;
    }
    // Belongs to one instance, so it gives the order of calls within a control but not between two
    // controls.
    CallLog log;
    // Each write adds a log entry, while values keeps just the latest. Writing ViewPattern twice
    // gives two "put ViewPattern" entries and one stored value.
    void put(const std::string& name, const com::Variant& v) {
        log.calls.push_back("put " + name);
        values[name] = v;
    }
    std::map<std::string, com::Variant> values;

protected:
    QWidget* createWidget(QWidget* parent) override {
        QWidget* w = control::ControlCore::createWidget(parent);
        w->setFocusPolicy(Qt::StrongFocus);
        return w;
    }
    // Nothing is loaded or saved, so a value a test finds here was put there by a call.
    void exchangeProperties(control::PropertyExchange&) override {}
};

class StandInList : public StandIn<StandInList> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{7676986C-5CE5-11D2-8BA0-00C04FCC71F8}"),
                                              .name = "StandInList",
                                              .eventInterface = DStandInEvents::iid,
                                              .progId = "RecGrid.DBMListCtrl.1"};
    static constexpr control::ControlInfo controlInfo{};
    // Shared by all instances, so a test can fill it before the band creates its list.
    static inline ListAnswers answers;

    com::Variant getContainerMenu() const {
        // A property that was never set reads as an empty Variant. The count check is needed
        // because at() throws for a missing key.
        return values.count("ContainerMenu") ? values.at("ContainerMenu") : com::Variant();
    }
    void setContainerMenu(const com::Variant& v) { put("ContainerMenu", v); }
    com::Variant getDblCentering() const {
        return values.count("DblCentering") ? values.at("DblCentering") : com::Variant();
    }
    void setDblCentering(const com::Variant& v) { put("DblCentering", v); }
    com::Variant getViewPattern() const {
        return values.count("ViewPattern") ? values.at("ViewPattern") : com::Variant();
    }
    void setViewPattern(const com::Variant& v) { put("ViewPattern", v); }
    int32_t listNum() const { return answers.count; }
    bool cut() { return log.calls.push_back("Cut"), true; }
    bool copy() { return log.calls.push_back("Copy"), true; }
    bool paste() { return log.calls.push_back("Paste"), true; }
    bool del() { return log.calls.push_back("Delete"), true; }
    // Logs which way the lock was asked for but leaves lockState alone; a test that expects a new
    // state has to set the answer itself.
    bool lock(bool on) { return log.calls.push_back(on ? "Lock true" : "Lock false"), true; }
    int32_t lockState() const { return answers.lockState; }
    bool canCut() const { return answers.canCut; }
    bool canCopy() const { return answers.canCopy; }
    bool canPaste() const { return answers.canPaste; }
    bool canDelete() const { return answers.canDelete; }
    bool canLock() const { return answers.canLock; }
    // The flag is ignored: both settings give answers.selected.
    com::Variant selectedSpots(bool all);
    int32_t selectedCount() const { return static_cast<int32_t>(answers.selected.size()); }
    // Goes through selectedSpots, so it returns the same spots and is logged as
    // "GetSelectedSpotObject" too.
    com::Variant allSpots() { return selectedSpots(true); }

    static auto members() {
        using C = StandInList;
        // The number is the dispatch id and the string the name a late-bound caller looks up. The
        // ids have gaps, so each one is written out.
        return com::members(
            com::property(1, "ContainerMenu", &C::getContainerMenu, &C::setContainerMenu),
            com::property(2, "ListNum", &C::listNum),
            com::property(3, "DblCentering", &C::getDblCentering, &C::setDblCentering),
            com::property(4, "ViewPattern", &C::getViewPattern, &C::setViewPattern),
            com::property(7, "hWnd", &control::ControlCore::hWnd), com::method(8, "Cut", &C::cut),
            com::method(9, "Copy", &C::copy), com::method(10, "Paste", &C::paste), com::method(11, "Delete", &C::del),
            com::method(12, "Lock", &C::lock), com::method(13, "GetLockState", &C::lockState),
            com::method(15, "CanCut", &C::canCut), com::method(16, "CanCopy", &C::canCopy),
            com::method(17, "CanPaste", &C::canPaste), com::method(18, "CanDelete", &C::canDelete),
            com::method(20, "CanLock", &C::canLock), com::method(23, "GetSelectedSpotObject", &C::selectedSpots),
            com::method(24, "GetSelectedCount", &C::selectedCount), com::method(27, "GetSpotObject", &C::allSpots));
    }
};

// What the stand-in kind tree answers.
struct TreeAnswers {
    // All start true, so a test switches off just the one command it is about.
    bool canDelete = true, canCreate = true, canEdit = true, canDefault = true;
};

class StandInKindTree : public StandIn<StandInKindTree> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{76769868-5CE5-11D2-8BA0-00C04FCC71F8}"),
                                              .name = "StandInKindTree",
                                              .eventInterface = DStandInEvents::iid,
                                              .progId = "RecGrid.DBMTreeCtrl.1"};
    static constexpr control::ControlInfo controlInfo{};
    static inline TreeAnswers answers;

    com::Variant getContainerMenu() const {
        return values.count("ContainerMenu") ? values.at("ContainerMenu") : com::Variant();
    }
    void setContainerMenu(const com::Variant& v) { put("ContainerMenu", v); }
    com::Variant getAttachList() const { return values.count("AttachList") ? values.at("AttachList") : com::Variant(); }
    // Keeps whatever Variant the band attaches, so a test can compare it with the list and find
    // the moment of attaching in the log.
    void setAttachList(const com::Variant& v) { put("AttachList", v); }
    bool del() { return log.calls.push_back("Delete"), true; }
    // Like the other actions here it only logs and reports success; no kind is added, and answers
    // stays as it was.
    bool createAttrib() { return log.calls.push_back("CreateAttrib"), true; }
    bool editAttrib() { return log.calls.push_back("EditAttrib"), true; }
    bool defaultAttrib() { return log.calls.push_back("DefaultAttrib"), true; }
    bool canDelete() const { return answers.canDelete; }
    bool canCreate() const { return answers.canCreate; }
    bool canEdit() const { return answers.canEdit; }
    bool canDefault() const { return answers.canDefault; }

    static auto members() {
        using C = StandInKindTree;
        return com::members(
            com::property(1, "ContainerMenu", &C::getContainerMenu, &C::setContainerMenu),
            com::property(3, "AttachList", &C::getAttachList, &C::setAttachList),
            com::property(4, "hWnd", &control::ControlCore::hWnd), com::method(8, "Delete", &C::del),
            com::method(9, "CreateAttrib", &C::createAttrib), com::method(10, "EditAttrib", &C::editAttrib),
            com::method(11, "DefaultAttrib", &C::defaultAttrib), com::method(15, "CanDelete", &C::canDelete),
            com::method(16, "CanCreateAttrib", &C::canCreate), com::method(17, "CanEditAttrib", &C::canEdit),
            com::method(18, "CanDefaultAttrib", &C::canDefault));
    }
};

// The directory tree of the folder band.
class StandInDirTree : public StandIn<StandInDirTree> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{00602586-8573-11D2-967A-804946C1018B}"),
                                              .name = "StandInDirTree",
                                              .eventInterface = DStandInEvents::iid,
                                              .progId = "SpotDirectoryService.SDsTreeCtrl.1"};
    static constexpr control::ControlInfo controlInfo{};
    // What SelectedItem answers; null stands for no selection. StandIns clears it at both ends, so
    // no spot is kept alive between tests.
    static inline Ptr<com::IUnknown> selection;
    // Static and kept apart from the log, so the count can be read even after the tree is gone.
    static inline int refreshes = 0;

// Writes a getter and setter pair and uses the name as the key: RootContainer gives
// getRootContainer, setRootContainer and the log entry "put RootContainer". The id is not used in
// the expansion; the dispatch ids that count are those in members().
#define SP_STANDIN_BOOL(id, name)                                                                      \
    com::Variant get##name() const { return values.count(#name) ? values.at(#name) : com::Variant(); } \
    void set##name(const com::Variant& v) { put(#name, v); }
    SP_STANDIN_BOOL(1, RootContainer)
    SP_STANDIN_BOOL(2, HoverSelect)
    SP_STANDIN_BOOL(3, HotTracking)
    SP_STANDIN_BOOL(7, FullRowSelect)
    SP_STANDIN_BOOL(12, ShowSelAlways)
    SP_STANDIN_BOOL(13, SingleExpand)
    SP_STANDIN_BOOL(15, ShowLeaf)
#undef SP_STANDIN_BOOL
    Ptr<com::IUnknown> selectedItem() const { return selection; }
    void refreshTree() { ++refreshes; }

    static auto members() {
        using C = StandInDirTree;
        return com::members(com::property(1, "RootContainer", &C::getRootContainer, &C::setRootContainer),
                            com::property(2, "HoverSelect", &C::getHoverSelect, &C::setHoverSelect),
                            com::property(3, "HotTracking", &C::getHotTracking, &C::setHotTracking),
                            com::property(7, "FullRowSelect", &C::getFullRowSelect, &C::setFullRowSelect),
                            com::property(12, "ShowSelAlways", &C::getShowSelAlways, &C::setShowSelAlways),
                            com::property(13, "SingleExpand", &C::getSingleExpand, &C::setSingleExpand),
                            com::property(14, "SelectedItem", &C::selectedItem),
                            com::property(15, "ShowLeaf", &C::getShowLeaf, &C::setShowLeaf), control::stockFont(),
                            control::stockHWnd(), com::method(control::DISPID_REFRESH, "Refresh", &C::refreshTree));
    }
};

// Serves the stand-ins (and the local root directory, unless told not to) under their class ids
// and ProgIDs in the current data root, and the bands of the SidePanes library under theirs, so a
// test reaches the band objects it made.
class StandIns {
public:
    // Passing false for a part makes its ProgID lead to a module that cannot be loaded, for tests
    // of a band whose control or root is missing. Construct this before the SitedBand.
    explicit StandIns(bool withRoot = true, bool withList = true, bool withTree = true);
    ~StandIns();

private:
    // One cookie for each class object registered, which the destructor revokes.
    std::vector<uint32_t> cookies_;
};

// The message boxes shown while it lives.
class MessageBoxes {
public:
    // The hook is process-wide and the destructor sets an empty one, so two of these must not
    // overlap.
    MessageBoxes();
    ~MessageBoxes();
    // In the order shown. Each box is answered with OK and is expected to have no other button.
    std::vector<std::string> texts;
};

// A band sited in a host window: made by ProgID through a control site, given the fake site.
struct SitedBand {
    SitedBand(const char* progId, QWidget* parent, const Ptr<FakeApplication>& site, QSize size = QSize(300, 500));
    // Owns the control site; the band's widget and object are reached through it.
    std::unique_ptr<control::ControlSite> control;
    QWidget* widget() const { return control->widget(); }
    template <class I>
    Ptr<I> as() const {
        // Null if the band does not offer the interface.
        return control->object().query<I>();
    }
};

// Key presses as the host offers them.
std::unique_ptr<QKeyEvent> keyPress(int key);

}  // namespace sp_band_testing
