/*
 * Lets tests run a real CMainFrame with its views, engine and services under the test's control.
 * The fixture registers a plain document and view for each kind of view, and each view is filled
 * with one flat colour, so a single pixel tells which kind is showing. Services reach the program
 * through the class registry: a ServedFakes registers factories that note each request before
 * making an object. What the fakes do is recorded in statics, which a test can set before an
 * object exists and read after it has gone. FrameTest's SetUp resets most of these statics, but
 * not the count of live objects.
 */
#pragma once
// What the frame's tests share: coloured test views with a view object, the service objects served
// as counted fakes under their class ids, and a fixture with a profile and a message-box hook.
#include "torvek/app/bars/frame_plugins.h"
#include "torvek/app/frame/main_frame.h"
#include "torvek/app/viewhost/view_classes.h"

#include "app_testing.h"
#include "appservices/application_info_object.h"
#include "appservices/appservices_interfaces.h"
#include "appservices/common_settings_object.h"
#include "appservices/folder_objects.h"
#include "appservices/quick_launch_object.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "platform/com/object_with_site.h"
#include "platform/com/property_bag.h"
#include "platform/docview/document.h"
#include "platform/docview/view.h"
#include "platform/profile/app_profile.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "programkit/object_model.h"
#include "programkit/splash_wnd.h"
#include "programkit/tk_url.h"
#include "recgrid/engine/recgrid_ids.h"
#include "torvek/app/frame/view_set.h"
#include "torvek/app/mapview/map_control_load_text.h"
#include "torvek/app/viewhost/view_automation.h"
#include "webconnect/inet_connect_object.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace frame_testing {

using torvek::CMainFrame;

// A property bag of fixed values; a name it does not hold answers E_INVALIDARG.
class FakeBag : public com::Object<FakeBag, com::IPropertyBag> {
public:
    com::HRESULT Read(const char* name, com::VARIANT* value, com::IErrorLog*) override {
        auto it = values.find(name);
        // A missing name leaves the caller's variant untouched, so it holds a value only after a
        // successful read.
        if (it == values.end()) return com::E_INVALIDARG;
        // VariantCopy clears its target before copying, so a target the caller never initialised
        // has to be made empty first. Whatever the variant held before is overwritten without
        // being released.
        com::VariantInit(value);
        return com::VariantCopy(value, &it->second);
    }
    com::HRESULT Write(const char* name, com::VARIANT* value) override {
        values[name] = com::Variant(*value);
        return com::S_OK;
    }
    std::map<std::string, com::Variant> values;
};

