#pragma once
// The collection list box "qRC.Cartix.Core.CollListBoxCtrl.5": one row per item of the collection
// written to Item (nested collections and items without a property bag make none), labelled with
// the item's "Name"; SelectedItem answers the chosen item, or a new collection of the chosen
// items under extended or multiple selection. A setting write makes the widget again and fills it
// again from the same collection; ReadyCreate follows every making of the widget.
#include "uicontrols/common/list_control.h"
#include "uicontrols/listpanel/coll_items.h"
#include "uicontrols/listpanel/listpanel_ids.h"

#include <memory>
#include <vector>

class QListWidget;
class QObject;

namespace listpanel {

struct DCollListBox : com::IDispatch {
    static constexpr com::IID iid = DIID__DCollListBox;
};
struct DCollListBoxEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DCollListBoxEvents;
};

class CollListBox : public uicontrols::ListControl<CollListBox, DCollListBox, DCollListBoxEvents> {
public:
    CollListBox();
    ~CollListBox() override;

    static constexpr com::ClassInfo classInfo{.clsid = CLSID_CollListBox,
                                              .name = "CollListBox",
                                              .interfaceName = "_DCollListBox",
                                              .eventInterface = DIID__DCollListBoxEvents,
                                              .eventInterfaceName = "_DCollListBoxEvents",
                                              .progId = kCollListBoxProgId,
                                              .description = "qRC CollListBox Control",
                                              .typeLib = LIBID_ListPanelLib};
    static const control::ControlInfo controlInfo;

    // ---- members
    Ptr<com::IUnknown> item() const;
    void setItem(const Ptr<com::IUnknown>& value);
    Ptr<com::IUnknown> selectedItem() const;
    static constexpr const char* kAboutName = "qRC Coll ListBox Control";


    static auto members() {
        namespace L = list_box;
        using C = CollListBox;
        return std::tuple_cat(
            com::members(
            com::property(coll::_Item, "_Item", &C::item, &C::setItem),
            com::property(coll::Item, "Item", &C::item, &C::setItem),
            com::property(coll::SelectedItem, "SelectedItem", &C::selectedItem, &C::refuseWrite),
            com::property(L::ExtendedSel, "ExtendedSel", &C::setting<&C::extendedSel_>, &C::putSetting<&C::extendedSel_>),
            com::property(L::HasStrings, "HasStrings", &C::setting<&C::hasStrings_>, &C::putSetting<&C::hasStrings_>),
            com::property(L::MultipleSel, "MultipleSel", &C::setting<&C::multipleSel_>, &C::putSetting<&C::multipleSel_>),
            com::property(L::NoIntegralHeight, "NoIntegralHeight", &C::setting<&C::noIntegralHeight_>,
                          &C::putSetting<&C::noIntegralHeight_>),
            com::property(L::NoRedraw, "NoRedraw", &C::setting<&C::noRedraw_>, &C::putSetting<&C::noRedraw_>),
            com::property(L::Notify, "Notify", &C::setting<&C::notify_>, &C::putSetting<&C::notify_>),
            com::property(L::Sort, "Sort", &C::setting<&C::sort_>, &C::putSetting<&C::sort_>),
            com::property(L::Standard, "Standard", &C::setting<&C::standard_>, &C::putSetting<&C::standard_>),
            com::property(L::DisableNoScroll, "DisableNoScroll", &C::setting<&C::disableNoScroll_>,
                          &C::putSetting<&C::disableNoScroll_>),
            control::stockRefresh()),
            frameMembers());
    }

    // ---- in process (the tests read what the widget shows through these)
    int rowCount() const { return static_cast<int>(rows_.size()); }
    // The item a row holds; null outside the rows.
    Ptr<com::IUnknown> rowItem(int row) const;
    // The height of a row as the widget lays it out; 0 without a widget.
    int rowHeight() const;


protected:
    QWidget* createWidget(QWidget* parent) override;
    void onWindowCreated() override;
    void exchangeProperties(control::PropertyExchange& px) override;

private:
    friend class ListBoxWidget;
    void fill();
    void removeAllRows();
    friend ListControl;
    void settingWritten(bool& setting, bool on, com::DISPID);
    void applySettings(QListWidget* view);
    void selectionChanged();
    QListWidget* list() const;

    Ptr<IObjectCollection> collection_;
    std::vector<Ptr<com::IUnknown>> rows_;  // one item per row of the widget, in row order
    bool firstFill_ = true;
    bool filling_ = false;
    bool extendedSel_ = false;
    bool hasStrings_ = true;
    bool multipleSel_ = false;
    bool noIntegralHeight_ = true;
    bool noRedraw_ = false;
    bool notify_ = false;
    bool sort_ = false;
    bool standard_ = true;
    bool disableNoScroll_ = false;
};

}  // namespace listpanel
