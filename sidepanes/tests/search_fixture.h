#pragma once
// What the search band's tests share: restriction sets written out as text, code-list items and
// lists, and the search band's world: scripted search engines under the five ProgIDs, a history
// directory, history helper and folder object that record what they are asked, the main
// application's current view and dial-up object, and a page host that records the pages shown.
#include "appservices/appservices_interfaces.h"
#include "appservices/spot_directory.h"
#include "band_fixture.h"
#include "platform/com/connection.h"
#include "programkit/object_model.h"
#include "sidepanes/search_band.h"
#include "sidepanes/search_page_host.h"
#include "webconnect/webconnect_interfaces.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sp_search_testing {

using com::Ptr;
using namespace sp_band_testing;

// "PR Name 7 OR0 'text'", "AR 100 200 5000 OR0", "RS OR0 [PR PrefCode 1 OR-1 13, ...]", joined by " | ".
std::string describe(const spotdir::RESTRICTIONSET* set);

// A property bag that answers S_OK and VT_EMPTY for a name it lacks, as the suite's bags do.
Ptr<com::IUnknown> bag(std::map<std::string, com::Variant> values);
// A real object collection holding the items given, in order.
Ptr<com::IUnknown> list(const std::vector<Ptr<com::IUnknown>>& items);
// An object of the page's script that answers neither a bag nor a collection.
Ptr<com::IUnknown> scriptObject();

// ---- the main application, with a current view and a dial-up object
class FakeView : public com::Object<FakeView, torvek::ITKView> {
public:
    Ptr<com::IUnknown> info;
    com::HRESULT Refresh() override { return com::S_OK; }
    com::HRESULT Stop() override { return com::S_OK; }
    com::HRESULT get_Busy(com::VARIANT_BOOL*) override { return com::E_NOTIMPL; }
    com::HRESULT get_LocationName(com::BSTR*) override { return com::E_NOTIMPL; }
    com::HRESULT get_LocationURL(com::BSTR*) override { return com::E_NOTIMPL; }
    com::HRESULT DatabaseRefresh() override { return com::S_OK; }
    com::HRESULT Navigate(com::BSTR, com::BSTR, com::VARIANT_BOOL, uint32_t*) override { return com::E_NOTIMPL; }
    com::HRESULT get_ViewInfo(com::IUnknown** out) override {
        if (!out) return com::E_POINTER;
        *out = nullptr;
        return info ? info.copyTo(out) : com::E_FAIL;
    }
    com::HRESULT get_SpotObjectCount(int32_t*) override { return com::E_NOTIMPL; }
    com::HRESULT get_SpotObjectArray(com::VARIANT*) override { return com::E_NOTIMPL; }
    com::HRESULT get_SelectedSpotObjectCount(int32_t*) override { return com::E_NOTIMPL; }
    com::HRESULT get_SelectedSpotObjectArray(com::VARIANT*) override { return com::E_NOTIMPL; }
};

class FakeINet : public com::Object<FakeINet, webconnect::IINetConnect> {
public:
    bool answer = true;
    std::vector<uint32_t> links;
    com::HRESULT Link(uint32_t hwnd, com::VARIANT_BOOL* out) override {
        links.push_back(hwnd);
        *out = answer ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return com::S_OK;
    }
    com::HRESULT UnLink(com::VARIANT_BOOL*) override { return com::E_NOTIMPL; }
    com::HRESULT IsNecessaryConfirmUnLink(com::VARIANT_BOOL*) override { return com::E_NOTIMPL; }
    com::HRESULT OnBeforeNavigate(uint32_t, com::BSTR) override { return com::E_NOTIMPL; }
    com::HRESULT OnNavigateComplete(uint32_t, com::BSTR) override { return com::E_NOTIMPL; }
};

class SearchApplication : public FakeApplication {
public:
    Ptr<FakeView> view = com::make<FakeView>();
    bool hasView = true;
    Ptr<FakeINet> inet = com::make<FakeINet>();
    std::vector<std::string> uiCalls;  // "lock <id>", "unlock"
    int32_t frameId = 0;

