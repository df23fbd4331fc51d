#pragma once
// The collection tree view "qRC.Cartix.Core.CollTreeViewCtrl.5": a root node for the collection
// written to Item, a folder node for each nested collection and (while ShowItem is on) a leaf node
// for each item with a property bag. A folder's children are read once, when it is first
// expanded. With CheckBoxes on, a node's check goes to its whole branch and keeps its ancestors in
// step, and CheckedItem answers the checked leaf items, where a checked folder never opened stands
// for every item inside it. A setting write makes the widget again and fills it again (only the
// root expanded).
#include "uicontrols/common/list_control.h"
#include "uicontrols/listpanel/coll_items.h"
#include "uicontrols/listpanel/listpanel_ids.h"

#include <memory>

class QObject;
class QTreeWidget;
class QTreeWidgetItem;

namespace listpanel {

struct DCollTreeView : com::IDispatch {
    static constexpr com::IID iid = DIID__DCollTreeView;
};
struct DCollTreeViewEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DCollTreeViewEvents;
};

class TreeNode;

class CollTreeView : public uicontrols::ListControl<CollTreeView, DCollTreeView, DCollTreeViewEvents> {
public:
    CollTreeView();
    ~CollTreeView() override;

    static constexpr com::ClassInfo classInfo{.clsid = CLSID_CollTreeView,
                                              .name = "CollTreeView",
                                              .interfaceName = "_DCollTreeView",
                                              .eventInterface = DIID__DCollTreeViewEvents,
                                              .eventInterfaceName = "_DCollTreeViewEvents",
                                              .progId = kCollTreeViewProgId,
                                              .description = "qRC CollTreeView Control",
                                              .typeLib = LIBID_ListPanelLib};
    static const control::ControlInfo controlInfo;

    // ---- members
    Ptr<com::IUnknown> item() const;
    void setItem(const Ptr<com::IUnknown>& value);
    Ptr<com::IUnknown> selectedItem() const;
    Ptr<com::IUnknown> checkedItem() const;
    static constexpr const char* kAboutName = "qRC Coll TreeView Control";


    static auto members() {
        namespace T = tree_view;
        using C = CollTreeView;
        return std::tuple_cat(
            com::members(
            com::property(coll::_Item, "_Item", &C::item, &C::setItem),
            com::property(coll::Item, "Item", &C::item, &C::setItem),
            com::property(coll::SelectedItem, "SelectedItem", &C::selectedItem, &C::refuseWrite),
            com::property(coll::CheckedItem, "CheckedItem", &C::checkedItem, &C::refuseWrite),
            com::property(T::CheckBoxes, "CheckBoxes", &C::setting<&C::checkBoxes_>, &C::putSetting<&C::checkBoxes_>),
            com::property(T::DragDrop, "DragDrop", &C::setting<&C::dragDrop_>, &C::putSetting<&C::dragDrop_>),
            com::property(T::FullRowSelect, "FullRowSelect", &C::setting<&C::fullRowSelect_>,
                          &C::putSetting<&C::fullRowSelect_>),
            com::property(T::HasButtons, "HasButtons", &C::setting<&C::hasButtons_>, &C::putSetting<&C::hasButtons_>),
            com::property(T::HasLines, "HasLines", &C::setting<&C::hasLines_>, &C::putSetting<&C::hasLines_>),
            com::property(T::HotTracking, "HotTracking", &C::setting<&C::hotTracking_>, &C::putSetting<&C::hotTracking_>),
            com::property(T::LabelEdit, "LabelEdit", &C::setting<&C::labelEdit_>, &C::putSetting<&C::labelEdit_>),
            com::property(T::LineAtRoot, "LineAtRoot", &C::setting<&C::lineAtRoot_>, &C::putSetting<&C::lineAtRoot_>),
            com::property(T::NoToolTips, "NoToolTips", &C::setting<&C::noToolTips_>, &C::putSetting<&C::noToolTips_>),
            com::property(T::ShowSelAlways, "ShowSelAlways", &C::setting<&C::showSelAlways_>,
                          &C::putSetting<&C::showSelAlways_>),
            com::property(T::SingleExpand, "SingleExpand", &C::setting<&C::singleExpand_>,
                          &C::putSetting<&C::singleExpand_>),
            com::property(T::ShowItem, "ShowItem", &C::setting<&C::showItem_>, &C::putSetting<&C::showItem_>),
            com::property(T::ShowIcon, "ShowIcon", &C::setting<&C::showIcon_>, &C::putSetting<&C::showIcon_>),
            control::stockRefresh()),
            frameMembers());
    }

    // ---- in process (the tests and the widget reach the tree through these)
    QTreeWidget* tree() const;
    // Entries of the image list (the strip's four, then one per picture object met).
    int imageCount() const { return images_.size(); }


protected:
    QWidget* createWidget(QWidget* parent) override;
    void onWindowCreated() override;
    void exchangeProperties(control::PropertyExchange& px) override;

private:
    friend class TreeWidget;
    void fill();
    // Reads a node's children once (the root level for null); failures throw.
    void fillChildren(QTreeWidgetItem* node);
    TreeNode* addNode(QTreeWidgetItem* parent, const Ptr<com::IUnknown>& item, ICoreBag* bag, bool folder,
                      bool hasChildren);
    void expanded(QTreeWidgetItem* node);
    void propagateChecks();
    friend ListControl;
    void settingWritten(bool& setting, bool on, com::DISPID);
    void applySettings(QTreeWidget* tree);

    Ptr<IObjectCollection> collection_;
    uicontrols::PictureImageLists images_;
    bool filling_ = false;
    bool checkBoxes_ = false;
    bool dragDrop_ = false;
    bool fullRowSelect_ = false;
    bool hasButtons_ = true;
    bool hasLines_ = true;
    bool hotTracking_ = false;
    bool labelEdit_ = false;
    bool lineAtRoot_ = false;
    bool noToolTips_ = false;
    bool showSelAlways_ = false;
    bool singleExpand_ = false;
    bool showItem_ = true;
    bool showIcon_ = true;
};

}  // namespace listpanel
