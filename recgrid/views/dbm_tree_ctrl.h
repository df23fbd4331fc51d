#pragma once
// The kind tree control "RecGrid.DBMTreeCtrl.1": the kinds of the open spot database under the
// root "スポット" and the ten object types under "図形", with a selection of several items that
// drives an attached list control. On the selection it cuts, copies, pastes and deletes every spot
// and figure beneath, creates kinds, edits a kind's name, memo and icon, chooses the default kind,
// and takes spots dropped onto a kind.
//
// Its selection is the items' own selected state, not the view's selection model: several items
// may carry it, and the caret (the current item) is only one of them. Like the engine control it
// answers "not safe" to scripting hosts: it deletes rows and hands out the database's records.
#include "recgrid/engine/dbm_engine.h"
#include "recgrid/engine/recgrid_ids.h"
#include "uicontrols/common/object_safety_ctl.h"

#include "platform/com/control/property_sheet.h"

#include <QtCore/qnamespace.h>
#include <QImage>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QMimeData;
class QPoint;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace recgrid {

struct DDBMTree : com::IDispatch {
    static constexpr com::IID iid = DIID__DDBMTree;
};
struct DDBMTreeEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DDBMTreeEvents;
};

// Dispatch ids of _DDBMTree and its event.
namespace tree {
inline constexpr DISPID ContainerMenu = 1, ViewPattern = 2, AttachList = 3, hWnd = 4, Cut = 5, Copy = 6, Paste = 7,
                        Delete = 8, CreateAttrib = 9, EditAttrib = 10, DefaultAttrib = 11, CanCut = 12, CanCopy = 13,
                        CanPaste = 14, CanDelete = 15, CanCreateAttrib = 16, CanEditAttrib = 17, CanDefaultAttrib = 18,
                        GetFocus = 19, SetFocus = 20;
inline constexpr DISPID ContextMenuEvent = 1;
}  // namespace tree

// The popup menu's commands.
namespace tree_cmd {
inline constexpr int Cut = 32789, Copy = 32790, Paste = 32791, Delete = 32792, CreateAttrib = 32796,
                     DefaultAttrib = 32797, EditAttrib = 32779;
}

// Positions in the tree's images: the roots (normal, selected), the object types, then the kinds.
inline constexpr int kTreeImageRoot = 0, kTreeImageRootSelected = 1, kTreeImageFirstType = 2, kTreeImageFirstKind = 12;
inline constexpr int kTreeImageSide = 16;

class DBMTreeCtrl : public uicontrols::CObjectSafetyCtl<DBMTreeCtrl, DDBMTree, DDBMTreeEvents>, public DbmView {
public:
    DBMTreeCtrl();
    ~DBMTreeCtrl() override;

