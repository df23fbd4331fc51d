/*
 * Declares the tree control's COM face and the state behind it. members() ties dispatch ids to
 * accessors: simple switches share the setting/putSetting templates, while RootContainer and
 * ShowLeaf have setters of their own because they change what the tree contains. Properties may be
 * written before there is a widget; they are kept in the members and applied when it is created.
 * The widget is a friend and reports expansion, selection and Enter through the private handlers.
 */
#pragma once
// The spot directory tree "SpotDirectoryService.SDsTreeCtrl.1": the container written to
// RootContainer as the one top item, its folders below it and, with ShowLeaf on, its spots as
// leaves. An item's entries are read from the directory once, when the item is first expanded; a
// rebuild (a new root, ShowLeaf, Refresh) reads the top item and its children again.
#include "uicontrols/common/list_control.h"
#include "uicontrols/spotpick/directory_images.h"
#include "uicontrols/spotpick/spot_item_data.h"
#include "uicontrols/spotpick/spotpick_ids.h"

#include <QPointer>

#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace spotpick {

using com::Ptr;

// Carries just the interface id; the members callable through it come from SdsTree::members().
struct DSdsTree : com::IDispatch {
    static constexpr com::IID iid = DIID__DSdsTree;
};
struct DSdsTreeEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DSdsTreeEvents;
};

// Holds the settings and the row records, while the widget holds the items. The control can exist
// without its widget, so code that touches the tree has to check tree() first.
class SdsTree : public uicontrols::ListControl<SdsTree, DSdsTree, DSdsTreeEvents> {
public:
    SdsTree();
    ~SdsTree() override;

    static constexpr com::ClassInfo classInfo{.clsid = CLSID_SdsTree,
                                              .name = "SdsTree",
                                              .interfaceName = "_DSdsTree",
                                              .eventInterface = DIID__DSdsTreeEvents,
                                              .eventInterfaceName = "_DSdsTreeEvents",
                                              .progId = kSdsTreeProgId,
                                              .description = "qRC DizuRozuvivavArerovi Tree Control",
                                              .typeLib = LIBID_SpotPickLib};
    static const control::ControlInfo controlInfo;

    // ---- members
    Ptr<com::IUnknown> rootContainer() const { return root_; }
    void setRootContainer(const Ptr<com::IUnknown>& value);
    // Reads the directory at each call, so it can give null even though an item is selected.
    Ptr<com::IUnknown> selectedItem() const;
    // Leaves the selection where it is and just marks the control modified; syncSelectedFolder()
    // is the call that moves it.
    void setSelectedItem(const Ptr<com::IUnknown>&) { setModified(); }
    bool showLeaf() const { return showLeaf_; }
    void setShowLeaf(bool on);
    bool hoverSelect() const { return hoverSelect_; }
    void setHoverSelect(bool on);
    void queryStatus(int32_t command, int32_t* flags);
    void execCommand(int32_t command, int32_t options, com::Variant* in, com::Variant* out);
    // Selects the folder without raising SelChanged; a folder whose parent is not loaded either
    // leaves the selection as it was.
    void syncSelectedFolder(const Ptr<com::IUnknown>& folder);
    // Besides reading anew, this puts the selection back on the top item and closes folders that
    // were opened below the second level.
    void refreshTree() { rebuild(); }
    static constexpr const char* kAboutName = "DizuRozuvivavArerovi Tree Control";


