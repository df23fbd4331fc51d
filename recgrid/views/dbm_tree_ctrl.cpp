// The kind tree: its items and their selection, the rules that enable its commands, its mouse,
// keys, menu and drop target. The commands themselves are in dbm_tree_commands.cpp.
// Behaviour chosen where the tree's callers leave it open, applied here:
// - a paste or drop gives database spots a kind only when the target is a kind: onto the object
//   branch (or a root) they are skipped, as the paste test passes them over there;
// - the wheel scrolls as the view's default does;
// - a right click on an item outside the selection makes that item the whole selection (the list
//   follows), as desktop trees do, so the menu's commands act on what was pointed at; one on a
//   chosen item keeps the selection.
#include "recgrid/views/dbm_tree_ctrl.h"

#include "recgrid/engine/about_box.h"
#include "recgrid/views/dbm_list_ctrl.h"
#include "recgrid/views/view_support.h"

#include "chartview/shared/spot_data_object.h"
#include "platform/art/art.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/icon.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_arrays.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/widget_ids.h"
#include "reclib/mwdb_spot_object.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace recgrid {

namespace {

constexpr com::CLSID kTreePages[] = {CLSID_DBMTreePropPage};
// The tree's own item state. The view runs with NoSelection, so Qt's selection model says nothing
// about what the user chose: the selected state, the drop highlight and the image number all live
// in item data. A new role has to avoid these numbers as well as kKindIdRole.
constexpr int kSelectedRole = Qt::UserRole + 1;
constexpr int kDropRole = Qt::UserRole + 2;
constexpr int kImageRole = Qt::UserRole + 3;
// The ten low bits, one for each figure type: 2^10 - 1 = 1023. An eleventh type would need this
// mask and the loops over ten types changed together.
constexpr int kAllTypes = 1023;

const char* const kSpotRootText = "スポット";
const char* const kObjectRootText = "図形";

// ---- the images: the roots' folders, closed (icon 703) and open for the selected root (704)

QImage blankTreeImage() { return recgrid::blankImage(kTreeImageSide); }

QImage rootImage(bool open) {
    return art::picture(open ? "controls/folder-open" : "controls/folder", kTreeImageSide, kTreeImageSide)
        .convertToFormat(QImage::Format_ARGB32);
}

// A VT_BOOL array whose true elements hold 1, as the list counts them.
com::Variant boolArray(const std::vector<bool>& flags) {
    com::SafeArray array(com::VT_BOOL, static_cast<uint32_t>(flags.size()));
    for (size_t i = 0; i < flags.size(); ++i) {
        // Built from false only to get a VT_BOOL variant. The raw value is then written as 1, not
        // the usual VARIANT_TRUE, which is -1.
        com::Variant v(false);
        v.boolVal = flags[i] ? 1 : 0;
        array.set(static_cast<int32_t>(i), v);
    }
    return com::Variant(std::move(array));
}

// Reads the spot at full detail and, if that is not taken, again at detail 0. When neither works
// the answer is 0, which pasteTest then compares with the target kind's id like any other.
int32_t kindIdOfSpot(com::IDispatch* spot) {
    reclib::CMwdbSpotObject record;
    record.SetSpotObjType(reclib::kSpotRecord);
    if (!record.SetSpotObject(reclib::kFullDetail, spot) && !record.SetSpotObject(0, spot)) return 0;
    return record.GetAttribID();
}

// The items from top to bottom, each parent before its children: they are pushed last to first so
// that the stack gives them back in display order. Roots A (with a1, a2) and B come out as A, a1,
// a2, B. restoreChoice relies on this order to find the topmost chosen item.
std::vector<QTreeWidgetItem*> allItems(QTreeWidget* view) {
    std::vector<QTreeWidgetItem*> out;
    if (!view) return out;
    std::vector<QTreeWidgetItem*> stack;
    for (int i = view->topLevelItemCount() - 1; i >= 0; --i) stack.push_back(view->topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        out.push_back(item);
        for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
    }
    return out;
}

}  // namespace

// Draws an item as selected by its own selected state (or the drop highlight), not the view's.
class AttribTreeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(kSelectedRole).toBool() || index.data(kDropRole).toBool()) {
            option->state |= QStyle::State_Selected;
        } else {
            option->state &= ~QStyle::State_Selected;
        }
        // Drawn as active even when the focus is elsewhere, so the chosen kinds do not fade while
        // the user works in another control.
        option->state |= QStyle::State_Active;
    }
};

