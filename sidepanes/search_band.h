#pragma once
// The search band: the user picks a search property, a directory (search engine) and optional
// restrictions on the band's search page; the band builds the restriction set, runs the search on
// the chosen directory with a progress window, shows the hits on the results page, writes them to
// the search history and opens the spot the user picks in the main application.
//
// Searches run on the user-interface thread: the progress window keeps events flowing from inside
// the directory's reports. While one runs, a second search is refused and the band stays alive
// until the running one has returned, whatever the host does meanwhile.
#include "appservices/appservices_interfaces.h"
#include "appservices/spot_directory.h"
#include "corebag/corebag_interfaces.h"
#include "sidepanes/explorer_band.h"
#include "sidepanes/search_band_ui.h"
#include "sidepanes/search_page_host.h"
#include "spotdirs/spotdirs_ids.h"

#include <QMetaObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sidepanes {

class SearchProgressDialog;
class SearchConnectSink;

// The directories the band searches with, in this order.
inline constexpr const char* kSearchEngineProgIds[] = {
    spotdirs::kVenueDirectoryProgId, spotdirs::kStreetDirectoryProgId,
    spotdirs::kTorvekWebDirectoryProgId, spotdirs::kTownPageDirectoryProgId,
    spotdirs::kRecordDirectoryProgId};
inline constexpr const char* kRecentDirectoryProgId = spotdirs::kRecentDirectoryProgId;
inline constexpr const char* kDiskDirectoryProgId = spotdirs::kDiskDirectoryProgId;
inline constexpr const char* kHistoryHelperProgId = "qRC.Torvek.HistoryHelper.5";
inline constexpr const char* kHistoryPathName = "履歴";

inline constexpr const char* kHistoryDirectoryFailedMessage = "検索結果履歴 ＳＤｓコンポーネントの作成に失敗した。";
inline constexpr const char* kFolderObjectFailedMessage = "TorvekFolderObjectの作成に失敗した";
inline constexpr const char* kHistoryContainerFailedMessage = "検索履歴へのスポットコンテナを取得 に失敗した";
inline constexpr const char* kNoEngineMessage = "ＳＤｓコンポーネントが１つも作成できません";
inline constexpr const char* kConnectFailedMessage = "サーバーに接続できませんでした。";

struct SearchEngineEntry {
    std::string progId;
    std::vector<std::string> propertyNames;
    com::Ptr<spotdir::ISpotSearch> directory;
};