// A view's object: it shows what it is given (unless told to answer a code) and, asked to, adds
// the visit to the frame's history and address list, as the program's views do.
class ViewObject : public com::Object<ViewObject, torvek::ITKView, com::IObjectWithSite> {
public:
    // IObjectWithSite
    com::HRESULT SetSite(com::IUnknown* site) override {
        // The list holds bare pointers without references, and a null site is recorded too. Use
        // the entries to compare and count; one may point to an object that has since been
        // destroyed.
        sites.push_back(site);
        site_ = site;
        return com::S_OK;
    }
    com::HRESULT GetSite(const com::IID& riid, void** out) override {
        // With no site set, the call fails without writing to out. Otherwise QueryInterface gives
        // the caller a reference of its own.
        if (!site_) return com::E_FAIL;
        return site_->QueryInterface(riid, out);
    }
    // ITKView
    com::HRESULT Refresh() override {
        ++refreshes;
        return com::S_OK;
    }
    com::HRESULT Stop() override {
        ++stops;
        return com::S_OK;
    }
    com::HRESULT get_Busy(com::VARIANT_BOOL* out) override {
        *out = busy ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return com::S_OK;
    }
    com::HRESULT get_LocationName(com::BSTR* out) override {
        *out = com::Bstr(name).detach();
        return com::S_OK;
    }
    com::HRESULT get_LocationURL(com::BSTR* out) override {
        *out = com::Bstr(url).detach();
        return com::S_OK;
    }
    com::HRESULT DatabaseRefresh() override {
        ++databaseRefreshes;
        // The call is counted even when it is told to fail, so a test can tell a refused refresh
        // from one that was never asked for.
        return failDatabaseRefresh ? com::E_FAIL : com::S_OK;
    }
    com::HRESULT Navigate(com::BSTR u, com::BSTR n, com::VARIANT_BOOL addHistory, uint32_t* result) override {
        // Each request is recorded before the answer is looked at, so refused addresses are in the
        // list as well.
        navigations.push_back(std::string(com::bstrView(u)));
        *result = answer;
        // A refusal travels in result while the call itself still returns S_OK. With answer set to
        // 5, the caller gets S_OK and 5, and url, name, the history and the address text stay as
        // they were.
        if (answer != 0) return com::S_OK;
        url = std::string(com::bstrView(u));
        name = std::string(com::bstrView(n));
        if (addHistory != com::VARIANT_FALSE) {
            // The history entry is built from the name and url just stored, so those two
            // assignments must come first. This path also needs a live main frame, because it goes
            // through CMainFrame::Instance().
            CMainFrame::Instance()->Navigation().AddToHistory(torvek::CTKUrl(name, url));
            CMainFrame::Instance()->Navigation().SetAddressText(url);
        }
        return com::S_OK;
    }
    com::HRESULT get_ViewInfo(com::IUnknown** out) override {
        // Each call fills a new bag, so later changes to info do not reach a bag already handed
        // out.
        com::Ptr<FakeBag> bag = com::make<FakeBag>();
        bag->values = info;
        // Written after info is copied, so the view's current name replaces any "Name" entry a
        // test put there.
        bag->values["Name"] = com::Variant(name);
        *out = bag->identity();
        (*out)->AddRef();
        // The extra reference taken above belongs to the caller. Without it the bag would die with
        // the local pointer when this function returns.
        return com::S_OK;
    }
    com::HRESULT get_SpotObjectCount(int32_t* out) override {
        *out = 0;
        return com::S_OK;
    }
    com::HRESULT get_SpotObjectArray(com::VARIANT* out) override {
        // An empty variant, not an array of length zero, goes with the count of 0.
        com::VariantInit(out);
        return com::S_OK;
    }
    com::HRESULT get_SelectedSpotObjectCount(int32_t* out) override {
        *out = 0;
        return com::S_OK;
    }
    com::HRESULT get_SelectedSpotObjectArray(com::VARIANT* out) override {
        com::VariantInit(out);
        return com::S_OK;
    }

    std::vector<com::IUnknown*> sites;
    std::vector<std::string> navigations;
    std::string url;
    std::string name;
    // The result code Navigate hands back; 0 accepts the address and any other value refuses it.
    uint32_t answer = 0;
    bool busy = false;
    int databaseRefreshes = 0;
    bool failDatabaseRefresh = false;
    int refreshes = 0;
    int stops = 0;
    // More values of the view information ("Longitude", "Latitude", "Scale").
    std::map<std::string, com::Variant> info;

private:
    com::Ptr<com::IUnknown> site_;
};

class ColourDocument : public docview::Document {
public:
    bool SaveModified() override {
        // The title is noted before the answer is given, so refused documents are listed too, in
        // the order they were asked.
        asked.push_back(GetTitle());
        return !refuse;
    }
    bool refuse = false;
    // Shared by all documents of this class, so the titles can still be read after the documents
    // are destroyed. SetUp empties it.
    static inline std::vector<std::string> asked;
};