// The tree view: its mouse, keys, menu and drops handed to the control.
class AttribTreeWnd : public QTreeWidget {
public:
    AttribTreeWnd(DBMTreeCtrl& tree, QWidget* parent) : QTreeWidget(parent), tree_(tree) {}
    using QTreeWidget::itemFromIndex;

protected:
    // The control decides about the press first; Qt gets it only where its own handling is wanted,
    // for moving the current item or opening and closing a branch.
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint pos = event->position().toPoint();
        if (event->button() == Qt::RightButton) {
            tree_.onRightDown(pos, event->globalPosition().toPoint());
            return;
        }
        if (event->button() != Qt::LeftButton) {
            QTreeWidget::mousePressEvent(event);
            return;
        }
        // False for a Ctrl press: the toggle waits for the release, and Qt must not move the
        // current item before onLeftUp has read the old one.
        if (!tree_.onLeftDown(pos, event->modifiers() & Qt::ControlModifier)) return;
        // A press beside a label moves nothing, as beside a label nothing is hit.
        QTreeWidgetItem* row = itemAt(pos);
        // Left of the item's rectangle lies the arrow that opens and closes the branch, so a press
        // there still goes on to Qt. Only one to the right of the label ends here.
        if (row && !tree_.labelAt(pos) && pos.x() >= visualItemRect(row).left()) return;
        QTreeWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) tree_.onLeftUp(event->position().toPoint());
        QTreeWidget::mouseReleaseEvent(event);
    }
    // Moves are swallowed so that dragging with the button held cannot carry Qt's current item
    // away from the item whose selected state the press has just set.
    void mouseMoveEvent(QMouseEvent*) override {}
    void keyPressEvent(QKeyEvent* event) override {
        // Ctrl pressed alone must not reach onKey, which clears the selection: the kinds already
        // chosen would be gone before the Ctrl click that was to add another.
        if (event->key() == Qt::Key_Control) {
            QTreeWidget::keyPressEvent(event);
            return;
        }
        // Qt's handling goes along as a function, so that onKey can look at the current item
        // before and after it and tell whether the key moved the caret.
        tree_.onKey(event->key(), [this, event] { QTreeWidget::keyPressEvent(event); });
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        // The right button's press already showed it.
        if (event->reason() == QContextMenuEvent::Mouse) return;
        tree_.onContextMenu(event->globalPos());
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        // Entering is judged like a move, with the same highlight and the same paste test; only a
        // refusal is looked at again below.
        dragMoveEvent(event);
        // Spot objects refused over the item they enter by (a figure type, coming up from the list)
        // may go onto a kind: a refused entry would keep every later move from the tree.
        if (!event->isAccepted() && event->mimeData() &&
            chartview::offersFormat(*event->mimeData(), chartview::kSpotObjectFormat)) {
            event->setDropAction(Qt::IgnoreAction);
            event->accept();
        }
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        answerDrop(event, event->mimeData()
                              ? tree_.dragOver(*event->mimeData(), event->position().toPoint(), event->modifiers())
                              : Qt::IgnoreAction);
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { tree_.dragLeave(); }
    void dropEvent(QDropEvent* event) override {
        answerDrop(event, event->mimeData()
                              ? tree_.drop(*event->mimeData(), event->position().toPoint(), event->modifiers())
                              : Qt::IgnoreAction);
    }

private:
    DBMTreeCtrl& tree_;
};

// ---- the control

const control::ControlInfo DBMTreeCtrl::controlInfo{
    .miscStatus = control::OLEMISC_SETCLIENTSITEFIRST | control::OLEMISC_ACTIVATEWHENVISIBLE |
                  control::OLEMISC_INSIDEOUT | control::OLEMISC_CANTLINKINSIDE | control::OLEMISC_RECOMPOSEONRESIZE,
    .toolboxBitmap = 2,
    .propertyPages = kTreePages};

DBMTreeCtrl::DBMTreeCtrl() = default;

// If the view was destroyed first, its handler has already unregistered the tree and this call
// does nothing.
DBMTreeCtrl::~DBMTreeCtrl() { registerWithEngine(false); }

void DBMTreeCtrl::aboutBox() { runAboutBox("qRC DBMTree"); }

// registered_ mirrors what the engine was last told, so repeated calls neither add the tree twice
// nor remove it twice.
void DBMTreeCtrl::registerWithEngine(bool add) {
    if (registered_ == add) return;
    engine().RegisterTree(add, this);
    registered_ = add;
}

