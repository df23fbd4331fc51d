#pragma once
// The spot directory list "SpotDirectoryService.SDsListCtrl.1": one row per spot of the container
// written to CurrentContainer (and per folder with ShowFolder on), an order column and one column
// per field the host added before the widget was made. Cell texts are read from the rows' objects
// when the view asks for them; a folder row opens by double click or Enter, MoveUp goes to the
// parent, and the selected spots can be dragged to other windows of this process.
#include "uicontrols/common/list_control.h"
#include "uicontrols/spotpick/directory_images.h"
#include "uicontrols/spotpick/spot_item_data.h"
#include "uicontrols/spotpick/spotpick_ids.h"

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QMimeData;
class QTableView;

namespace spotpick {

using com::Ptr;

struct DSdsList : com::IDispatch {
    static constexpr com::IID iid = DIID__DSdsList;
};
struct DSdsListEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DSdsListEvents;
};

// A field the host asked for: which property a column shows and how.
struct CListField {
    std::string field;
    std::string display;
    int32_t width = 0;
    int alignment = 0;  // 0 left, 1 centred, 2 right
};

class SdsListModel;

class SdsList : public uicontrols::ListControl<SdsList, DSdsList, DSdsListEvents> {
public:
    SdsList();
    ~SdsList() override;

    static constexpr com::ClassInfo classInfo{.clsid = CLSID_SdsList,
                                              .name = "SdsList",
                                              .interfaceName = "_DSdsList",
                                              .eventInterface = DIID__DSdsListEvents,
                                              .eventInterfaceName = "_DSdsListEvents",
                                              .progId = kSdsListProgId,
                                              .description = "qRC SpotDirectoryService List Control",
                                              .typeLib = LIBID_SpotPickLib};
    static const control::ControlInfo controlInfo;

    // ---- members
    Ptr<com::IUnknown> currentContainer() const { return container_; }
    void setCurrentContainer(const Ptr<com::IUnknown>& value);
    com::Variant items() const;
    com::Variant selectedItems() const;
    int32_t itemCount() const;
    int32_t selectedItemCount() const;
    bool showFolder() const { return showFolder_; }
    void setShowFolder(bool on);
    void deleteAllFields() { fields_.clear(); refreshView(); }
    void addField(const std::string& field, const std::string& display, int32_t width, int32_t format);
    void queryStatus(int32_t command, int32_t* flags);
    void execCommand(int32_t command, int32_t options, com::Variant* in, com::Variant* out);
    void moveUp();
    void refill();
    static constexpr const char* kAboutName = "SpotDirectoryService List Control";


    static auto members() {
        namespace L = sds_list;
        using C = SdsList;
        return std::tuple_cat(
            com::members(
            com::property(L::FullRowSelect, "FullRowSelect", &C::setting<&C::fullRowSelect_>,
                          &C::putSetting<&C::fullRowSelect_, L::FullRowSelect>),
            com::property(L::FlatScrollBar, "FlatScrollBar", &C::setting<&C::flatScrollBar_>,
                          &C::putSetting<&C::flatScrollBar_, L::FlatScrollBar>),
            com::property(L::GridLines, "GridLines", &C::setting<&C::gridLines_>,
                          &C::putSetting<&C::gridLines_, L::GridLines>),
            com::property(L::MultiSelect, "MultiSelect", &C::setting<&C::multiSelect_>,
                          &C::putSetting<&C::multiSelect_, L::MultiSelect>),
            com::property(L::HoverSelect, "HoverSelect", &C::setting<&C::hoverSelect_>,
                          &C::putSetting<&C::hoverSelect_, L::HoverSelect>),
            com::property(L::ShowSelAlways, "ShowSelAlways", &C::setting<&C::showSelAlways_>,
                          &C::putSetting<&C::showSelAlways_, L::ShowSelAlways>),
            com::property(L::NoColumnHeader, "NoColumnHeader", &C::setting<&C::noColumnHeader_>,
                          &C::putSetting<&C::noColumnHeader_, L::NoColumnHeader>),
            com::property(L::NoSortHeader, "NoSortHeader", &C::setting<&C::noSortHeader_>,
                          &C::putSetting<&C::noSortHeader_, L::NoSortHeader>),
            com::property(L::HeaderDragDrop, "HeaderDragDrop", &C::setting<&C::headerDragDrop_>,
                          &C::putSetting<&C::headerDragDrop_, L::HeaderDragDrop>),
            com::property(L::CurrentContainer, "CurrentContainer", &C::currentContainer, &C::setCurrentContainer),
            com::property(L::HotTracking, "HotTracking", &C::setting<&C::hotTracking_>,
                          &C::putSetting<&C::hotTracking_, L::HotTracking>),
            com::property(L::SelectedItems, "SelectedItems", &C::selectedItems, &C::refuseWrite),
            com::property(L::ShowFolder, "ShowFolder", &C::showFolder, &C::setShowFolder),
            com::property(L::ItemCount, "ItemCount", &C::itemCount, &C::refuseWrite),
            com::property(L::Items, "Items", &C::items, &C::refuseWrite),
            com::property(L::SelectedItemCount, "SelectedItemCount", &C::selectedItemCount, &C::refuseWrite),
            com::method(L::DeleteAllFields, "DeleteAllFields", &C::deleteAllFields),
            com::method(L::AddField, "AddField", &C::addField),
            com::method(L::QueryStatus, "QueryStatus", &C::queryStatus),
            com::method(L::ExecCommand, "ExecCommand", &C::execCommand),
            com::method(L::MoveUp, "MoveUp", &C::moveUp),
            com::method(control::DISPID_REFRESH, "Refresh", &C::refill)),
            frameMembers());
    }

