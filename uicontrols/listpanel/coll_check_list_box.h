#pragma once
// The collection check list box "qRC.Cartix.Core.CollCheckListBoxCtrl.5": the rows of the list
// box, each with a check box in front, every row checked after a fill. Presses on a check box
// change the check by the check style (two states or three, automatic or not) before the list's
// own selection handling sees them, on every selected row when the row pressed is selected; each
// such change raises command 40 to the host. CheckedItem answers the checked and indeterminate
// rows' items; CheckStyle can be written, never read, and goes back to automatic two-state at
// every making of the widget.
#include "uicontrols/common/list_control.h"
#include "uicontrols/listpanel/coll_items.h"
#include "uicontrols/listpanel/listpanel_ids.h"

#include <memory>
#include <vector>

class QListWidget;
class QObject;
class QPoint;

namespace listpanel {

struct DCollCheckListBox : com::IDispatch {
    static constexpr com::IID iid = DIID__DCollCheckListBox;
};
struct DCollCheckListBoxEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DCollCheckListBoxEvents;
};

class CollCheckListBox
    : public uicontrols::ListControl<CollCheckListBox, DCollCheckListBox, DCollCheckListBoxEvents> {
public:
    CollCheckListBox();
    ~CollCheckListBox() override;

    static constexpr com::ClassInfo classInfo{.clsid = CLSID_CollCheckListBox,
                                              .name = "CollCheckListBox",
                                              .interfaceName = "_DCollCheckListBox",
                                              .eventInterface = DIID__DCollCheckListBoxEvents,
                                              .eventInterfaceName = "_DCollCheckListBoxEvents",
                                              .progId = kCollCheckListBoxProgId,
                                              .description = "qRC CollCheckListBox Control",
                                              .typeLib = LIBID_ListPanelLib};
    static const control::ControlInfo controlInfo;

    // ---- members
    Ptr<com::IUnknown> item() const;
    void setItem(const Ptr<com::IUnknown>& value);
    Ptr<com::IUnknown> selectedItem() const;
    Ptr<com::IUnknown> checkedItem() const;
    void setCheckStyle(int32_t style);
    static constexpr const char* kAboutName = "qRC Coll CheckListBox Control";


    static auto members() {
        namespace K = check_list_box;
        using C = CollCheckListBox;
        return std::tuple_cat(
            com::members(
            com::property(coll::_Item, "_Item", &C::item, &C::setItem),
            com::property(coll::Item, "Item", &C::item, &C::setItem),
            com::property(coll::SelectedItem, "SelectedItem", &C::selectedItem, &C::refuseWrite),
            com::property(coll::CheckedItem, "CheckedItem", &C::checkedItem, &C::refuseWrite),
            com::property(K::CheckStyle, "CheckStyle", &C::refuseRead, &C::setCheckStyle),
            com::property(K::ExtendedSel, "ExtendedSel", &C::setting<&C::extendedSel_>, &C::putSetting<&C::extendedSel_>),
            com::property(K::MultipleSel, "MultipleSel", &C::setting<&C::multipleSel_>, &C::putSetting<&C::multipleSel_>),
            com::property(K::NoRedraw, "NoRedraw", &C::setting<&C::noRedraw_>, &C::putSetting<&C::noRedraw_>),
            com::property(K::Notify, "Notify", &C::setting<&C::notify_>, &C::putSetting<&C::notify_>),
            com::property(K::Sort, "Sort", &C::setting<&C::sort_>, &C::putSetting<&C::sort_>),
            com::property(K::Standard, "Standard", &C::setting<&C::standard_>, &C::putSetting<&C::standard_>),
            com::property(K::DisableNoScroll, "DisableNoScroll", &C::setting<&C::disableNoScroll_>,
                          &C::putSetting<&C::disableNoScroll_>),
            com::property(K::NoIntegralHeight, "NoIntegralHeight", &C::setting<&C::noIntegralHeight_>,
                          &C::putSetting<&C::noIntegralHeight_>),
            control::stockRefresh()),
            frameMembers());
    }

    // ---- rows, for hosts that link the control in (the row records themselves stay inside)
    int rowCount() const { return static_cast<int>(rows_.size()); }
    // A row's check state (0 unchecked, 1 checked, 2 indeterminate); 0 outside the rows.
    int32_t rowState(int row) const;
    // Sets a row's state; 2 is ignored under the two-state styles, rows outside are left alone.
    void setRowState(int row, int32_t state);
    bool rowEnabled(int row) const;
    void setRowEnabled(int row, bool on);
    Ptr<com::IUnknown> rowItem(int row) const;
    void setRowItem(int row, const Ptr<com::IUnknown>& item);
    // The first row holding the item (by identity); -1 when none does.
    int findRow(com::IUnknown* item) const;
    int32_t checkStyle() const { return checkStyle_; }

    // What a point of the list (in its viewport) hits: a row or -1, and whether it lies in the
    // row's check area.
    struct Hit {
        int row = -1;
        bool inCheck = false;
    };
    Hit hitTest(const QPoint& point) const;
    // The minimum row height: the taller of the check box (plus one) and a line of the font.
    int minimumRowHeight() const;
    int checkWidth() const;
    int checkHeight() const;

    // A new stock font goes to the widget at once.
    void firePropertyChangedEvent(com::DISPID id) override;

protected:
    QWidget* createWidget(QWidget* parent) override;
    void onWindowCreated() override;
    void exchangeProperties(control::PropertyExchange& px) override;

private:
    friend class CheckListWidget;
    friend class CheckRowDelegate;
    struct CheckRow {
        int32_t state = 0;
        bool enabled = true;
        Ptr<com::IUnknown> item;
    };
    void fill();
    void removeAllRows();
    friend ListControl;
    void settingWritten(bool& setting, bool on, com::DISPID);
    void applySettings(QListWidget* view);
    // Cycles the row's check by the check style, on every enabled selected row when the row is
    // selected under extended or multiple selection; true in that case (the selection stays).
    bool cycleCheck(int row);
    void selectionChanged();
    QListWidget* list() const;

    Ptr<IObjectCollection> collection_;
    std::vector<CheckRow> rows_;
    bool firstFill_ = true;
    bool filling_ = false;
    int32_t checkStyle_ = BS_AUTOCHECKBOX;
    bool extendedSel_ = true;
    bool multipleSel_ = false;
    bool noRedraw_ = false;
    bool notify_ = false;
    bool sort_ = false;
    bool standard_ = true;
    bool disableNoScroll_ = false;
    bool noIntegralHeight_ = true;
};

}  // namespace listpanel