// Builds the frame and the view, then registers with the engine and fills the tree if a database
// is open. The frame is returned, while view_ points at the tree inside it.
QWidget* DBMTreeCtrl::createWidget(QWidget* parent) {
    auto* frame = new QWidget(parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* v = new AttribTreeWnd(*this, frame);
    layout->addWidget(v);
    view_ = v;
    v->setObjectName(QStringLiteral("AttribTreeWnd"));
    v->setHeaderHidden(true);
    v->setColumnCount(1);
    v->setRootIsDecorated(true);
    // Qt keeps no selection here: clicks and keys write kSelectedRole, and AttribTreeDelegate
    // draws from it. Any other mode would give a second selection beside that one.
    v->setSelectionMode(QAbstractItemView::NoSelection);
    v->setItemDelegate(new AttribTreeDelegate(v));
    v->setIconSize(QSize(kTreeImageSide, kTreeImageSide));
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setDragEnabled(false);
    v->setAcceptDrops(true);
    v->viewport()->setAcceptDrops(true);
    v->setDropIndicatorShown(false);
    v->setDragDropMode(QAbstractItemView::DropOnly);
    v->setExpandsOnDoubleClick(true);
    v->setFocusPolicy(Qt::StrongFocus);
    v->setFont(com::toQFont(com::fontDescriptionOf(font().get())));
    // The tree hears from the engine exactly while its view lives.
    QObject::connect(v, &QObject::destroyed, [this] {
        registerWithEngine(false);
        // The items die with the view, so every pointer to them is dropped here; isSelected and
        // the rules then find nothing rather than reading freed items.
        kindItems_.clear();
        objectItems_.fill(nullptr);
        dropItem_ = nullptr;
    });
    registerWithEngine(true);
    // A database opened before this tree was made (the side pane shown later) was announced to
    // the views of that time; the new tree reads it now rather than stay empty until the next open.
    if (open()) {
        rebuild();
    } else {
        enableView(false);
    }
    return frame;
}

void DBMTreeCtrl::firePropertyChangedEvent(com::DISPID id) {
    if (id == control::DISPID_FONT && view_) view_->setFont(com::toQFont(com::fontDescriptionOf(font().get())));
    CObjectSafetyCtl::firePropertyChangedEvent(id);
}

void DBMTreeCtrl::draw(QPainter&, const QRect&, const control::ContinueDraw&) {
    if (userMode() && view_) view_->repaint();
}

// ---- properties

void DBMTreeCtrl::setContainerMenu(bool on) {
    containerMenu_ = on;
    setModified();
}

// Only stored here: the items on show change at the next rebuild.
void DBMTreeCtrl::setViewPattern(int16_t pattern) {
    viewPattern_ = pattern;
    setModified();
}

// Kept as a number and looked up at each notifyList, so the list may be created after this is set
// or go away before the tree does.
void DBMTreeCtrl::setAttachList(int32_t window) {
    attachList_ = window;
    setModified();
}

int32_t DBMTreeCtrl::treeWindow() const { return view_ ? static_cast<int32_t>(ui::widgetId(view_)) : 0; }

QTreeWidget* DBMTreeCtrl::treeView() const { return view_; }

// ---- item state

bool DBMTreeCtrl::isSelected(const QTreeWidgetItem* item) { return item && item->data(0, kSelectedRole).toBool(); }

// Writes only on a real change, which spares the view a repaint for each untouched item when
// clearSelected walks the whole tree. A null item is allowed, as makeCaret passes the old caret
// without a check.
void DBMTreeCtrl::setSelected(QTreeWidgetItem* item, bool on) {
    if (item && isSelected(item) != on) item->setData(0, kSelectedRole, on);
}

bool DBMTreeCtrl::isDropHighlighted(const QTreeWidgetItem* item) { return item && item->data(0, kDropRole).toBool(); }

int DBMTreeCtrl::imageOf(const QTreeWidgetItem* item) { return item ? item->data(0, kImageRole).toInt() : -1; }

// Takes in both branches. The current item stays where it is: selection and caret are separate
// here.
void DBMTreeCtrl::clearSelected() {
    for (QTreeWidgetItem* item : allItems(view_)) setSelected(item, false);
}

void DBMTreeCtrl::makeCaret(QTreeWidgetItem* item) {
    // As the tree view moves its caret: the new caret selected, the old one no longer.
    QTreeWidgetItem* old = view_ ? view_->currentItem() : nullptr;
    // An item that is already the caret is left alone, its selected state included; onLeftDown
    // settles that case itself.
    if (!view_ || !item || item == old) return;
    setSelected(old, false);
    view_->setCurrentItem(item);
    setSelected(item, true);
}

// Hit test for the icon and text alone, where itemAt answers for the whole row. The width is the
// image side, 10 pixels of spacing and the text: an image side of 16 and a text of 40 pixels give
// 66. Null beside the label or below the last item.
QTreeWidgetItem* DBMTreeCtrl::labelAt(const QPoint& pos) const {
    if (!view_) return nullptr;
    QTreeWidgetItem* item = view_->itemAt(pos);
    if (!item) return nullptr;
    const QRect rect = view_->visualItemRect(item);
    QFont font = view_->font();
    // The default kind is shown in bold and is therefore wider; measured in the plain font, the
    // end of its label would not react.
    font.setBold(item->font(0).bold());
    const int width = kTreeImageSide + 10 + QFontMetrics(font).horizontalAdvance(item->text(0));
    const QRect label(rect.left(), rect.top(), width, rect.height());
    return label.contains(pos) ? item : nullptr;
}

// Turns an item into its position in the kind table. Index 0 of kindItems_ is the root, so the
// item at index 3 is the kind at position 2. The root, a figure item and null all give -1.
int DBMTreeCtrl::kindPositionOf(const QTreeWidgetItem* item) const {
    if (!item) return -1;
    for (size_t i = 1; i < kindItems_.size(); ++i) {
        if (kindItems_[i] == item) return static_cast<int>(i) - 1;
    }
    return -1;
}

// ---- building

void DBMTreeCtrl::rebuildImages() {
    // The order is what the kTreeImage constants index: closed root, open root, the ten figure
    // types, then one icon for each kind in table order. An image put in between would shift every
    // kind's icon.
    images_.clear();
    images_.push_back(rootImage(false));
    images_.push_back(rootImage(true));
    for (int i = 0; i < 10; ++i) images_.push_back(objectTypeImage(i, kTreeImageSide));
    // The engine rebuilds the trees while it opens, before it counts itself open: the connection
    // answers for the kinds (none while closed).
    appendKindIcons(images_, engine().connection().GetAttribTable(), kTreeImageSide);
}

// Remembers the number for imageOf and builds the icon from images_, with a blank picture for a
// number outside the list. The delegate's selected state picks the second pixmap, which is how a
// chosen root shows its open folder; the other items pass the same number twice.
void DBMTreeCtrl::setItemImage(QTreeWidgetItem* item, int image, int selectedImage) {
    item->setData(0, kImageRole, image);
    const auto at = [this](int i) {
        return QPixmap::fromImage(i >= 0 && i < static_cast<int>(images_.size()) ? images_[static_cast<size_t>(i)]
                                                                                 : blankTreeImage());
    };
    QIcon icon;
    icon.addPixmap(at(image), QIcon::Normal);
    icon.addPixmap(at(selectedImage), QIcon::Selected);
    item->setIcon(0, icon);
}

void DBMTreeCtrl::clearItems() {
    // The pointers go before the items they point at, and they go even when there is no view.
    kindItems_.clear();
    objectItems_.fill(nullptr);
    dropItem_ = nullptr;
    if (view_) view_->clear();
}

// Builds everything anew from the kind table, and with it loses the selection and the caret;
// rebuildKeepingChoice is the way in that keeps them. The images come first because setItemImage
// copies its pixmaps out of images_.
void DBMTreeCtrl::rebuild() {
    kinds_ = com::Variant();
    types_ = com::Variant();
    rebuildImages();
    clearItems();
    if (!view_) return;
    if (spotBranchShown()) buildSpotBranch();
    if (objectBranchShown()) buildObjectBranch();
    if (viewPattern_ == 1 || viewPattern_ == 2) {
        // Needs the spot branch built just above: front() of an empty kindItems_ would be
        // undefined. A change to which patterns show the branch has to keep this in step.
        view_->scrollToItem(kindItems_.front());
    } else if (viewPattern_ == 3) {
        view_->scrollToItem(objectItems_.front());
    }
}

void DBMTreeCtrl::buildSpotBranch() {
    reclib::CAttribTable& kinds = engine().connection().GetAttribTable();
    uint32_t count = 0;
    kinds.GetAttribNum(count);
    auto* root = new QTreeWidgetItem(view_, QStringList(QString::fromUtf8(kSpotRootText)));
    setItemImage(root, kTreeImageRoot, kTreeImageRootSelected);
    // From here on kindItems_[0] is the root and kindItems_[i + 1] the kind at table position i.
    // The selection flags, the paste target and the default kind's font all count on that offset.
    kindItems_.assign(1, root);
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        kinds.GetAttribName(i, name);
        auto* item = new QTreeWidgetItem(root, QStringList(QString::fromStdString(name)));
        int32_t id = 0;
        kinds.GetAttrib(i, id);
        // The id stays with the kind while its position shifts when an earlier kind is deleted, so
        // a choice carried across a rebuild is matched by this.
        item->setData(0, kKindIdRole, id);
        const int image = kTreeImageFirstKind + static_cast<int>(i);
        setItemImage(item, image, image);
        kindItems_.push_back(item);
    }
    // Stays at UINT32_MAX if no default is reported, and then fails the test against count. A
    // default at position 2 makes kindItems_[3] bold.
    uint32_t defaultPosition = UINT32_MAX;
    kinds.GetDefaultAttrib(defaultPosition);
    if (defaultPosition < count) {
        QTreeWidgetItem* item = kindItems_[defaultPosition + 1];
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
    }
    root->setExpanded(true);
}