    // ---- in process
    QTableView* view() const;
    const uicontrols::PictureImageLists& images() const { return images_; }
    const std::vector<CListField>& fields() const { return fields_; }
    int sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return sortFlag_; }
    // The drag's data: the selected rows' objects as this process's "lumvix.SpotObject" payload;
    // null without a selected row. The caller owns it.
    QMimeData* dragData() const;
    // Selects and focuses one row (display order) as the navigation program's directory pages do;
    // SelChanged fires as for the user's selection. False for a row that does not exist.
    bool selectRow(int row);
    // The text a cell shows (row in display order).
    std::string cellText(int row, int column) const;

    void firePropertyChangedEvent(com::DISPID id) override;

protected:
    QWidget* createWidget(QWidget* parent) override;
    void onWindowCreated() override;
    void exchangeProperties(control::PropertyExchange& px) override;

private:
    friend class SdsListModel;
    friend class SdsListWidget;
    struct Row {
        std::unique_ptr<dirclient::CSpotItemData> data;
        int image = -1;
        bool folder = false;
    };
    void changeContainer(const Ptr<com::IUnknown>& value);
    void fillItems();
    void sortItems();
    int compareRows(const Row& x, const Row& y) const;
    std::string fieldText(const Row& row, std::size_t field) const;
    void headerClicked(int column);
    void openItem(int row);
    void openFirstSelected(bool fireDblClick);
    // One click on a row under hover selection: the row opens as by a double click.
    void activateRow(int row);
    std::vector<int> selectedRows() const;
    com::Variant objectsOf(const std::vector<int>& rows) const;
    void applyStyles();
    friend ListControl;
    void settingWritten(bool& setting, bool on, com::DISPID id);
    void refreshView();

    QPointer<QWidget> view_;
    SdsListModel* model_ = nullptr;  // owned by the view
    Ptr<com::IUnknown> container_;
    std::vector<CListField> fields_;
    std::vector<CListField> columns_;  // built once with the widget: the order column, then the fields
    std::vector<Row> rows_;            // in display order
    uicontrols::PictureImageLists images_;
    int sortColumn_ = 0;
    bool sortFlag_ = false;
    bool fullRowSelect_ = true;
    bool flatScrollBar_ = false;
    bool gridLines_ = false;
    bool multiSelect_ = true;
    bool hoverSelect_ = false;
    bool showSelAlways_ = false;
    bool noColumnHeader_ = false;
    bool noSortHeader_ = false;
    bool headerDragDrop_ = true;
    bool hotTracking_ = false;
    bool showFolder_ = false;
};

}  // namespace spotpick
