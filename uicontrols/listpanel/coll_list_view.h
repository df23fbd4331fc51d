#pragma once
// The collection list view "qRC.Cartix.Core.CollListViewCtrl.5": a one-column report ("名称") of
// the items of the collection written to Item, each with its image; nested collections are folder
// rows (while ShowFolder is on) that a double click or Return opens, and MoveUp goes back along
// the collections shown before. A header click sorts the rows by name, ascending and descending
// in turn. SelectedItem and CheckedItem answer new collections of the chosen and checked items.
#include "uicontrols/common/list_control.h"
#include "uicontrols/listpanel/coll_items.h"
#include "uicontrols/listpanel/listpanel_ids.h"

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace listpanel {

struct DCollListView : com::IDispatch {
    static constexpr com::IID iid = DIID__DCollListView;
};
struct DCollListViewEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DCollListViewEvents;
};

class CollListView : public uicontrols::ListControl<CollListView, DCollListView, DCollListViewEvents> {
public:
    CollListView();
    ~CollListView() override;

    static constexpr com::ClassInfo classInfo{.clsid = CLSID_CollListView,
                                              .name = "CollListView",
                                              .interfaceName = "_DCollListView",
                                              .eventInterface = DIID__DCollListViewEvents,
                                              .eventInterfaceName = "_DCollListViewEvents",
                                              .progId = kCollListViewProgId,
                                              .description = "qRC CollListView Control",
                                              .typeLib = LIBID_ListPanelLib};
    static const control::ControlInfo controlInfo;

    // ---- members
    Ptr<com::IUnknown> item() const;
    void setItem(const Ptr<com::IUnknown>& value);
    Ptr<com::IUnknown> selectedItem() const;
    Ptr<com::IUnknown> checkedItem() const;
    void MoveUp();
    static constexpr const char* kAboutName = "qRC Coll ListView Control";


    static auto members() {
        namespace V = list_view;
        using C = CollListView;
        return std::tuple_cat(
            com::members(
            com::property(coll::_Item, "_Item", &C::item, &C::setItem),
            com::property(coll::Item, "Item", &C::item, &C::setItem),
            com::property(coll::SelectedItem, "SelectedItem", &C::selectedItem, &C::refuseWrite),
            com::property(coll::CheckedItem, "CheckedItem", &C::checkedItem, &C::refuseWrite),
            com::property(V::FlatScrollBar, "FlatScrollBar", &C::setting<&C::flatScrollBar_>,
                          &C::putSetting<&C::flatScrollBar_>),
            com::property(V::FullRowSelect, "FullRowSelect", &C::setting<&C::fullRowSelect_>,
                          &C::putSetting<&C::fullRowSelect_>),
            com::property(V::GridLines, "GridLines", &C::setting<&C::gridLines_>, &C::putSetting<&C::gridLines_>),
            com::property(V::HeaderDragDrop, "HeaderDragDrop", &C::setting<&C::headerDragDrop_>,
                          &C::putSetting<&C::headerDragDrop_>),
            com::property(V::HotTracking, "HotTracking", &C::setting<&C::hotTracking_>, &C::putSetting<&C::hotTracking_>),
            com::property(V::HoverSelect, "HoverSelect", &C::setting<&C::hoverSelect_>, &C::putSetting<&C::hoverSelect_>),
            com::property(V::MultiSelect, "MultiSelect", &C::setting<&C::multiSelect_>, &C::putSetting<&C::multiSelect_>),
            com::property(V::NoColumnHeader, "NoColumnHeader", &C::setting<&C::noColumnHeader_>,
                          &C::putSetting<&C::noColumnHeader_>),
            com::property(V::NoSortHeader, "NoSortHeader", &C::setting<&C::noSortHeader_>,
                          &C::putSetting<&C::noSortHeader_>),
            com::property(V::ShowFolder, "ShowFolder", &C::setting<&C::showFolder_>, &C::putSetting<&C::showFolder_>),
            com::property(V::ShowSelAlways, "ShowSelAlways", &C::setting<&C::showSelAlways_>,
                          &C::putSetting<&C::showSelAlways_>),
            com::property(V::ShowIcon, "ShowIcon", &C::setting<&C::showIcon_>, &C::putSetting<&C::showIcon_>),
            com::property(V::CheckBoxes, "CheckBoxes", &C::setting<&C::checkBoxes_>, &C::putSetting<&C::checkBoxes_>),
            com::method(V::MoveUp, "MoveUp", &C::MoveUp), control::stockRefresh()),
            frameMembers());
    }

    // ---- in process (the tests and the widget reach the rows through these)
    QTreeWidget* view() const;
    int imageCount() const { return images_.size(); }
    // The collections shown so far, oldest first.
    std::size_t pathLength() const { return path_.size(); }
    // Sorts by the header column as a click on it does.
    void sortByColumn(int column);


protected:
    QWidget* createWidget(QWidget* parent) override;
    void onWindowCreated() override;
    void exchangeProperties(control::PropertyExchange& px) override;

private:
    friend class ListViewWidget;
    void show(Ptr<IObjectCollection> collection);
    void fill();
    // Opens the row's item when it is a collection.
    void open(QTreeWidgetItem* row);
    friend ListControl;
    void settingWritten(bool& setting, bool on, com::DISPID);
    void applySettings(QTreeWidget* view);
    void rowsChanged();

    Ptr<IObjectCollection> collection_;
    std::vector<Ptr<IObjectCollection>> path_;
    uicontrols::PictureImageLists images_;  // the small images the rows show (0), the normal ones in step (1)
    int sortColumn_ = 0;
    bool ascending_ = false;
    bool filling_ = false;
    bool flatScrollBar_ = false;
    bool fullRowSelect_ = true;
    bool gridLines_ = false;
    bool headerDragDrop_ = false;
    bool hotTracking_ = false;
    bool hoverSelect_ = false;
    bool multiSelect_ = true;
    bool noColumnHeader_ = false;
    bool noSortHeader_ = false;
    bool showFolder_ = true;
    bool showSelAlways_ = false;
    bool showIcon_ = true;
    bool checkBoxes_ = false;
};

}  // namespace listpanel