// Laid out like the spot branch: the root at 0 and figure type i at i + 1, which selectedTypeMask
// turns into bit i.
void DBMTreeCtrl::buildObjectBranch() {
    auto* root = new QTreeWidgetItem(view_, QStringList(QString::fromUtf8(kObjectRootText)));
    setItemImage(root, kTreeImageRoot, kTreeImageRootSelected);
    objectItems_[0] = root;
    for (int i = 0; i < 10; ++i) {
        auto* item =
            new QTreeWidgetItem(root, QStringList(QString::fromUtf8(kObjectTypeNames[static_cast<size_t>(i)])));
        setItemImage(item, kTreeImageFirstType + i, kTreeImageFirstType + i);
        objectItems_[static_cast<size_t>(i) + 1] = item;
    }
    root->setExpanded(true);
}

// Records the selection and the caret in a form that outlives the items: kinds by id, figures by
// their fixed index. A caret on the spot root is noted as -1.
DBMTreeCtrl::Choice DBMTreeCtrl::currentChoice() const {
    Choice choice;
    const QTreeWidgetItem* caret = view_ ? view_->currentItem() : nullptr;
    for (size_t i = 0; i < kindItems_.size(); ++i) {
        // The root carries no id and reads as 0 here, so it is told apart by its index and never
        // by this value.
        const int32_t id = kindItems_[i]->data(0, kKindIdRole).toInt();
        if (i > 0 && kindItems_[i] == caret) choice.caretKind = id;
        if (!isSelected(kindItems_[i])) continue;
        if (i == 0) {
            choice.spotRoot = true;
        } else {
            choice.kinds.insert(id);
        }
    }
    for (size_t i = 0; i < objectItems_.size(); ++i) {
        if (!objectItems_[i]) continue;
        choice.objects[i] = isSelected(objectItems_[i]);
        if (objectItems_[i] == caret) choice.caretObject = static_cast<int>(i);
    }
    if (!kindItems_.empty() && kindItems_.front() == caret) choice.caretKind = -1;
    return choice;
}