    static constexpr bool kNotSafeForScripting = true;
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_DBMTree,
                                              .name = "CDBMTreeCtrl",
                                              .interfaceName = "_DDBMTree",
                                              .eventInterface = DIID__DDBMTreeEvents,
                                              .eventInterfaceName = "_DDBMTreeEvents",
                                              .progId = kDBMTreeProgId,
                                              .description = "qRC DBMTree",
                                              .typeLib = LIBID_RecGrid};
    static const control::ControlInfo controlInfo;

    // ---- properties (setting one only stores it; a new ViewPattern shows at the next rebuild)
    bool containerMenu() const { return containerMenu_; }
    void setContainerMenu(bool on);
    int16_t viewPattern() const { return viewPattern_; }
    void setViewPattern(int16_t pattern);
    int32_t attachList() const { return attachList_; }
    void setAttachList(int32_t window);
    int32_t treeWindow() const;
    void refuseWrite(const com::Variant&) { throw com::OleException(com::DISP_E_MEMBERNOTFOUND); }

    // ---- methods
    bool cut();
    bool copy();
    bool paste();
    bool deleteSelection();
    bool createAttrib();
    bool editAttrib();
    bool defaultAttrib();
    bool canCut();
    bool canCopy() { return canCut(); }
    bool canPaste();
    bool canDelete();
    bool canCreateAttrib() const;
    bool canEditAttrib() const;
    bool canDefaultAttrib() const { return canEditAttrib(); }
    bool getFocus() const;
    void setFocus();
    void refreshTree();
    void aboutBox() override;

    // ---- the engine's calls
    void enableView(bool on) override;
    void rebuildView() override { rebuild(); }
    void refreshView(int) override { refreshTree(); }

    // ---- the tree view's handlers (the view calls them; tests may call them as the view would)
    // Left button down: false when the view's default processing must not follow.
    bool onLeftDown(const QPoint& pos, bool ctrl);
    void onLeftUp(const QPoint& pos);
    // A key other than the lone Ctrl key: `moveCaret` runs the view's default processing.
    void onKey(int key, const std::function<void()>& moveCaret);
    void onRightDown(const QPoint& pos, const QPoint& screenPoint);
    void onContextMenu(const QPoint& screenPoint);
    // The drop target: the action a drop at pos would take (IgnoreAction, copy with Ctrl, else
    // move), the drop itself answering the action taken, and the leave.
    Qt::DropAction dragOver(const QMimeData& data, const QPoint& pos, Qt::KeyboardModifiers modifiers);
    Qt::DropAction drop(const QMimeData& data, const QPoint& pos, Qt::KeyboardModifiers modifiers);
    void dragLeave();
    void runCommand(int command);

    // ---- what the tree holds
    QTreeWidget* treeView() const;
    // Entry 0 the spot root, entry i + 1 the kind at table position i; empty without the branch.
    const std::vector<QTreeWidgetItem*>& kindItems() const { return kindItems_; }
    // Entry 0 the object root, entries 1 to 10 the types in bit order; null without the branch.
    const std::array<QTreeWidgetItem*, 11>& objectItems() const { return objectItems_; }
    static bool isSelected(const QTreeWidgetItem* item);
    static void setSelected(QTreeWidgetItem* item, bool on);
    static bool isDropHighlighted(const QTreeWidgetItem* item);
    // The image position an item shows.
    static int imageOf(const QTreeWidgetItem* item);
    const std::vector<QImage>& images() const { return images_; }
    // The arrays last sent to the attached list.
    const com::Variant& kindSelection() const { return kinds_; }
    const com::Variant& typeSelection() const { return types_; }
    // The label (icon and text) of the item under a point of the view's viewport; null off labels.
    QTreeWidgetItem* labelAt(const QPoint& pos) const;

    static auto members() {
        using C = DBMTreeCtrl;
        namespace T = tree;
        return com::members(
            com::property(T::ContainerMenu, "ContainerMenu", &C::containerMenu, &C::setContainerMenu),
            com::property(T::ViewPattern, "ViewPattern", &C::viewPattern, &C::setViewPattern),
            com::property(T::AttachList, "AttachList", &C::attachList, &C::setAttachList),
            com::property(T::hWnd, "hWnd", &C::treeWindow, &C::refuseWrite), com::method(T::Cut, "Cut", &C::cut),
            com::method(T::Copy, "Copy", &C::copy), com::method(T::Paste, "Paste", &C::paste),
            com::method(T::Delete, "Delete", &C::deleteSelection),
            com::method(T::CreateAttrib, "CreateAttrib", &C::createAttrib),
            com::method(T::EditAttrib, "EditAttrib", &C::editAttrib),
            com::method(T::DefaultAttrib, "DefaultAttrib", &C::defaultAttrib),
            com::method(T::CanCut, "CanCut", &C::canCut), com::method(T::CanCopy, "CanCopy", &C::canCopy),
            com::method(T::CanPaste, "CanPaste", &C::canPaste), com::method(T::CanDelete, "CanDelete", &C::canDelete),
            com::method(T::CanCreateAttrib, "CanCreateAttrib", &C::canCreateAttrib),
            com::method(T::CanEditAttrib, "CanEditAttrib", &C::canEditAttrib),
            com::method(T::CanDefaultAttrib, "CanDefaultAttrib", &C::canDefaultAttrib),
            com::method(T::GetFocus, "GetFocus", &C::getFocus), com::method(T::SetFocus, "SetFocus", &C::setFocus),
            com::method(control::DISPID_REFRESH, "Refresh", &C::refreshTree), control::stockFont(),
            control::stockAppearance(), control::stockBorderStyle(), control::stockEnabled(), control::stockAboutBox());
    }

protected:
    QWidget* createWidget(QWidget* parent) override;
    void firePropertyChangedEvent(com::DISPID id) override;
    void draw(QPainter& painter, const QRect& bounds, const control::ContinueDraw& more) override;
    // None of its properties is persisted.
    void exchangeProperties(control::PropertyExchange&) override {}