    // Any switch listed with putSetting has its id twice, once for the entry and once as the
    // template argument that names the changed property; the two must agree.
    static auto members() {
        namespace T = sds_tree;
        using C = SdsTree;
        return std::tuple_cat(
            com::members(
            com::property(T::RootContainer, "RootContainer", &C::rootContainer, &C::setRootContainer),
            com::property(T::HoverSelect, "HoverSelect", &C::hoverSelect, &C::setHoverSelect),
            com::property(T::HotTracking, "HotTracking", &C::setting<&C::hotTracking_>,
                          &C::putSetting<&C::hotTracking_, T::HotTracking>),
            com::property(T::CheckBoxes, "CheckBoxes", &C::setting<&C::checkBoxes_>,
                          &C::putSetting<&C::checkBoxes_, T::CheckBoxes>),
            com::property(T::DragDrop, "DragDrop", &C::setting<&C::dragDrop_>,
                          &C::putSetting<&C::dragDrop_, T::DragDrop>),
            com::property(T::LabelEdit, "LabelEdit", &C::setting<&C::labelEdit_>,
                          &C::putSetting<&C::labelEdit_, T::LabelEdit>),
            com::property(T::FullRowSelect, "FullRowSelect", &C::setting<&C::fullRowSelect_>,
                          &C::putSetting<&C::fullRowSelect_, T::FullRowSelect>),
            com::property(T::HasButtons, "HasButtons", &C::setting<&C::hasButtons_>,
                          &C::putSetting<&C::hasButtons_, T::HasButtons>),
            com::property(T::HasLines, "HasLines", &C::setting<&C::hasLines_>,
                          &C::putSetting<&C::hasLines_, T::HasLines>),
            com::property(T::LinesAtRoot, "LinesAtRoot", &C::setting<&C::linesAtRoot_>,
                          &C::putSetting<&C::linesAtRoot_, T::LinesAtRoot>),
            com::property(T::NoToolTips, "NoToolTips", &C::setting<&C::noToolTips_>,
                          &C::putSetting<&C::noToolTips_, T::NoToolTips>),
            com::property(T::ShowSelAlways, "ShowSelAlways", &C::setting<&C::showSelAlways_>,
                          &C::putSetting<&C::showSelAlways_, T::ShowSelAlways>),
            com::property(T::SingleExpand, "SingleExpand", &C::setting<&C::singleExpand_>,
                          &C::putSetting<&C::singleExpand_, T::SingleExpand>),
            com::property(T::SelectedItem, "SelectedItem", &C::selectedItem, &C::setSelectedItem),
            com::property(T::ShowLeaf, "ShowLeaf", &C::showLeaf, &C::setShowLeaf),
            com::method(T::QueryStatus, "QueryStatus", &C::queryStatus),
            com::method(T::ExecCommand, "ExecCommand", &C::execCommand),
            com::method(T::SyncSelectedFolder, "SyncSelectedFolder", &C::syncSelectedFolder),
            com::method(control::DISPID_REFRESH, "Refresh", &C::refreshTree)),
            frameMembers());
    }

    // ---- in process (the tests and the widget reach the tree through these)
    QTreeWidget* tree() const;
    const uicontrols::PictureImageLists& images() const { return images_; }
    // The row records of the current tree, in the order the items were inserted.
    std::size_t recordCount() const { return records_.size(); }
    // The record an item carries; null for none.
    static dirclient::CSpotItemData* recordOf(QTreeWidgetItem* item);

    // A new stock font goes to the widget at once.
    void firePropertyChangedEvent(com::DISPID id) override;

protected:
    QWidget* createWidget(QWidget* parent) override;
    void onWindowCreated() override;
    void exchangeProperties(control::PropertyExchange& px) override;

private:
    friend class SdsTreeWidget;
    void rebuild();
    void fillChildren(QTreeWidgetItem* item);
    // Null for parent makes the entry the top item. The flag children says that the entry may have
    // some, not that they have been read.
    QTreeWidgetItem* insertEntry(com::IUnknown* container, const dirclient::OBJECTPATH* path, int image,
                                 int selectedImage, bool children, QTreeWidgetItem* parent);
    int folderImage(com::IUnknown* object);
    int spotImage(com::IUnknown* object);
    QTreeWidgetItem* findItemByPath(com::IUnknown* folder) const;
    void selectQuietly(QTreeWidgetItem* item);
    void expanded(QTreeWidgetItem* item);
    void selectionChanged();
    void enterPressed();
    void applyStyles();
    // Gives the base class access to private members such as settingWritten().
    friend ListControl;
    // The first argument is a reference to the member to change, so one function serves all the
    // simple switches.
    void settingWritten(bool& setting, bool on, com::DISPID id);
    void clearRecords();

    QPointer<QWidget> view_;  // the tree widget while it exists
    // Kept as the plain object it was written as; the container interface is asked for at each
    // use. An object without it is accepted and leaves the tree empty.
    Ptr<com::IUnknown> root_;
    uicontrols::PictureImageLists images_;
    // Owns what recordOf() returns. Records are added with the items and released together at a
    // rebuild, not one by one.
    std::vector<std::unique_ptr<dirclient::CSpotItemData>> records_;
    // The id for the next record; it goes up by one per inserted entry.
    int32_t nextItemId_ = 1;
    // While set, a change of the current item raises no SelChanged.
    bool quietSelection_ = false;
    // While set, expanded() does nothing. It covers more than rebuild(): syncSelectedFolder() also
    // raises it when it opens a parent it has just filled.
    bool rebuilding_ = false;
    bool hoverSelect_ = false;
    bool hotTracking_ = false;
    bool checkBoxes_ = false;
    bool dragDrop_ = false;
    bool labelEdit_ = false;
    // Not enough alone: with HasLines on, as it is by default, the row look gets false for
    // whole-row selection. It takes effect there with FullRowSelect on and HasLines off.
    bool fullRowSelect_ = false;
    bool hasButtons_ = true;
    bool hasLines_ = true;
    bool linesAtRoot_ = false;
    bool noToolTips_ = false;
    bool showSelAlways_ = false;
    bool singleExpand_ = false;
    // Decides which entries become items at all, so a change needs a rebuild and applyStyles()
    // does not look at it.
    bool showLeaf_ = false;
};

}  // namespace spotpick