// The counterpart of currentChoice, run on freshly built items. Ids in the choice that no longer
// have an item are simply not found.
void DBMTreeCtrl::restoreChoice(const Choice& choice) {
    if (!view_) return;
    QTreeWidgetItem* caret = nullptr;
    for (size_t i = 0; i < kindItems_.size(); ++i) {
        const int32_t id = kindItems_[i]->data(0, kKindIdRole).toInt();
        const bool chosen = i == 0 ? choice.spotRoot : choice.kinds.contains(id);
        setSelected(kindItems_[i], chosen);
        if ((i == 0 && choice.caretKind == -1) || (i > 0 && id == choice.caretKind)) caret = kindItems_[i];
    }
    for (size_t i = 0; i < objectItems_.size(); ++i) {
        if (!objectItems_[i]) continue;
        setSelected(objectItems_[i], choice.objects[i]);
        if (static_cast<int>(i) == choice.caretObject) caret = objectItems_[i];
    }
    // A caret that is gone (its kind deleted) moves to the first item chosen.
    if (!caret) {
        for (QTreeWidgetItem* item : allItems(view_))
            if (isSelected(item)) {
                caret = item;
                break;
            }
    }
    if (caret) view_->setCurrentItem(caret);
}

// Adds the kinds that a deletion took out of the choice, then forgets them, so they count for one
// rebuild only. With kinds 4 and 7 chosen and 7 deleted, deletedChoice_ holds 7; the refresh after
// an undo chooses 4 and 7 again. deleteChosen must set deletedChoice_ after calling this, or it
// would be cleared at once.
void DBMTreeCtrl::rebuildKeepingChoice(Choice choice) {
    choice.kinds.insert(deletedChoice_.begin(), deletedChoice_.end());
    deletedChoice_.clear();
    rebuild();
    restoreChoice(choice);
}

void DBMTreeCtrl::refreshTree() {
    // An undo, an import or another control changed the kinds: what the user chose stays chosen,
    // so the list and the map keep showing its spots.
    rebuildKeepingChoice(currentChoice());
    if (view_) view_->repaint();
    // The list is given flags by table position, and positions may have moved even though the same
    // kinds are chosen.
    notifyList();
}

// Disabling also empties the tree. Enabling does not fill it again; that takes a rebuild.
void DBMTreeCtrl::enableView(bool on) {
    if (!on) clearItems();
    if (view_) view_->setEnabled(on);
}

// ---- the attached list

void DBMTreeCtrl::notifyList() {
    // Turns the selection into one flag per kind and one per figure type and hands them to the
    // attached list. Without an attached window nothing is worked out; with one whose list cannot
    // be found, kinds_ and types_ are still brought up to date.
    if (attachList_ == 0) return;
    DBMListCtrl* list = DBMListCtrl::ofWindow(attachList_);
    const bool spots = spotBranchShown(), objects = objectBranchShown();
    if (!spots && !objects) return;
    if (spots) {
        uint32_t count = 0;
        engine().connection().GetAttribTable().GetAttribNum(count);
        const bool root = !kindItems_.empty() && isSelected(kindItems_.front());
        // A selected root stands for all its kinds, so every flag starts true and the loop is
        // skipped. Otherwise, of three kinds with only the second chosen, the flags become 0, 1,
        // 0.
        std::vector<bool> flags(count, root);
        for (uint32_t i = 0; i < count && !root; ++i)
            flags[i] = i + 1 < kindItems_.size() && isSelected(kindItems_[i + 1]);
        kinds_ = count == 0 ? com::Variant() : boolArray(flags);
    }
    if (objects) {
        const bool root = isSelected(objectItems_[0]);
        std::vector<bool> flags(10, root);
        for (size_t i = 0; i < 10 && !root; ++i) flags[i] = isSelected(objectItems_[i + 1]);
        types_ = boolArray(flags);
    }
    if (!list) return;
    // The list takes over what it is given, so it gets copies and the tree keeps its own.
    com::Variant kinds = kinds_, types = types_;
    // Null marks a branch that is not shown, as opposed to a shown branch with nothing chosen,
    // whose flags are all 0.
    list->takeTreeSelection(spots ? &kinds : nullptr, objects ? &types : nullptr);
}