class ColourView : public docview::View, public torvek::CViewAutomation, public torvek::HostedView {
public:
    // The view object is made together with the view, so object() is usable from the start, before
    // the window is created.
    explicit ColourView(QColor colour) : colour_(colour), object_(com::make<ViewObject>()) {}
    // Returns the pointer without adding a reference; the view's own object_ keeps the object
    // alive.
    com::IUnknown* GetAutomationObject() override { return object_->identity(); }
    ViewObject& object() { return *object_; }
    // The host the view had while it was being created.
    torvek::ViewHost* hostAtCreation = nullptr;
    bool OnCreate(const docview::CreateContext& context) override {
        // Read before the base class runs, so it shows whether the host was already set when
        // creation began. It stays null if there was none.
        hostAtCreation = Host();
        return docview::View::OnCreate(context);
    }

protected:
    // Fills the whole area with one colour, which is what lets centreColour() recognise the view
    // from a single pixel.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
    com::Ptr<ViewObject> object_;
};

// Both the registration of the views and a test's expected colours can read this table, so they
// cannot drift apart. The colours must stay distinct, or two kinds of view would look the same in
// a grab.
inline const std::map<int, QColor>& viewColours() {
    static const std::map<int, QColor> colours{
        {torvek::kViewKindMap, QColor(0, 160, 0)},
        {torvek::kViewKindWeb, QColor(0, 0, 200)},
        {torvek::kViewKindCard, QColor(230, 120, 0)},
    };
    return colours;
}

inline void registerTestViews() {
    for (const auto& [kind, colour] : viewColours()) {
        // A plain copy for the lambda below: capturing a structured binding directly is not
        // allowed before C++20. The lambda then owns its colour and does not depend on the loop.
        QColor c = colour;
        torvek::RegisterViewClass(kind, {[] { return std::make_unique<ColourDocument>(); },
                                         [c] { return new ColourView(c); }});
    }
}

// Names of the requested services in order of request, including requests that were made to fail.
// A service asked for twice appears twice.
inline std::vector<std::string>& created() {
    static std::vector<std::string> names;
    return names;
}
// Goes up and down with the constructors and destructors of the counted fakes. SetUp does not
// reset it, so an object that outlives its test still shows in later ones.
inline int& liveObjects() {
    static int n = 0;
    return n;
}

template <class T>
class Counted : public T {
public:
    Counted() { ++liveObjects(); }
    // The override compiles only if T has a virtual destructor, which also ensures that the count
    // falls when the object is deleted through a base pointer.
    ~Counted() override { --liveObjects(); }
};

