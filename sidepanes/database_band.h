#pragma once
// The database band: the kinds of the open spot database as a tree above, the spots of the chosen
// kinds as a list below, and a toolbar that opens a database and shows its properties. The band
// routes the edit commands to the child that has the focus and hands selected spots to the main
// application.
#include "platform/com/control/control_site.h"
#include "sidepanes/band_splitter.h"
#include "sidepanes/band_toolbar.h"
#include "sidepanes/explorer_band.h"

#include <memory>
#include <vector>

namespace sidepanes {

inline constexpr int kDatabaseToolBarId = 211;
inline constexpr int kDatabaseSplitterId = 200;
inline constexpr int kDatabaseTreeId = 201;
inline constexpr int kDatabaseListId = 202;
inline constexpr int kDatabaseSplitPosition = 200;

// Dispatch ids of the database list, tree and engine controls that the band uses.
namespace dbm_list {
inline constexpr com::DISPID ContainerMenu = 1, ListNum = 2, DblCentering = 3, ViewPattern = 4, hWnd = 7, Cut = 8,
                             Copy = 9, Paste = 10, Delete = 11, Lock = 12, GetLockState = 13, CanCut = 15, CanCopy = 16,
                             CanPaste = 17, CanDelete = 18, CanLock = 20, GetSelectedSpotObject = 23,
                             GetSelectedCount = 24, GetSpotObject = 27;
inline constexpr com::DISPID ContextMenuEvent = 1, SelChangeEvent = 2, ReflectionEvent = 3;
}  // namespace dbm_list
namespace dbm_tree {
inline constexpr com::DISPID ContainerMenu = 1, AttachList = 3, hWnd = 4, Delete = 8, CreateAttrib = 9, EditAttrib = 10,
                             DefaultAttrib = 11, CanDelete = 15, CanCreateAttrib = 16, CanEditAttrib = 17,
                             CanDefaultAttrib = 18;
inline constexpr com::DISPID ContextMenuEvent = 1;
}  // namespace dbm_tree
namespace dbm_engine {
inline constexpr com::DISPID Undo = 30, CanUndo = 31;
}

class DatabaseBand : public ExplorerBand<DatabaseBand, torvek::ITKSpotParts> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_DatabaseBand,
                                              .name = "DatabaseBand",
                                              .interfaceName = "ITKExplorerBand",
                                              .progId = kDatabaseBandProgId,
                                              .versionIndependentProgId = "qRC.Torvek.Bands.DatabaseBand",
                                              .description = "qRC DatabaseBand Class",
                                              .typeLib = LIBID_SIDEPANESLib,
                                              .version = "5.0",
                                              .implementedCategories = kBandCategories};
    static constexpr control::ControlInfo controlInfo = bandControlInfo(102);
    static constexpr BandInfo bandInfo{.displayName = "データベース", .toolboxBitmap = 102};

    DatabaseBand();
    ~DatabaseBand() override;

    // ITKExplorerBand
    com::HRESULT Refresh() override { return com::S_OK; }
    com::HRESULT get_SpotObjectCount(int32_t* out) override;
    com::HRESULT get_SpotObjectArray(com::VARIANT* out) override;
    com::HRESULT get_SelectedSpotObjectCount(int32_t* out) override;
    com::HRESULT get_SelectedSpotObjectArray(com::VARIANT* out) override;
    com::HRESULT OnOpenDatabase(com::BSTR) override { return com::S_OK; }
    com::HRESULT OnCloseDatabase() override { return com::S_OK; }
    // ITKSpotParts
    com::HRESULT GetSpotObjectPart(int32_t start, int32_t count, com::VARIANT* out) override;

    // The list's double click: the first selected spot opens in the main application's choice of view.
    void openFirstSelected();

    QToolBar* toolBar() const;
    BandSplitter* splitter() const { return splitter_; }
    control::ControlSite* listSite() const { return list_.get(); }
    control::ControlSite* treeSite() const { return tree_.get(); }

protected:
    void createChildren(BandWindow& window) override;
    void layoutChildren(const QSize& size) override;
    com::HRESULT translateKey(QKeyEvent* key) override;

private:
    com::IDispatch* list() const;
    com::IDispatch* tree() const;
    QWidget* listWindow() const;
    QWidget* treeWindow() const;
    bool listHasFocus() const;
    bool treeHasFocus() const;
    // Whether the edit commands go to the list, or to the tree: the one with the keyboard focus,
    // else the one whose shortcut menu opened last. Just after a message box closed the band's
    // window may not have the keyboard back, and a menu's command runs after the menu has gone.
    bool listTakesEdits() const;
    bool treeTakesEdits() const;
    std::vector<com::Ptr<com::IUnknown>> selectedSpots() const;
    com::Ptr<com::IDispatch> engine() const;
    void sendToSite(uint32_t command);
    void navigateFirst(int32_t viewType);
    void addCommands();

    QPointer<BandToolBar> toolBar_;
    QPointer<BandSplitter> splitter_;
    std::unique_ptr<control::ControlSite> list_;
    std::unique_ptr<control::ControlSite> tree_;
    QPointer<QWidget> menuControl_;  // the window of the control whose shortcut menu opened last
};

}  // namespace sidepanes