// ---- selection and rules

bool DBMTreeCtrl::anySelected(bool spots) const {
    // Null entries of a branch that was not built count as not selected.
    if (spots) return std::any_of(kindItems_.begin(), kindItems_.end(), [](auto* i) { return isSelected(i); });
    return std::any_of(objectItems_.begin(), objectItems_.end(), [](auto* i) { return isSelected(i); });
}

// Copies the tree's selection into the kind table's select flags, which the spot query then reads;
// copySelection and deleteChosen call it right before they fetch spots. The result tells whether
// the query could be sorted, not whether it holds a spot: selectSpots answers that.
bool DBMTreeCtrl::chooseSpotKinds() {
    reclib::CMWDBInterface& db = engine().connection();
    reclib::CAttribTable& kinds = db.GetAttribTable();
    uint32_t count = 0;
    kinds.GetAttribNum(count);
    const bool root = !kindItems_.empty() && isSelected(kindItems_.front());
    for (uint32_t i = 0; i < count; ++i)
        kinds.SetAttribSelectFlag(i, root || (i + 1 < kindItems_.size() && isSelected(kindItems_[i + 1])) ? 1 : 0);
    return db.GetSpotViewQuery().SortList(0, "spot.name") == reclib::kOk;
}

bool DBMTreeCtrl::selectSpots() {
    if (!chooseSpotKinds()) return false;
    // The first part of the chosen spots in key order, not a count of them all (a sort by name of
    // every spot of a large kind).
    reclib::CRecordQuery::ListRowData first;
    // Returning false ends the reading after the first part. A failed read leaves no ids and so
    // counts as no spots.
    engine().connection().GetSpotViewQuery().GetChosenRows(first, [](size_t) { return false; });
    return !first.ids.empty();
}

// One bit for each chosen figure type: types 0 and 3 give 1 + 8 = 9. The root alone gives 1023,
// and nothing chosen gives 0.
int32_t DBMTreeCtrl::selectedTypeMask() const {
    if (isSelected(objectItems_[0])) return kAllTypes;
    int32_t mask = 0;
    for (size_t i = 0; i < 10; ++i) {
        if (isSelected(objectItems_[i + 1])) mask |= 1 << i;
    }
    return mask;
}

// Leaves the object query set to the chosen types. deleteObjects and copySelection read that same
// query afterwards, so this has to run before them. If the sort fails, records stays 0 and the
// answer is false.
bool DBMTreeCtrl::selectObjects() {
    reclib::CMWDBInterface& db = engine().connection();
    int32_t records = 0;
    if (db.GetObjectViewQuery().SortList(selectedTypeMask(), 0, "object.name") == reclib::kOk)
        db.GetObjectViewQuery().GetRecordNum(records);
    return records > 0;
}

// Counts the chosen items of one branch only: the figures are looked at just when no spot item is
// chosen. last is an index with the root at 0, so with the first and third kinds chosen the result
// is count 2, last 3, branch 0.
DBMTreeCtrl::Summary DBMTreeCtrl::summary() const {
    Summary s;
    if (spotBranchShown()) {
        for (size_t i = 0; i < kindItems_.size(); ++i) {
            if (!isSelected(kindItems_[i])) continue;
            ++s.count;
            s.last = static_cast<int>(i);
        }
        if (s.count > 0) {
            s.branch = 0;
            return s;
        }
    }
    if (objectBranchShown()) {
        for (size_t i = 0; i < objectItems_.size(); ++i) {
            if (!isSelected(objectItems_[i])) continue;
            ++s.count;
            s.last = static_cast<int>(i);
        }
        if (s.count > 0) s.branch = 1;
    }
    return s;
}

// Serves copy as well as cut. A selection across both branches is refused, and a kind without
// spots gives nothing to cut. Asking is not free of effects: it sets the select flags or the
// object query for the selection.
bool DBMTreeCtrl::cutRule() {
    if (!engine().IsEditable()) return false;
    const bool spots = spotBranchShown() && anySelected(true);
    const bool objects = objectBranchShown() && anySelected(false);
    if (spots && objects) return false;
    if (spots) return selectSpots();
    if (objects) return selectObjects();
    return false;
}

// Wider than cutRule: a chosen kind is enough even with no spots in it, since the kind itself can
// be deleted, and both branches may be chosen together.
bool DBMTreeCtrl::deleteRule() {
    if (!engine().IsEditable()) return false;
    if (spotBranchShown() && (anySelected(true) || selectSpots())) return true;
    if (objectBranchShown()) return selectObjects();
    return false;
}

