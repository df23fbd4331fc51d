#pragma once
// The spot directory tree "SpotDirectoryService.SDsTreeCtrl.1": the container written to
// RootContainer as the one top item, its folders below it and, with ShowLeaf on, its spots as
// leaves. An item's entries are read from the directory once, when the item is first expanded; a
// rebuild (a new root, ShowLeaf, Refresh) reads the top item and its children again.
#include "uicontrols/common/object_safety_ctl.h"
#include "uicontrols/common/stock_font_link.h"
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

struct DSdsTree : com::IDispatch {
    static constexpr com::IID iid = DIID__DSdsTree;
};
struct DSdsTreeEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DSdsTreeEvents;
};

class SdsTree : public uicontrols::CObjectSafetyCtl<SdsTree, DSdsTree, DSdsTreeEvents> {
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
    Ptr<com::IUnknown> selectedItem() const;
    void setSelectedItem(const Ptr<com::IUnknown>&) { setModified(); }
    bool showLeaf() const { return showLeaf_; }
    void setShowLeaf(bool on);
    bool hoverSelect() const { return hoverSelect_; }
    void setHoverSelect(bool on);
    void queryStatus(int32_t command, int32_t* flags);
    void execCommand(int32_t command, int32_t options, com::Variant* in, com::Variant* out);
    void syncSelectedFolder(const Ptr<com::IUnknown>& folder);
    void refreshTree() { rebuild(); }
    void refuseWrite(const com::Variant&);
    void aboutBox() override;

    template <bool SdsTree::*Style, com::DISPID Id>
    bool style() const {
        return this->*Style;
    }
    template <bool SdsTree::*Style, com::DISPID Id>
    void putStyle(bool on) {
        this->*Style = on;
        applyStyles();
        firePropertyChangedEvent(Id);
        setModified();
    }

    static auto members() {
        namespace T = sds_tree;
        using C = SdsTree;
        return com::members(
            com::property(T::RootContainer, "RootContainer", &C::rootContainer, &C::setRootContainer),
            com::property(T::HoverSelect, "HoverSelect", &C::hoverSelect, &C::setHoverSelect),
            com::property(T::HotTracking, "HotTracking", &C::style<&C::hotTracking_, T::HotTracking>,
                          &C::putStyle<&C::hotTracking_, T::HotTracking>),
            com::property(T::CheckBoxes, "CheckBoxes", &C::style<&C::checkBoxes_, T::CheckBoxes>,
                          &C::putStyle<&C::checkBoxes_, T::CheckBoxes>),
            com::property(T::DragDrop, "DragDrop", &C::style<&C::dragDrop_, T::DragDrop>,
                          &C::putStyle<&C::dragDrop_, T::DragDrop>),
            com::property(T::LabelEdit, "LabelEdit", &C::style<&C::labelEdit_, T::LabelEdit>,
                          &C::putStyle<&C::labelEdit_, T::LabelEdit>),
            com::property(T::FullRowSelect, "FullRowSelect", &C::style<&C::fullRowSelect_, T::FullRowSelect>,
                          &C::putStyle<&C::fullRowSelect_, T::FullRowSelect>),
            com::property(T::HasButtons, "HasButtons", &C::style<&C::hasButtons_, T::HasButtons>,
                          &C::putStyle<&C::hasButtons_, T::HasButtons>),
            com::property(T::HasLines, "HasLines", &C::style<&C::hasLines_, T::HasLines>,
                          &C::putStyle<&C::hasLines_, T::HasLines>),
            com::property(T::LinesAtRoot, "LinesAtRoot", &C::style<&C::linesAtRoot_, T::LinesAtRoot>,
                          &C::putStyle<&C::linesAtRoot_, T::LinesAtRoot>),
            com::property(T::NoToolTips, "NoToolTips", &C::style<&C::noToolTips_, T::NoToolTips>,
                          &C::putStyle<&C::noToolTips_, T::NoToolTips>),
            com::property(T::ShowSelAlways, "ShowSelAlways", &C::style<&C::showSelAlways_, T::ShowSelAlways>,
                          &C::putStyle<&C::showSelAlways_, T::ShowSelAlways>),
            com::property(T::SingleExpand, "SingleExpand", &C::style<&C::singleExpand_, T::SingleExpand>,
                          &C::putStyle<&C::singleExpand_, T::SingleExpand>),
            com::property(T::SelectedItem, "SelectedItem", &C::selectedItem, &C::setSelectedItem),
            com::property(T::ShowLeaf, "ShowLeaf", &C::showLeaf, &C::setShowLeaf),
            com::method(T::QueryStatus, "QueryStatus", &C::queryStatus),
            com::method(T::ExecCommand, "ExecCommand", &C::execCommand),
            com::method(T::SyncSelectedFolder, "SyncSelectedFolder", &C::syncSelectedFolder),
            com::method(control::DISPID_REFRESH, "Refresh", &C::refreshTree), control::stockAboutBox(),
            control::stockAppearance(), control::stockBorderStyle(), control::stockEnabled(), control::stockFont(),
            com::property(control::DISPID_HWND, "hWnd", &ControlCore::hWnd, &C::refuseWrite));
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
    void clearRecords();

    QPointer<QWidget> view_;  // the tree widget while it exists
    Ptr<com::IUnknown> root_;
    uicontrols::PictureImageLists images_;
    std::vector<std::unique_ptr<dirclient::CSpotItemData>> records_;
    int32_t nextItemId_ = 1;
    bool quietSelection_ = false;
    bool rebuilding_ = false;
    bool hoverSelect_ = false;
    bool hotTracking_ = false;
    bool checkBoxes_ = false;
    bool dragDrop_ = false;
    bool labelEdit_ = false;
    bool fullRowSelect_ = false;
    bool hasButtons_ = true;
    bool hasLines_ = true;
    bool linesAtRoot_ = false;
    bool noToolTips_ = false;
    bool showSelAlways_ = false;
    bool singleExpand_ = false;
    bool showLeaf_ = false;
    uicontrols::StockFontLink fontLink_{*this};  // in-place changes of the font object reach the widget
};

}  // namespace spotpick
