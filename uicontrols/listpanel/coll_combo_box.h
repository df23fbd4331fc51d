#pragma once
// The collection combo box "qRC.Cartix.Core.CollComboBoxCtrl.5": one row per item of the
// collection written to Item (nested collections and items without a property bag make none),
// labelled with the item's "Name" and, while ShowIcon is on, shown with the item's "Icon" picture
// (pictures met again share their image; anything else shows the strip's first image).
// SelectedItem answers the current row's item. A setting write makes the widget again and fills it
// again from the same collection; ShowIcon is only stored, for the next widget and fill.
#include "uicontrols/common/list_control.h"
#include "uicontrols/listpanel/coll_items.h"
#include "uicontrols/listpanel/listpanel_ids.h"

#include <memory>
#include <vector>

class QComboBox;
class QObject;

namespace listpanel {

struct DCollComboBox : com::IDispatch {
    static constexpr com::IID iid = DIID__DCollComboBox;
};
struct DCollComboBoxEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DCollComboBoxEvents;
};

class CollComboBox : public uicontrols::ListControl<CollComboBox, DCollComboBox, DCollComboBoxEvents> {
public:
    CollComboBox();
    ~CollComboBox() override;

    static constexpr com::ClassInfo classInfo{.clsid = CLSID_CollComboBox,
                                              .name = "CollComboBox",
                                              .interfaceName = "_DCollComboBox",
                                              .eventInterface = DIID__DCollComboBoxEvents,
                                              .eventInterfaceName = "_DCollComboBoxEvents",
                                              .progId = kCollComboBoxProgId,
                                              .description = "qRC CollComboBox Control",
                                              .typeLib = LIBID_ListPanelLib};
    static const control::ControlInfo controlInfo;

    // ---- members
    Ptr<com::IUnknown> item() const;
    void setItem(const Ptr<com::IUnknown>& value);
    Ptr<com::IUnknown> selectedItem() const;
    static constexpr const char* kAboutName = "qRC Coll ComboBox Control";
    bool showIcon() const { return showIcon_; }
    void setShowIcon(bool on);


    static auto members() {
        namespace B = combo_box;
        using C = CollComboBox;
        return com::members(
            com::property(coll::_Item, "_Item", &C::item, &C::setItem),
            com::property(coll::Item, "Item", &C::item, &C::setItem),
            com::property(coll::SelectedItem, "SelectedItem", &C::selectedItem, &C::refuseWrite),
            com::property(B::AutoHScroll, "AutoHScroll", &C::setting<&C::autoHScroll_>, &C::putSetting<&C::autoHScroll_>),
            com::property(B::DropDownList, "DropDownList", &C::setting<&C::dropDownList_>,
                          &C::putSetting<&C::dropDownList_>),
            com::property(B::HasStrings, "HasStrings", &C::setting<&C::hasStrings_>, &C::putSetting<&C::hasStrings_>),
            com::property(B::Sort, "Sort", &C::setting<&C::sort_>, &C::putSetting<&C::sort_>),
            com::property(B::DisableNoScroll, "DisableNoScroll", &C::setting<&C::disableNoScroll_>,
                          &C::putSetting<&C::disableNoScroll_>),
            com::property(B::ShowIcon, "ShowIcon", &C::showIcon, &C::setShowIcon), control::stockRefresh(),
            control::stockAboutBox(), control::stockEnabled(), control::stockFont(),
            com::property(control::DISPID_HWND, "hWnd", &ControlCore::hWnd, &C::refuseWrite));
    }

    // ---- in process (the tests read what the widget shows through these)
    int rowCount() const { return static_cast<int>(rows_.size()); }
    Ptr<com::IUnknown> rowItem(int row) const;
    // The image position a row shows; -1 outside the rows.
    int rowImage(int row) const;
    // Entries of the image list (the strip's two, then one per picture object met).
    int imageCount() const { return images_.size(); }


protected:
    QWidget* createWidget(QWidget* parent) override;
    void onWindowCreated() override;
    void exchangeProperties(control::PropertyExchange& px) override;

private:
    friend class ComboBoxWidget;
    struct Row {
        Ptr<com::IUnknown> item;
        int image = 0;
    };
    void fill();
    void removeAllRows();
    friend ListControl;
    void settingWritten(bool& setting, bool on, com::DISPID);
    void applySettings(QComboBox* box);
    int imageOf(ICoreBag* bag);
    QComboBox* box() const;

    Ptr<IObjectCollection> collection_;
    std::vector<Row> rows_;
    uicontrols::PictureImageLists images_;
    bool filling_ = false;
    bool autoHScroll_ = false;
    bool dropDownList_ = true;
    bool hasStrings_ = false;
    bool sort_ = false;
    bool disableNoScroll_ = false;
    bool showIcon_ = true;
};

}  // namespace listpanel