// Tells whether the data may go onto the single selected item. dropFlag marks a drag, for which
// the object branch is no target at all; from the clipboard it is one.
bool DBMTreeCtrl::pasteTest(const QMimeData* data, bool dropFlag) {
    if (!engine().IsEditable() || !data) return false;
    const Summary s = summary();
    if (s.count != 1) return false;
    int32_t targetKind = 0;
    if (s.branch == 0) {
        // The spot root names no kind that the spots could take.
        if (s.last == 0) return false;
        engine().connection().GetAttribTable().GetAttrib(static_cast<uint32_t>(s.last - 1), targetKind);
    } else if (dropFlag) {
        return false;
    }
    if (chartview::offersFormat(*data, chartview::kIgnoreFormat)) return false;
    if (!chartview::offersFormat(*data, chartview::kSpotObjectFormat)) return false;
    const com::Variant spots = chartview::spotsOfData(*data);
    if (spots.type() != (com::VT_ARRAY | com::VT_DISPATCH)) return false;
    for (const auto& spot : com::dispatchElements(spots)) {
        // Only records of a database are judged, so data made up entirely of other objects falls
        // through to the refusal at the end.
        if (!spot || !isDatabaseRecord(spot.get())) continue;
        const int32_t type = int32Property(spot.get(), spotobj::Type, -1);
        if (s.branch == 0) {
            if (type != 0) continue;
            // The first spot record decides for all of them: pasting into the kind it already has
            // is refused, and the spots after it are not looked at.
            return kindIdOfSpot(spot.get()) != targetKind;
        }
        if (type == 0) continue;
        // The item at index n takes the type with bit n - 1, so index 3 asks for type 4. The root
        // takes any figure type that could be read, -1 being the fallback for one that could not.
        if (s.last == 0 ? type != -1 : type == (1 << (s.last - 1))) return true;
    }
    return false;
}

// In these tests open() stands first because the rules go on to query the connection.
bool DBMTreeCtrl::canCut() { return open() && cutRule(); }
bool DBMTreeCtrl::canPaste() { return open() && pasteTest(QApplication::clipboard()->mimeData(), false); }
bool DBMTreeCtrl::canDelete() { return open() && deleteRule(); }
bool DBMTreeCtrl::canCreateAttrib() const { return open() && engine().IsEditable() && spotBranchShown(); }

bool DBMTreeCtrl::canEditAttrib() const {
    if (!open() || !engine().IsEditable() || !spotBranchShown() || !view_) return false;
    // Editing acts on the caret, not on the selection: several kinds may be chosen, but just one
    // can be the current item.
    return kindPositionOf(view_->currentItem()) >= 0;
}

bool DBMTreeCtrl::getFocus() const { return view_ && view_->hasFocus(); }

void DBMTreeCtrl::setFocus() {
    if (view_) view_->setFocus(Qt::OtherFocusReason);
}

// ---- mouse, keys, menu

bool DBMTreeCtrl::onLeftDown(const QPoint& pos, bool ctrl) {
    if (!view_) return false;
    // A Ctrl press only notes that a toggle is due; onLeftUp carries it out. The false keeps the
    // view from handling the press.
    if (ctrl) {
        ctrlClickPending_ = true;
        view_->setFocus(Qt::MouseFocusReason);
        // Toggling starts from false, so the next plain click on the caret selects it instead of
        // taking its selection away.
        caretToggled_ = false;
        return false;
    }
    if (QTreeWidgetItem* hit = labelAt(pos)) {
        clearSelected();
        QTreeWidgetItem* old = view_->currentItem();
        makeCaret(hit);
        if (hit == old) {
            // A repeated click on the same label switches it: the first click on a kind selects
            // it, the second leaves nothing selected, the third selects it again.
            caretToggled_ = !caretToggled_;
            setSelected(hit, caretToggled_);
        } else {
            caretToggled_ = true;
            setSelected(hit, true);
        }
    }
    notifyList();
    return true;
}

// Finishes a Ctrl click: the item under the pointer changes its state and the others keep theirs.
// With A and C chosen, a Ctrl click on B leaves A, B and C chosen.
void DBMTreeCtrl::onLeftUp(const QPoint& pos) {
    if (ctrlClickPending_ && view_) {
        if (QTreeWidgetItem* hit = labelAt(pos)) {
            QTreeWidgetItem* caret = view_->currentItem();
            const bool hitWas = isSelected(hit);
            const bool caretWas = isSelected(caret);
            // Set directly and not through makeCaret, which would deselect the old caret and so
            // drop a kind from a multiple selection.
            view_->setCurrentItem(hit);
            setSelected(hit, !hitWas);
            if (caret && caret != hit) setSelected(caret, caretWas);
        }
        notifyList();
    }
    // Cleared even when the release hits no label, so that the release of a later plain click does
    // not toggle anything.
    ctrlClickPending_ = false;
}

// Delete runs its command first and then goes on like any other key. The selection is cleared, Qt
// handles the key, and the new current item is selected if the caret moved; a key that moves it
// nowhere leaves nothing selected.
void DBMTreeCtrl::onKey(int key, const std::function<void()>& moveCaret) {
    if (key == Qt::Key_Delete && open()) deleteCommand();
    if (!view_) return;
    clearSelected();
    // Read after the deletion, which may have rebuilt the tree and destroyed the item that was
    // current before.
    QTreeWidgetItem* old = view_->currentItem();
    if (moveCaret) moveCaret();
    if (view_ && view_->currentItem() && view_->currentItem() != old) setSelected(view_->currentItem(), true);
    notifyList();
}

