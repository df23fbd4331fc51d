/*
 * Declares a band made of one hosted tree control, with the constants its registration and its
 * setup need. The static members are read through the base template: updateRegistry takes
 * classInfo, controlInfo and bandInfo from the derived class, so their names must stay as they
 * are. The host drives the object through the ITKExplorerBand members and the protected overrides,
 * and the private helpers fetch the tree's current selection for them.
 */
#pragma once
// The folder band: the local spot folders as a directory tree, whose spots open in the main
// application (double click, Enter, and the map, web and card commands).
#include "appservices/spot_container.h"
#include "platform/com/control/control_site.h"
#include "sidepanes/explorer_band.h"
#include "spotdirs/spotdirs_ids.h"

#include <memory>

namespace sidepanes {

inline constexpr int kFolderTreeId = 203;
inline constexpr const char* kDeskDirectoryProgId = spotdirs::kDeskDirectoryProgId;
inline constexpr const char* kFolderTreeFontName = "ＭＳ Ｐゴシック";

class FolderBand : public ExplorerBand<FolderBand> {
public:
    // Both registerControl and registerBand use this record; registerBand writes the display name
    // under its progId.
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_FolderBand,
                                              .name = "FolderBand",
                                              .interfaceName = "ITKExplorerBand",
                                              .progId = kFolderBandProgId,
                                              .versionIndependentProgId = "qRC.Torvek.Bands.FolderBand",
                                              .description = "qRC FolderBand Class",
                                              .typeLib = LIBID_SIDEPANESLib,
                                              .version = "5.0",
                                              .implementedCategories = kBandCategories};
    // The bitmap number stands here and again in bandInfo, so a change has to be made in both.
    static constexpr control::ControlInfo controlInfo = bandControlInfo(107);
    static constexpr BandInfo bandInfo{.displayName = "フォルダ", .toolboxBitmap = 107};

    FolderBand();
    ~FolderBand() override;

    // ITKExplorerBand
    com::HRESULT Refresh() override;
    // The two queries about all spots answer E_NOTIMPL; just the selected spot can be asked for.
    com::HRESULT get_SpotObjectCount(int32_t* out) override;
    com::HRESULT get_SpotObjectArray(com::VARIANT* out) override;
    com::HRESULT get_SelectedSpotObjectCount(int32_t* out) override;
    com::HRESULT get_SelectedSpotObjectArray(com::VARIANT* out) override;
    // The band keeps nothing that depends on the open database, so both notices are simply
    // acknowledged.
    com::HRESULT OnOpenDatabase(com::BSTR) override { return com::S_OK; }
    com::HRESULT OnCloseDatabase() override { return com::S_OK; }

    // The tree's double click: the selected item opens, unless it is a folder.
    void openSelected();
    // Null until createChildren has made the tree, and still null if that failed; the band keeps
    // ownership.
    control::ControlSite* treeSite() const { return tree_.get(); }

protected:
    void createChildren(BandWindow& window) override;
    void layoutChildren(const QSize& size) override;
    com::HRESULT translateKey(QKeyEvent* key) override;

private:
    // Null when there is no tree or nothing is selected.
    com::Ptr<com::IUnknown> selectedItem() const;
    QWidget* treeWindow() const;
    void navigateSelected(int32_t viewType);
    void updateView(CommandUi& ui, int32_t viewType) const;

    // Members are destroyed in reverse order, so the tree goes first and this reference to its
    // root is dropped after it.
    com::Ptr<spotdir::ISpotContainer> root_;
    std::unique_ptr<control::ControlSite> tree_;
};

}  // namespace sidepanes