class SearchBand : public ExplorerBand<SearchBand>, public SearchBandUi {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_SearchBand,
                                              .name = "SearchBand",
                                              .interfaceName = "ITKExplorerBand",
                                              .progId = kSearchBandProgId,
                                              .versionIndependentProgId = "qRC.Torvek.Bands.SearchBand",
                                              .description = "qRC SearchBand Class",
                                              .typeLib = LIBID_SIDEPANESLib,
                                              .version = "5.0",
                                              .implementedCategories = kBandCategories};
    static constexpr control::ControlInfo controlInfo = bandControlInfo(110);
    static constexpr BandInfo bandInfo{.displayName = "検索", .toolboxBitmap = 110};

    SearchBand();
    ~SearchBand() override;

    // IObjectWithSite: with a site the band builds its progress window, code lists, history and
    // engine list.
    com::HRESULT SetSite(com::IUnknown* site) override;

    // ITKExplorerBand
    com::HRESULT Refresh() override;
    com::HRESULT get_SpotObjectCount(int32_t* out) override { return out ? com::E_NOTIMPL : com::E_POINTER; }
    com::HRESULT get_SpotObjectArray(com::VARIANT* out) override { return out ? com::E_NOTIMPL : com::E_POINTER; }
    com::HRESULT get_SelectedSpotObjectCount(int32_t* out) override;
    com::HRESULT get_SelectedSpotObjectArray(com::VARIANT* out) override;
    com::HRESULT OnOpenDatabase(com::BSTR fileName) override;
    com::HRESULT OnCloseDatabase() override;

    // The directories' connection events, while the band is advised during a search.
    com::HRESULT OnPrepareConnect();
    com::HRESULT OnDisconnect() { return com::S_OK; }

    // SearchBandUi: what the page object forwards.
    com::HRESULT uiSearchPropertyNames(com::IUnknown** out) override;
    com::HRESULT uiSearchEngines(com::IUnknown* propertyName, com::IUnknown** out) override;
    com::HRESULT uiIsSupportSecondaryProperty(com::IUnknown* spotSearch, com::IUnknown* propertyName,
                                              com::BSTR secondaryPropertyName, com::VARIANT_BOOL* out) override;
    com::HRESULT uiSearch(com::IUnknown* spotSearch, com::IUnknown* propertyName, com::BSTR text,
                          com::IUnknown* searchRadius, com::IUnknown* prefCodes, com::IUnknown* tk99GenreCodes,
                          com::IUnknown* townpageGenreCodes) override;
    com::HRESULT uiRadiusCodes(com::IUnknown** out) override;
    com::HRESULT uiPrefCodes(com::IUnknown** out) override;
    com::HRESULT uiTK99GenreCodes(com::IUnknown** out) override;
    com::HRESULT uiTownPageGenreCodes(com::IUnknown** out) override;
    com::HRESULT uiSearchString(com::BSTR* out) override;
    com::HRESULT uiErrorMessage(com::BSTR* out) override;
    com::HRESULT uiResultContainer(com::IUnknown** out) override;
    com::HRESULT uiResultContainerCount(int32_t* out) override;
    com::HRESULT uiHistoryContainer(com::IUnknown** out) override;
    com::HRESULT uiHistoryContainerCount(int32_t* out) override;
    com::HRESULT uiNavigate(com::IUnknown* object) override;
    com::HRESULT uiContextMenu(int32_t x, int32_t y) override;
    com::HRESULT uiSelectedItem(com::IUnknown* item) override;

    // The page object of the band's window (null without one).
    com::Ptr<ISearchBandUI> pageObject() const;
    SearchPage currentPage() const { return page_; }
    // Shows the pages through another host (the shown page is shown there at once).
    void setPageHost(std::unique_ptr<SearchPageHost> host);
    SearchPageHost* pageHost() const { return host_.get(); }
    SearchProgressDialog* progressDialog() const { return progress_.get(); }
    const std::vector<SearchEngineEntry>& engines() const { return engines_; }

protected:
    void createChildren(BandWindow& window) override;
    void layoutChildren(const QSize& size) override;
    com::HRESULT translateKey(QKeyEvent* key) override;
    void finalRelease() override;

private:
    com::HRESULT search(com::IUnknown* spotSearch, com::IUnknown* propertyName, com::BSTR text,
                        com::IUnknown* radius, com::IUnknown* prefCodes, com::IUnknown* tk99,
                        com::IUnknown* townPage);
    void showPage(SearchPage page);
    QWidget* mainWindow() const;
    uint32_t mainWindowId() const;
    com::HRESULT openHistory();
    void buildEngines();
    void addCommands();
    void navigateSelected(int32_t viewType);

    std::shared_ptr<SearchBandLink> link_;
    com::Ptr<SearchPageObject> pageObject_;
    QMetaObject::Connection windowGone_;
    std::unique_ptr<SearchPageHost> host_;
    SearchPage page_ = SearchPage::Search;
    std::unique_ptr<SearchProgressDialog> progress_;
    com::Ptr<SearchConnectSink> sink_;
    std::vector<SearchEngineEntry> engines_;
    com::Ptr<corebag::IObjectCollection> propertyNames_, radiusCodes_, prefCodes_, tk99Codes_, townPageCodes_;
    std::optional<std::string> searchString_;
    std::string errorMessage_;
    com::Ptr<spotdir::ISpotContainer> result_;
    com::Ptr<spotdir::ISpotContainer> history_;
    com::Ptr<com::IUnknown> selected_;
    com::Ptr<appservices::IHistoryHelper> historyHelper_;
    bool searching_ = false;
};

}  // namespace sidepanes
