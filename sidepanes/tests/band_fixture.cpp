#include "band_fixture.h"

#include "platform/com/class_registry.h"
#include "platform/com/registration.h"
#include "platform/com/safearray.h"
#include "platform/ui/message_box.h"
#include "sidepanes/database_band.h"
#include "sidepanes/folder_band.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

namespace sp_band_testing {

// The statics make later calls do nothing. QApplication keeps a reference to argc and uses argv
// for its whole life, so neither may be an ordinary local.
void app() {
    static int argc = 1;
    static char name[] = "sidepanes_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    (void)a;
}

Host::Host() {
    window.resize(400, 600);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // Lets the show and activation events arrive before a test puts a band in the window.
    drainEvents();
}

com::HRESULT FakeSpot::Read(const char* name, com::VARIANT* value, com::IErrorLog*) {
    if (!value) return com::E_POINTER;
    // A name in failing gives E_FAIL even if it has a value; a name in neither gives E_INVALIDARG.
    if (failing.count(name)) return com::E_FAIL;
    auto it = values.find(name);
    if (it == values.end()) return com::E_INVALIDARG;
    return com::VariantCopy(value, &it->second);
}

com::HRESULT FakeSpot::Write(const char* name, com::VARIANT* value) {
    if (!value) return com::E_POINTER;
    values[name] = com::Variant(*value);
    return com::S_OK;
}

Ptr<FakeSpot> spot(std::map<std::string, com::Variant> values) {
    auto s = com::make<FakeSpot>();
    s->values = std::move(values);
    return s;
}

Ptr<com::IUnknown> unknownOf(const Ptr<FakeSpot>& s) {
    // FakeSpot reaches IUnknown through two bases, so the cast has to name one of them.
    return Ptr<com::IUnknown>(static_cast<corebag::ICoreBag*>(s.get()));
}

// The result carries no reference: compare it, and only while something else keeps the object
// alive.
com::IUnknown* identityOf(com::IUnknown* p) {
    if (!p) return nullptr;
    return Ptr<com::IUnknown>(p).query<com::IUnknown>().get();  // the object keeps it alive
}

com::HRESULT FakeApplication::get_DatabaseEngine(com::IUnknown** out) {
    if (!out) return com::E_POINTER;
    // A real engine wins over the fake. Either way the caller receives a reference of its own,
    // hence the AddRef below.
    if (realEngine) return realEngine.copyTo(out);
    *out = static_cast<DFakeEngine*>(engine.get());
    (*out)->AddRef();
    return com::S_OK;
}

Ptr<com::IUnknown> siteOf(const Ptr<FakeApplication>& a) {
    return Ptr<com::IUnknown>(static_cast<appservices::IApplication*>(a.get()));
}

bool CallLog::has(const std::string& c) const { return indexOf(c) >= 0; }

// Gives the first match only: for Cut, Copy, Cut, asking for "Cut" gives 0. Comparing two indexes
// shows which call came first.
int CallLog::indexOf(const std::string& c) const {
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == c) return static_cast<int>(i);
    return -1;
}

com::Variant StandInList::selectedSpots(bool) {
    log.calls.push_back("GetSelectedSpotObject");
    com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(answers.selected.size()), 1);
    for (size_t i = 0; i < answers.selected.size(); ++i) {
        auto d = answers.selected[i].query<com::IDispatch>();
        // A selected object without IDispatch becomes a null dispatch element, so the array keeps
        // its length and element type.
        com::Variant v = d ? com::Variant(d.get()) : com::Variant(static_cast<com::IDispatch*>(nullptr));
        array.set(static_cast<int32_t>(i) + 1, v);  // the list counts from 1
    }
    return com::Variant(std::move(array));
}

namespace {

// A class id that no module serves, under the local root directory's ProgID.
constexpr com::ClassInfo kMissingRoot{.clsid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E20}"),
                                      .name = "MissingRoot",
                                      .progId = "SpotDirectoryService.DeskDirectory.1"};
constexpr com::ClassInfo kMissingList{.clsid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E21}"),
                                      .name = "MissingList",
                                      .progId = "RecGrid.DBMListCtrl.1"};
constexpr com::ClassInfo kMissingTree{.clsid = com::guid("{3C7D5E10-2A4B-4C6D-8E9F-0A1B2C3D4E22}"),
                                      .name = "MissingTree",
                                      .progId = "RecGrid.DBMTreeCtrl.1"};

// The linked bands under the module's class ids; the ProgIDs are the module's own registration.
template <class T>
uint32_t serveBand() {
    uint32_t cookie = 0;
    auto factory = com::makeClassFactory<T>();
    EXPECT_EQ(com::CoRegisterClassObject(T::classInfo.clsid, factory.get(), com::CLSCTX_INPROC_SERVER, 0, &cookie),
              com::S_OK);
    return cookie;
}

}  // namespace

StandIns::StandIns(bool withRoot, bool withList, bool withTree) {
    // The answers are static and outlive a test, so they are reset here; a test sets its own after
    // this constructor.
    StandInList::answers = {};
    StandInKindTree::answers = {};
    StandInDirTree::selection = nullptr;
    StandInDirTree::refreshes = 0;
    if (withList) cookies_.push_back(serve<StandInList>());
    else { EXPECT_EQ(com::registerClass(kMissingList, "/nonexistent/module.so"), com::S_OK); }
    if (withTree) cookies_.push_back(serve<StandInKindTree>());
    else { EXPECT_EQ(com::registerClass(kMissingTree, "/nonexistent/module.so"), com::S_OK); }
    cookies_.push_back(serve<StandInDirTree>());
    if (withRoot) cookies_.push_back(serve<FakeFolder>());
    else { EXPECT_EQ(com::registerClass(kMissingRoot, "/nonexistent/module.so"), com::S_OK); }
    cookies_.push_back(serveBand<sidepanes::FolderBand>());
    cookies_.push_back(serveBand<sidepanes::DatabaseBand>());
}

StandIns::~StandIns() {
    for (uint32_t c : cookies_) com::CoRevokeClassObject(c);
    // Drops the references that the static answers hold on a test's spots.
    StandInList::answers = {};
    StandInDirTree::selection = nullptr;
}

MessageBoxes::MessageBoxes() {
    // The hook captures this object, so the destructor must remove it. It answers OK at once, and
    // no test waits for a user.
    ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
        EXPECT_EQ(r.buttons, ui::Buttons::Ok);
        texts.push_back(r.text);
        return ui::IDOK;
    });
}

MessageBoxes::~MessageBoxes() { ui::setMessageBoxHook({}); }

SitedBand::SitedBand(const char* progId, QWidget* parent, const Ptr<FakeApplication>& site, QSize size) {
    control = control::ControlSite::create(progId, parent, {.id = 1, .rect = QRect(QPoint(0, 0), size)});
    // A null site leaves the band unsited.
    if (site) {
        auto withSite = control->object().query<com::IObjectWithSite>();
        EXPECT_TRUE(withSite);
        if (withSite) { EXPECT_EQ(withSite->SetSite(siteOf(site).get()), com::S_OK); }
    }
}

std::unique_ptr<QKeyEvent> keyPress(int key) {
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, key, Qt::NoModifier);
}

}  // namespace sp_band_testing