private:
    // Which items the selection holds: the branch (0 spots, 1 objects, -1 none), how many items
    // and the index of the last one (0 the root).
    struct Summary {
        int branch = -1;
        int count = 0;
        int last = -1;
    };

    CDBMEngine& engine() const { return CDBMEngine::instance(); }
    bool open() const { return engine().IsDBOpen(); }
    bool spotBranchShown() const { return viewPattern_ == 1 || viewPattern_ == 2; }
    bool objectBranchShown() const { return viewPattern_ == 1 || viewPattern_ == 3; }
    void registerWithEngine(bool add);

    void rebuild();
    // What the user chose in the tree, the kinds by their identifiers, so that a rebuild for a
    // changed table of kinds (an undo, an import, a deletion) keeps what is still there chosen.
    struct Choice {
        bool spotRoot = false;
        std::set<int32_t> kinds;
        std::array<bool, 11> objects{};
        int32_t caretKind = 0;
        int caretObject = -1;
    };
    Choice currentChoice() const;
    // A kind item's attrib_id, kept on the item when it is made.
    static constexpr int kKindIdRole = Qt::UserRole + 4;
    void restoreChoice(const Choice& choice);
    void rebuildKeepingChoice(Choice choice);
    void rebuildImages();
    void clearItems();
    void buildSpotBranch();
    void buildObjectBranch();
    void setItemImage(QTreeWidgetItem* item, int image, int selectedImage);
    int kindPositionOf(const QTreeWidgetItem* item) const;
    void clearSelected();
    void makeCaret(QTreeWidgetItem* item);
    void notifyList();

    bool anySelected(bool spots) const;
    // Marks the chosen kinds in the database and sets the spot view query to their spots;
    // selectSpots then answers whether there are any.
    bool chooseSpotKinds();
    bool selectSpots();
    int32_t selectedTypeMask() const;
    bool selectObjects();
    Summary summary() const;
    bool cutRule();
    bool deleteRule();
    bool pasteTest(const QMimeData* data, bool dropFlag);
    void pasteData(const QMimeData* data);
    void copySelection();
    void deleteChosen();
    void deleteObjects();
    void createKind();
    void editKind();
    // Name, memo and icon written to the kind at the position, all or none: empty when stored, else
    // what the user is told.
    std::string storeKind(uint32_t position, const std::string& name, const std::string& memo, int32_t iconId);
    // The kind's item shows the name and icon the database holds.
    void showStoredKind(uint32_t position);
    void chooseDefaultKind();
    void deleteCommand();
    void refuse(const char* message = nullptr);

    QPointer<QTreeWidget> view_;
    std::vector<QTreeWidgetItem*> kindItems_;
    std::array<QTreeWidgetItem*, 11> objectItems_{};
    std::vector<QImage> images_;
    com::Variant kinds_;
    com::Variant types_;
    QTreeWidgetItem* dropItem_ = nullptr;
    bool ctrlClickPending_ = false;
    bool caretToggled_ = false;
    bool containerMenu_ = false;
    int16_t viewPattern_ = 1;
    int32_t attachList_ = 0;
    bool registered_ = false;
    // The kinds chosen when a deletion took them: an undo that brings them back chooses them again.
    std::set<int32_t> deletedChoice_;
    // The spots the last deletion took, and those of the last cut while its undo step is the
    // engine's: a paste of that cut into this file moves them back by key into the kind.
    std::vector<int32_t> deletedSpots_;
    struct Cut {
        uint64_t step = 0;
        std::string file;
        std::vector<int32_t> spots;
    } cut_;
    // The cut's spots when `spots` are exactly they, as a paste into this file carries them.
    bool pastesTheCut(const std::vector<com::Ptr<com::IDispatch>>& spots);
    void moveCutSpots(int32_t targetKind);
    // A drop moving this process's drag of spot rows of this file into the paste's kind moves them
    // by key (CDBMEngine::MoveDraggedSpots): whether they were moved, nullopt for a drop to paste.
    std::optional<bool> moveDropped(const QMimeData& data);
    // After a move into a kind: the list hears of it, and a refusal is told.
    void showMoved(CDBMEngine::UnitOutcome outcome, const std::string& failure);
    // The kind a paste goes into: the one kind chosen, 0 for none.
    int32_t pasteKind() const;
};

class DBMTreePropPage : public control::PropertyPage<DBMTreePropPage> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_DBMTreePropPage,
                                              .name = "CDBMTreePropPage",
                                              .progId = kDBMTreePageProgId,
                                              .description = "qRC DBMTree Property Page",
                                              .typeLib = LIBID_RecGrid};

protected:
    QWidget* createPage(QWidget* parent) override;
    void apply() override {}
    std::string title() const override { return "General"; }
};

}  // namespace recgrid