// The engine control as the frame uses it: whether a database is open, closing it, the home.
class FakeEngine : public com::Object<FakeEngine, com::IDispatch> {
public:
    FakeEngine() { ++liveObjects(); }
    ~FakeEngine() override { --liveObjects(); }
    // Not recorded in calls, so the frame may poll the state without disturbing a test's expected
    // list.
    bool isDBOpen() { return open; }
    void closeDB() {
        calls.push_back("CloseDB");
        open = false;
    }
    // A file opens when it begins with the test databases' marker; other files are no database.
    int32_t openDB(const std::string& path) {
        // Recorded before the file is touched, so failed attempts appear in calls too.
        calls.push_back("OpenDB " + path);
        std::ifstream in(path, std::ios::binary);
        if (!in) return 0x10000004;
        // The buffer starts as seven zero bytes, the length of the marker. A shorter file holding
        // only "TEST" leaves three zeros at the end, fails the comparison and gets 0x10000001,
        // while a file that cannot be opened gets 0x10000004. Both failures leave open as it was.
        std::string head(kDatabaseMarker.size(), '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        if (head != kDatabaseMarker) return 0x10000001;
        // With openWithoutDatabase set, the call reports success with 0 but isDBOpen() goes on
        // answering false.
        open = !openWithoutDatabase;
        return 0;
    }
    bool compactDB(const std::string& path) {
        calls.push_back("CompactDB " + path);
        return compactResult;
    }
    bool resetUndo() {
        calls.push_back("ResetUndo");
        return true;
    }
    bool importWizard() {
        calls.push_back("OpenImportDBWizard");
        return true;
    }
    bool exportWizard() {
        calls.push_back("OpenExportDBWizard");
        return true;
    }
    void setHomePosition(int32_t longitude, int32_t latitude) {
        // Longitude comes first: setHomePosition(10, 20) is recorded as "SetHomePosition 10 20".
        calls.push_back("SetHomePosition " + std::to_string(longitude) + " " + std::to_string(latitude));
    }
    // Ties each dispatch id and name to the method that answers it. A new method needs an entry
    // here before it can be called through IDispatch.
    static constexpr auto members =
        com::members(com::method(recgrid::engine::IsDBOpen, "IsDBOpen", &FakeEngine::isDBOpen),
                     com::method(recgrid::engine::CloseDB, "CloseDB", &FakeEngine::closeDB),
                     com::method(recgrid::engine::SetHomePosition, "SetHomePosition", &FakeEngine::setHomePosition),
                     com::method(recgrid::engine::OpenDB, "OpenDB", &FakeEngine::openDB),
                     com::method(recgrid::engine::CompactDB, "CompactDB", &FakeEngine::compactDB),
                     com::method(recgrid::engine::ResetUndo, "ResetUndo", &FakeEngine::resetUndo),
                     com::method(recgrid::engine::OpenImportDBWizard, "OpenImportDBWizard", &FakeEngine::importWizard),
                     com::method(recgrid::engine::OpenExportDBWizard, "OpenExportDBWizard", &FakeEngine::exportWizard));
    static constexpr std::string_view kDatabaseMarker = "TESTDBM";
    // Static, so the state belongs to the class and not to one engine: a test can set it before
    // the frame creates its engine, and a second engine would see the same database open.
    static inline bool open = false;
    static inline bool openWithoutDatabase = false;
    static inline bool compactResult = true;
    static inline std::vector<std::string> calls;
};

// A connection that wants the question before it ends, and records the ending.
class AskingConnection : public Counted<webconnect::INetConnectObject> {
public:
    com::HRESULT IsNecessaryConfirmUnLink(com::VARIANT_BOOL* out) override {
        *out = confirm ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return com::S_OK;
    }
    com::HRESULT UnLink(com::VARIANT_BOOL* out) override {
        ++unlinked;
        *out = com::VARIANT_TRUE;
        return com::S_OK;
    }
    // SetUp turns this off for each FrameTest, so a test that wants the question must set it to
    // true in its own body.
    static inline bool confirm = true;
    static inline int unlinked = 0;
};

template <class T>
com::Ptr<com::IUnknown> makeUnknown() {
    // The object outlives this typed pointer through the reference held by the returned one.
    com::Ptr<T> object = com::make<T>();
    return com::Ptr<com::IUnknown>(object->identity());
}

// One row per service: name is what created() records and what ServedFakes matches its arguments
// against, and failure is the Japanese message saying that the object could not be created.
struct Service {
    const char* name;
    com::CLSID clsid;
    const char* failure;
    std::function<com::Ptr<com::IUnknown>()> make;
};

inline const std::vector<Service>& services() {
    static const std::vector<Service> s{
        {"QuickLaunch", appservices::CLSID_QuickLaunchObject, "QuickLaunchObjectの作成に失敗した。",
         makeUnknown<Counted<appservices::QuickLaunchObject>>},
        {"ApplicationInfo", appservices::CLSID_ApplicationInfoObject, "ApplicationInfoObjectの作成に失敗した",
         makeUnknown<Counted<appservices::ApplicationInfoObject>>},
        {"TorvekFolder", appservices::CLSID_TorvekFolderObject, "TorvekFolderObjectの作成に失敗した",
         makeUnknown<Counted<appservices::TorvekFolderObject>>},
        {"INetConnect", webconnect::CLSID_INetConnectObject, "INetConnectObjectの作成に失敗した",
         makeUnknown<AskingConnection>},
        {"CommonSettings", appservices::CLSID_CommonSettingsObject, "CommonSettingsObjectの作成に失敗した",
         makeUnknown<Counted<appservices::CommonSettingsObject>>},
        {"DBMEngine", recgrid::CLSID_DBMEngine, "DBMEngineCtrlの作成に失敗した", makeUnknown<FakeEngine>},
    };
    return s;
}

// Serves every fake while it lives; the one named `failing` makes nothing, and the one named
// `unserved` is left to the server the build registered.
class ServedFakes {
public:
    explicit ServedFakes(std::string failing = {}, std::string unserved = {}) {
        using Make = std::function<com::Ptr<com::IUnknown>()>;
        for (const Service& s : services()) {
            // A skipped service gets no factory from here, so requests for it never appear in
            // created().
            if (s.name == unserved) continue;
            // Name and maker are copied into the factory, which runs later, when the program asks
            // for the object.
            std::string name = s.name;
            auto make = s.make;
            auto factory = com::make<com::FunctionFactory<Make>>(Make([name, make, failing]() -> com::Ptr<com::IUnknown> {
                // Noted before the failure check: with failing set to "INetConnect", a request
                // adds that name to created() and then yields a null pointer.
                created().push_back(name);
                if (name == failing) return {};
                return make();
            }));
            uint32_t cookie = 0;
            EXPECT_EQ(com::CoRegisterClassObject(s.clsid, factory->identity(), com::CLSCTX_INPROC_SERVER, 0, &cookie),
                      com::S_OK);
            // Kept so that the destructor can withdraw exactly the registrations made here.
            cookies_.push_back(cookie);
        }
    }
    ~ServedFakes() {
        for (uint32_t c : cookies_) com::CoRevokeClassObject(c);
    }

private:
    std::vector<uint32_t> cookies_;
};

// ApplicationFirst is a base class so that it is constructed before the members; the frame below
// is a member and is built before SetUp runs.
class FrameTest : public ::testing::Test, private torvek_testing::ApplicationFirst {
protected:
    void SetUp() override {
        torvek_testing::app();
        profile::SetProductRegistryKey("Quarrow Corporation", "Torvek", "Torvek", "5.0");
        // Message boxes are answered at once with the current value of answer, and their texts are
        // kept. The hook refers to this fixture, so TearDown has to remove it.
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            messages.push_back(r.text);
            return answer;
        });
        registerTestViews();
        // The frame's tests bring their own bands: the side panes' real bands stay out of them.
        for (const char* progId : {torvek::kSearchBandProgId, torvek::kFolderBandProgId, torvek::kDatabaseBandProgId})
            registry::deleteTree(registry::HKEY_CLASSES_ROOT, progId);
        // The statics outlive each test, so they are put back here; otherwise one test's calls and
        // switches would show up in the next.
        created().clear();
        ColourDocument::asked.clear();
        FakeEngine::open = false;
        FakeEngine::openWithoutDatabase = false;
        FakeEngine::compactResult = true;
        FakeEngine::calls.clear();
        AskingConnection::confirm = false;
        AskingConnection::unlinked = 0;
    }
    void TearDown() override {
        // The frame goes first, while the message-box hook, the view classes and the map control
        // library are still in place for its destruction.
        frame.reset();
        torvek::UnloadMapControlLibrary();
        ui::setMessageBoxHook({});
        for (int kind : {0, 1, 2}) torvek::UnregisterViewClass(kind);
        torvek::CSplashWnd::Enable(false);
    }
    // The cast is unchecked: it holds only for views made by the factories of registerTestViews(),
    // so do not use it for a kind that a test registered with another class.
    ColourView* view(int kind) { return static_cast<ColourView*>(frame->ViewSet().GetView(kind)); }
    QColor centreColour() {
        // Renders the frame with its child widgets into an image, so the result can be compared
        // with viewColours(). With the map view covering the centre, it is (0, 160, 0).
        const QImage shot = frame->grab().toImage();
        return shot.pixelColor(shot.rect().center());
    }

    std::unique_ptr<CMainFrame> frame = std::make_unique<CMainFrame>();
    std::vector<std::string> messages;
    // What every message box returns; a test may change it at any time, since the hook reads it at
    // each call.
    int answer = ui::IDOK;
};

}  // namespace frame_testing
