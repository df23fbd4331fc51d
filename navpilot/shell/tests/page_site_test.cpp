// The page site: empty blocks, the connection reference it holds, and one data block behind pages.
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/page_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using navpilot::CPageSite;
using navpilot::PageDataObjects;
using navpilot::PageSystemObjects;

// A connection object that counts its references and never frees itself.
class FakeConnection : public webconnect::IINetConnect {
public:
    // The out pointer is cleared before the refusal, as COM expects, so a caller that looks only
    // at the pointer finds null and not an old value.
    com::HRESULT QueryInterface(com::REFIID, void** out) override {
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, because the test keeps this object on the stack. The counters
    // therefore stay readable after the last holder has let go.
    uint32_t Release() override {
        ++releases;
        return --refs;
    }
    com::HRESULT GetTypeInfoCount(uint32_t*) override { return com::E_NOTIMPL; }
    com::HRESULT GetTypeInfo(uint32_t, com::LCID, com::ITypeInfo**) override { return com::E_NOTIMPL; }
    com::HRESULT GetIDsOfNames(com::REFIID, const char* const*, uint32_t, com::LCID, com::DISPID*) override {
        return com::E_NOTIMPL;
    }
    com::HRESULT Invoke(com::DISPID, com::REFIID, com::LCID, uint16_t, com::DISPPARAMS*, com::VARIANT*, com::EXCEPINFO*,
                        uint32_t*) override {
        return com::E_NOTIMPL;
    }
    com::HRESULT Link(uint32_t, com::VARIANT_BOOL*) override { return com::E_NOTIMPL; }
    com::HRESULT UnLink(com::VARIANT_BOOL*) override { return com::E_NOTIMPL; }
    com::HRESULT IsNecessaryConfirmUnLink(com::VARIANT_BOOL*) override { return com::E_NOTIMPL; }
    com::HRESULT OnBeforeNavigate(uint32_t, com::BSTR) override { return com::E_NOTIMPL; }
    com::HRESULT OnNavigateComplete(uint32_t, com::BSTR) override { return com::E_NOTIMPL; }

    uint32_t refs = 1;  // the controller's own
    // Counted apart from refs, since a balanced extra AddRef and Release would leave refs
    // unchanged and show up only here.
    int releases = 0;
};

TEST(PageSite, EverythingStartsEmpty) {
    // Built without arguments and const, so the null pointers checked below can come only from the
    // type's own defaults.
    const CPageSite site;
    EXPECT_EQ(site.systemObjects, nullptr);
    EXPECT_EQ(site.dataObjects, nullptr);

    const PageSystemObjects system;
    // Pointers of different types all convert to const void*, which lets one loop check them. The
    // connection sits in a smart pointer and goes in through get(). The list is kept by hand: a
    // pointer added to the block is not covered until it is added here.
    const void* entries[] = {system.pageManager,         system.mapPane,
                             system.routeOverlay,        system.drivenTrackOverlay,
                             system.spotOverlay,         system.routePointOverlay,
                             system.vehicleOverlay,      system.secondVehicleOverlay,
                             system.markOverlay,         system.gpsDevice,
                             system.positionFilter,      system.routeGuide,
                             system.guideMessage,        system.frameBars.mainFrame,
                             system.frameBars.statusBar, system.internetConnection.get()};
    for (const void* entry : entries) { EXPECT_EQ(entry, nullptr); }

    const PageDataObjects data;
    const void* pointers[] = {data.rawTrackLog, data.drivenTrackLog, data.routeHolder,
                              data.guideRoute,  data.skinTable,      data.searchConditionModel};
    for (const void* entry : pointers) { EXPECT_EQ(entry, nullptr); }
    EXPECT_EQ(data.comPort, 0);
    EXPECT_TRUE(data.deviceClass.isNull());
    EXPECT_FALSE(data.wgs84Datum);
    EXPECT_EQ(data.currentSpeed, 0);
    EXPECT_EQ(data.receiverStatus, 0);
    // The flags are joined with ||, so the check fails as soon as one of the two is set.
    EXPECT_FALSE(data.pcSettings.screenSaver || data.pcSettings.suspend);
    EXPECT_FALSE(data.naviSettings.matching || data.naviSettings.centering);
}

// Traces the count through the block's life: 1 for the object itself, 2 once the block holds it, 3
// with the copied block, and back to 1 when both blocks leave the inner scope.
TEST(PageSite, TheConnectionIsReleasedOnceWithTheSystemBlock) {
    FakeConnection connection;
    {
        auto system = std::make_unique<PageSystemObjects>();
        // The controller copies its reference into the block with one reference added.
        system->internetConnection = com::Ptr<webconnect::IINetConnect>(&connection);
        EXPECT_EQ(connection.refs, 2u);
        PageSystemObjects copy = *system;  // a copy holds its own
        EXPECT_EQ(connection.refs, 3u);
    }
    EXPECT_EQ(connection.refs, 1u);
    // One release belongs to the copy and one to the original block. If the temporary pointer in
    // the assignment were copied and then released, instead of handing its reference over, this
    // would be 3 although refs would still end at 1.
    EXPECT_EQ(connection.releases, 2);
}

// A page that reads the site it was built with.
class SitePage : public navpilot::CPageView {
public:
    // The page is given no items and no receiver, and the test never creates its window. The site
    // pointer is borrowed, so the site has to outlive the page.
    SitePage(const char* id, CPageSite* site) : CPageView(id, {}, nullptr), site_(site) {}
    int32_t speed() const { return site_->dataObjects->currentSpeed; }
    com::GUID device() const { return site_->dataObjects->deviceClass; }
    bool matching() const { return site_->dataObjects->naviSettings.matching; }
    // The data block holds the address of the controller's pointer, so the dereference fetches
    // whatever model is current at the time of the call. The cast only turns that address back
    // into the int pointer the test put in; nothing is read through it as a model.
    int* searchModelMark() const { return reinterpret_cast<int*>(*site_->dataObjects->searchConditionModel); }

private:
    CPageSite* site_;
};

TEST(PageSite, PagesOnOneSiteSeeWhatIsWrittenIntoTheDataBlock) {
    PageSystemObjects system;
    PageDataObjects data;
    // Starts null, and the block below stores the address of this variable, not its value. That is
    // why a later assignment to it reaches the pages without touching the block.
    navpilot::SearchConditionModel* model = nullptr;
    data.searchConditionModel = &model;
    CPageSite site{&system, &data};
    SitePage first("ROUTE1", &site), second("NAVIGATION0", &site);

    constexpr com::GUID device = com::guid("{11111111-2222-3333-4444-555555555555}");
    // The values are written after both pages exist. A page that had copied the block in its
    // constructor would still report the old ones.
    data.currentSpeed = 42;
    data.deviceClass = device;
    data.naviSettings.matching = true;
    for (const SitePage* page : {&first, &second}) {
        EXPECT_EQ(page->speed(), 42);
        EXPECT_EQ(page->device(), device);
        EXPECT_TRUE(page->matching());
    }
    // The pages follow the controller's pointer, so a model it replaces is the one they see.
    int stand_in = 0;
    // Only the address matters here. It is compared and never used as a model, so no real model
    // has to be built.
    model = reinterpret_cast<navpilot::SearchConditionModel*>(&stand_in);
    EXPECT_EQ(first.searchModelMark(), &stand_in);
    EXPECT_EQ(second.searchModelMark(), &stand_in);
}

}  // namespace