void DBMTreeCtrl::onRightDown(const QPoint& pos, const QPoint& screenPoint) {
    if (!view_) return;
    if (QTreeWidgetItem* hit = labelAt(pos)) {
        // 削除 on the menu must not reach kinds the user did not point at.
        const bool chosen = isSelected(hit);
        if (!chosen) clearSelected();
        view_->setCurrentItem(hit);
        setSelected(hit, true);
        view_->setFocus(Qt::MouseFocusReason);
        if (!chosen) {
            // As a left click on it would: the caret stands selected, the list shows its spots.
            caretToggled_ = true;
            notifyList();
        }
    }
    // Beside a label the menu opens too, for the selection as it stands.
    onContextMenu(screenPoint);
}

void DBMTreeCtrl::onContextMenu(const QPoint& screenPoint) {
    // With the container's own menu in use, the tree only reports the screen point and runs
    // nothing itself.
    if (containerMenu_) {
        fire(tree::ContextMenuEvent, int32_t{screenPoint.x()}, int32_t{screenPoint.y()});
        return;
    }
    const bool opened = open();
    // The rules are settled before the menu appears, and the enabled state is what holds a command
    // back: runCommand does not test them again.
    const bool cutOk = opened && cutRule();
    const bool pasteOk = opened && pasteTest(QApplication::clipboard()->mimeData(), false);
    const bool deleteOk = opened && deleteRule();
    const bool createOk = canCreateAttrib();
    const bool editOk = canEditAttrib();
    QMenu menu(view_);
    const struct {
        int id;
        const char* text;
        bool enabled;
    } items[] = {{tree_cmd::Cut, "切り取り(&T)\tCtrl+X", cutOk},
                 {tree_cmd::Copy, "ｺﾋﾟｰ(&C)\tCtrl+C", cutOk},
                 {tree_cmd::Paste, "貼り付け(&P)\tCtrl+V", pasteOk},
                 {tree_cmd::Delete, "削除(&D)\tDEL", deleteOk},
                 {0, nullptr, false},
                 {tree_cmd::CreateAttrib, "種別作成(&N)", createOk},
                 {tree_cmd::DefaultAttrib, "ﾃﾞﾌｫﾙﾄ種別選択(&S)", editOk},
                 {tree_cmd::EditAttrib, "種別のﾌﾟﾛﾊﾟﾃｨ...(&E)", editOk}};
    for (const auto& item : items) {
        if (!item.text) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(QString::fromUtf8(item.text));
        a->setData(item.id);
        a->setEnabled(item.enabled);
    }
    // A menu closed without a choice gives null, and nothing runs.
    if (QAction* chosen = ui::runMenu(menu, screenPoint)) runCommand(chosen->data().toInt());
}

// ---- drop target

Qt::DropAction DBMTreeCtrl::dragOver(const QMimeData& data, const QPoint& pos, Qt::KeyboardModifiers modifiers) {
    // Moves the selection and the highlight to the item under the pointer before testing, because
    // pasteTest finds its target through the selection. The list is not told, so it does not
    // follow each move of a drag. Over empty space the last item stays the target.
    if (!view_) return Qt::IgnoreAction;
    if (QTreeWidgetItem* item = view_->itemAt(pos)) {
        clearSelected();
        if (dropItem_ && dropItem_ != item) dropItem_->setData(0, kDropRole, false);
        dropItem_ = item;
        item->setData(0, kDropRole, true);
        setSelected(item, true);
    }
    if (!open() || !pasteTest(&data, true)) return Qt::IgnoreAction;
    return (modifiers & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
}

// Takes away the highlight only; the item last passed over stays selected.
void DBMTreeCtrl::dragLeave() {
    if (dropItem_) dropItem_->setData(0, kDropRole, false);
    dropItem_ = nullptr;
}

Qt::DropAction DBMTreeCtrl::drop(const QMimeData& data, const QPoint& pos, Qt::KeyboardModifiers modifiers) {
    // The same steps as for a move, so the drop is tested against the item at the final position,
    // and that item is the one selected when the paste looks for its target.
    const Qt::DropAction action = dragOver(data, pos, modifiers);
    if (action != Qt::CopyAction && action != Qt::MoveAction) {
        dragLeave();
        return Qt::IgnoreAction;
    }
    dragLeave();
    if (QTreeWidgetItem* item = view_ ? view_->itemAt(pos) : nullptr) view_->setCurrentItem(item);
    // Spots moved within their file keep their rows; a move stopped or refused moved nothing.
    if (action == Qt::MoveAction) {
        // No value means that the engine did not take the data as a move of its own spots; they
        // are then pasted like clipboard data below.
        if (const std::optional<bool> moved = moveDropped(data)) return *moved ? Qt::MoveAction : Qt::IgnoreAction;
    }
    pasteData(&data);
    return action;
}

QWidget* DBMTreePropPage::createPage(QWidget* parent) { return new QWidget(parent); }

}  // namespace recgrid