    com::HRESULT get_HWND(int32_t* out) override {
        *out = frameId;
        return com::S_OK;
    }
    com::HRESULT get_CurrentView(com::IUnknown** out) override {
        *out = nullptr;
        if (!hasView) return com::E_FAIL;
        return Ptr<com::IUnknown>(static_cast<torvek::ITKView*>(view.get())).copyTo(out);
    }
    com::HRESULT get_INetConnectObject(com::IUnknown** out) override {
        *out = nullptr;
        return Ptr<com::IUnknown>(static_cast<webconnect::IINetConnect*>(inet.get())).copyTo(out);
    }
    com::HRESULT UILock(int32_t id) override {
        uiCalls.push_back("lock " + std::to_string(id));
        return com::S_OK;
    }
    com::HRESULT UIUnlock() override {
        uiCalls.push_back("unlock");
        return com::S_OK;
    }
};

// ---- the search engines
struct EngineScript {
    // What EnumSearchProperty answers; none: it fails.
    std::optional<std::vector<std::string>> properties = std::vector<std::string>{"Name", "Keyword"};
    std::map<std::string, std::vector<std::string>> secondary;
    bool serviceInfo = true;    // answers IDirectoryServiceInfo
    bool connect = false;       // asks to connect before it searches
    // The search itself runs on the test directory under kTestDirectoryProgId with its scenario;
    // without it, Search answers `result` and hands out nothing.
    bool delegate = true;
    com::HRESULT result = com::E_FAIL;
    // Instead: a course of its own that hands itself over as the searching object, reports 10 %
    // (the progress window then processes events), and stops with "中止しました" when it was
    // aborted meanwhile, else completes without a container.
    bool ownCourse = false;
    // Recorded.
    int aborts = 0;
    std::vector<std::string> received;  // describe() of every set
    std::vector<com::HRESULT> connectAnswers;
    std::vector<std::string> opened;
    int closes = 0;
};
// The script of the engine under each ProgID (by its place in the band's fixed list).
EngineScript& engineScript(int index);
inline constexpr const char* kTestDirectoryProgId = "SpotDirectoryService.TestDirectory.1";

// ---- the history
class FakeHistoryFolder;
struct HistoryRecord {
    std::vector<std::string> pathIds;  // the ID of every path the history directory was asked for
    std::vector<std::string> pathNames;
    std::vector<int32_t> pathAttributes, pathOrders;
    std::vector<uint32_t> pathSizes;
    int nullPaths = 0;
    int refreshes = 0;
    int32_t count = 3;
    std::vector<int32_t> addedCounts;  // the Count of every container AddHistory was given
    std::string addAnswer = "/history/20260101000000.spx";
    std::string historyFolder = "/home/user/history";
};
HistoryRecord& historyRecord();

// Serves the fakes (engines by the list given: true a scripted engine, false a missing module;
// the history directory, helper and folder object as told: fake, missing, or the real registered ones), the test directory, and the
// linked search band under its class id; clears every script and record.
enum class Serve { Fake, Missing, Real };
class SearchWorld {
public:
    explicit SearchWorld(std::vector<bool> engines = {true, true, true, true, true}, Serve history = Serve::Fake,
                         Serve helper = Serve::Fake, Serve folders = Serve::Fake);
    ~SearchWorld();

private:
    std::vector<uint32_t> cookies_;
};

// Records the pages shown.
class RecordingPageHost : public sidepanes::SearchPageHost {
public:
    explicit RecordingPageHost(std::vector<std::string>* log) : log_(log) {}
    QWidget* widget() override { return nullptr; }
    void showPage(sidepanes::SearchPage page) override { log_->push_back(sidepanes::searchPageName(page)); }
    void reload() override { log_->push_back("reload"); }

private:
    std::vector<std::string>* log_;
};

}  // namespace sp_search_testing

namespace sp_search_testing {

// Serves a spot object under "lumvix.SpotObject" for the test directory's hits, readable by the
// history writer; the cookie revokes it.
uint32_t serveSpotObjects();

}  // namespace sp_search_testing
