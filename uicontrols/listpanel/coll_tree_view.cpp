/*
 * Shows a COM collection as a Qt tree with the collection itself as root, reading each folder's
 * items when it is expanded. fill builds the root and its children under filling_, which makes
 * expanded stand aside; later expansions read through fillChildren. Check marks are spread down
 * and up by propagateChecks after a left button release or an expansion, starting from the current
 * node. checkedItem gathers the result from the nodes, and goes back to the collections for
 * folders whose nodes do not exist yet. A setting write replaces the widget and fills it again.
 */
#include "uicontrols/listpanel/coll_tree_view.h"

#include "platform/ui/event_guard.h"
#include "uicontrols/common/row_look.h"
#include "uicontrols/listpanel/coll_widgets.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QTreeWidget>

namespace listpanel {

namespace {

constexpr control::StockProperty kTreeViewPersistedStock[] = {
    control::StockProperty::BorderStyle, control::StockProperty::Enabled, control::StockProperty::Appearance};
constexpr com::CLSID kTreeViewPages[] = {CLSID_CollTreeViewPropPage};
constexpr QSize kTreeViewImageSize(16, 15);
constexpr int kLeafImage = 0;
constexpr int kTreeViewFolderImage = 1;
constexpr int kOpenFolderImage = 2;

}  // namespace

const control::ControlInfo CollTreeView::controlInfo{
    .toolboxBitmap = 4, .propertyPages = kTreeViewPages, .persistedStock = kTreeViewPersistedStock};

// A node and the item it shows (for the root, the shown collection); the node holds a reference
// to it for as long as the node exists.
class TreeNode : public QTreeWidgetItem {
public:
    TreeNode(Ptr<com::IUnknown> item, bool folder) : item_(std::move(item)), folder_(folder) {}
    com::IUnknown* item() const { return item_.get(); }
    bool folder() const { return folder_; }

private:
    Ptr<com::IUnknown> item_;
    bool folder_;
};

namespace {

// Unchecked cast: nodes come from addNode, which creates each one as a TreeNode.
TreeNode* nodeOf(QTreeWidgetItem* i) { return static_cast<TreeNode*>(i); }

// The rows in the look of the tree's styles; an edited label is never kept: the edit ends without
// writing the text back.
class LabelDelegate : public uicontrols::RowLookDelegate {
public:
    using RowLookDelegate::RowLookDelegate;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
};

// Sets every existing node below n to the state; a child without an item ends the walk.
void setBranch(QTreeWidgetItem* n, Qt::CheckState state) {
    for (int i = 0; i < n->childCount(); ++i) {
        TreeNode* c = nodeOf(n->child(i));
        if (!c->item()) break;
        if (c->folder()) setBranch(c, state);
        c->setCheckState(0, state);
    }
}

bool allChildrenChecked(QTreeWidgetItem* parent) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->checkState(0) != Qt::Checked) return false;
    return true;
}

using Bags = std::vector<Ptr<com::IUnknown>>;

// Every item with a property bag inside the collection, depth first; items that are neither a
// collection nor a bag have no node and are passed over.
void flatten(IObjectCollection* k, Bags& out) {
    int32_t count = 0;
    com::check(k->get_Count(&count));
    for (int32_t i = 1; i <= count; ++i) {
        Ptr<com::IUnknown> item;
        com::check(k->get_Item(i, item.put()));
        if (!item) continue;
        // The collection test comes before the bag test, so a nested collection contributes its
        // contents and not itself, even if it has a bag: x, B{y, z} gives x, y, z.
        if (Ptr<IObjectCollection> nested = collectionOf(item.get())) {
            int32_t n = 0;
            com::check(nested->get_Count(&n));
            if (n != 0) flatten(nested.get(), out);
            continue;
        }
        Ptr<ICoreBag> bag;
        if (item->QueryInterface(ICoreBag::iid, bag.putVoid()) == com::S_OK && bag)
            out.emplace_back(static_cast<com::IUnknown*>(bag.get()));
    }
}

void collect(QTreeWidgetItem* n, Bags& out);

// A checked leaf adds its bag, a checked folder is handed to collect, and an unchecked node is
// searched for checked nodes below it.
void visit(TreeNode* c, Bags& out) {
    if (!c->item()) return;
    if (c->checkState(0) == Qt::Checked) {
        if (c->folder()) {
            collect(c, out);
        } else {
            Ptr<ICoreBag> bag;
            if (c->item()->QueryInterface(ICoreBag::iid, bag.putVoid()) == com::S_OK && bag)
                out.emplace_back(static_cast<com::IUnknown*>(bag.get()));
        }
    } else if (c->childCount() > 0) {
        // The child count test above matters: collect on a folder without nodes takes its whole
        // contents, which would return everything inside an unchecked folder that was not yet
        // opened.
        collect(c, out);
    }
}

// A folder never expanded stands for everything inside it.
void collect(QTreeWidgetItem* n, Bags& out) {
    if (n->childCount() == 0) {
        if (Ptr<IObjectCollection> k = collectionOf(nodeOf(n)->item())) flatten(k.get(), out);
        return;
    }
    for (int i = 0; i < n->childCount(); ++i) visit(nodeOf(n->child(i)), out);
}

}  // namespace

// The tree widget: the control selects on presses, runs the check rules after a left button up
// and an expansion, and fires its events from here.
class TreeWidget : public QTreeWidget {
public:
    TreeWidget(CollTreeView& control, QWidget* parent) : QTreeWidget(parent), control_(control) {
        setColumnCount(1);
        setHeaderHidden(true);
        setIconSize(kTreeViewImageSize);
        look_ = new LabelDelegate(this);
        connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* n) { control_.expanded(n); });
        // now is null when the tree is cleared, and no event goes out then. filling_ is not tested
        // here, so fill selecting the root is reported as well.
        connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
            if (now) ui::guarded(control::kHostEventHandler, [&] { control_.fire(tree_view_events::SelChanged); });
        });
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        QTreeWidgetItem* under = itemAt(e->position().toPoint());
        if (e->button() == Qt::RightButton) {
            if (under) setCurrentItem(under);
            setFocus(Qt::MouseFocusReason);
            return;
        }
        // propagateChecks starts from the current node, so the pressed node is made current before
        // the release.
        if (e->button() == Qt::LeftButton && under) setCurrentItem(under);
        QTreeWidget::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) {
            const QPoint screen = viewport()->mapToGlobal(e->position().toPoint());
            ui::guarded(control::kHostEventHandler, [&] { control_.fire(tree_view_events::ContextMenu, int32_t(screen.x()), int32_t(screen.y())); });
            return;
        }
        // Qt toggles a check box in its release handling, so this has to run before
        // propagateChecks, which in turn runs before Click so that the host's handler sees the
        // finished check marks.
        QTreeWidget::mouseReleaseEvent(e);
        if (e->button() == Qt::LeftButton) {
            control_.propagateChecks();
            ui::guarded(control::kHostEventHandler, [&] { control_.fireClick(); });
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        QTreeWidget::mouseDoubleClickEvent(e);
        if (e->button() == Qt::LeftButton) ui::guarded(control::kHostEventHandler, [&] { control_.fireDblClick(); });
    }
    // The context menu comes from the right button's release alone.
    void contextMenuEvent(QContextMenuEvent* e) override { e->accept(); }
    void drawBranches(QPainter* p, const QRect& rect, const QModelIndex& index) const override {
        uicontrols::drawTreeBranches(*this, *look_, {.lines = control_.hasLines_, .buttons = control_.hasButtons_}, p,
                                     rect, index);
    }

private:
    friend class CollTreeView;
    CollTreeView& control_;
    LabelDelegate* look_;
};

CollTreeView::CollTreeView() = default;

CollTreeView::~CollTreeView() = default;

QTreeWidget* CollTreeView::tree() const { return qobject_cast<QTreeWidget*>(widget()); }

Ptr<com::IUnknown> CollTreeView::item() const {
    Ptr<com::IUnknown> out;
    if (collection_) collection_->QueryInterface(com::IUnknown::iid, out.putVoid());
    return out;
}

void CollTreeView::setItem(const Ptr<com::IUnknown>& value) {
    collection_ = collectionOf(value.get());
    fill();
    setModified();
}



// The caller must have made sure that tree() is not null, as the root case uses it unchecked;
// fillChildren does so. The finished node belongs to its parent or to the tree.
TreeNode* CollTreeView::addNode(QTreeWidgetItem* parent, const Ptr<com::IUnknown>& item, ICoreBag* bag, bool folder,
                                bool hasChildren) {
    const QString text = QString::fromStdString(rowName(bag));
    auto* node = new TreeNode(item, folder);
    node->setText(0, text);
    if (!noToolTips_) node->setToolTip(0, text);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (labelEdit_) flags |= Qt::ItemIsEditable;
    if (checkBoxes_) flags |= Qt::ItemIsUserCheckable;
    node->setFlags(flags);
    if (checkBoxes_) node->setCheckState(0, Qt::Unchecked);
    // A folder gets its expand sign before any child node exists; without it the user would see no
    // way to open the folder, and opening it is what reads the children.
    node->setChildIndicatorPolicy(hasChildren ? QTreeWidgetItem::ShowIndicator
                                              : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    if (showIcon_ && images_.size() > 0) {
        int image = folder ? kTreeViewFolderImage : kLeafImage;
        ui::guarded(ui::silentBecause("a node whose picture cannot be read keeps the default image"), [&] {
            image = picturePosition(images_, rowPicture(bag).get(), image);
        });
        // Image 1 turns into 2 while selected; a node with a picture of its own, say at 5, shows 5
        // in both states.
        const int selected = image == kTreeViewFolderImage ? kOpenFolderImage : image;
        QIcon icon(QPixmap::fromImage(images_.image(image)));
        icon.addPixmap(QPixmap::fromImage(images_.image(selected)), QIcon::Selected);
        node->setIcon(0, icon);
        node->setData(0, kImageRole, image);
        node->setData(0, kSelectedImageRole, selected);
    }
    if (parent) {
        parent->addChild(node);
    } else {
        tree()->addTopLevelItem(node);
    }
    return node;
}

void CollTreeView::fillChildren(QTreeWidgetItem* node) {
    QTreeWidget* t = tree();
    if (!t) return;
    if (!node) {
        if (t->topLevelItemCount() > 0 || !collection_) return;
        Ptr<ICoreBag> bag;
        // Without a property bag the collection has no name to show, so no root is made and the
        // tree stays empty.
        if (collection_->QueryInterface(ICoreBag::iid, bag.putVoid()) != com::S_OK || !bag) return;
        addNode(nullptr, item(), bag.get(), true, true);
        return;
    }
    // A folder that gave no nodes does not count as read, so it is asked again at its next
    // expansion.
    if (node->childCount() > 0) return;  // children are read once
    Ptr<IObjectCollection> k = collectionOf(nodeOf(node)->item());
    if (!k) return;
    int32_t count = 0;
    com::check(k->get_Count(&count));
    // Set by a folder node and cleared by the next leaf that gets a node; while it is set, a leaf
    // without a node leaves the parent's expand sign alone.
    bool folderSinceLeaf = false;
    for (int32_t i = 1; i <= count; ++i) {
        Ptr<com::IUnknown> child;
        com::check(k->get_Item(i, child.put()));
        Ptr<ICoreBag> bag;
        Ptr<IObjectCollection> nested;
        if (child) {
            child->QueryInterface(ICoreBag::iid, bag.putVoid());
            child->QueryInterface(IObjectCollection::iid, nested.putVoid());
        }
        Ptr<com::IUnknown> identity;
        if (child) child->QueryInterface(com::IUnknown::iid, identity.putVoid());
        if (nested) {
            if (!bag) continue;
            int32_t inner = 0;
            com::check(nested->get_Count(&inner));
            addNode(node, identity, bag.get(), true, inner != 0);
            folderSinceLeaf = true;
            continue;
        }
        bool gotNode = false;
        if (bag && showItem_) {
            addNode(node, identity, bag.get(), false, false);
            gotNode = true;
        }
        // With ShowItem off, a folder holding just leaves x and y gets no nodes; x already
        // switches the policy to DontShowIndicatorWhenChildless, so the expand sign it had before
        // being read disappears. With a subfolder among the items the sign stays, as the node then
        // has a child.
        if (gotNode || !folderSinceLeaf) {
            node->setChildIndicatorPolicy(showItem_ ? QTreeWidgetItem::ShowIndicator
                                                    : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        }
        if (gotNode) folderSinceLeaf = false;
    }
}

void CollTreeView::fill() {
    QTreeWidget* t = tree();
    if (!t) return;  // shown at the next fill once the widget exists
    RedrawOff redraw(t);
    FlagScope filling(filling_);
    t->clear();
    if (!collection_) return;
    fillChildren(nullptr);
    QTreeWidgetItem* root = t->topLevelItem(0);
    if (!root) return;
    // Opened and selected first, as its expansion is what reads its children: a failing read
    // leaves the root open with what was read.
    root->setExpanded(true);
    t->setCurrentItem(root);
    // expanded returned at once because of filling_, so the children are read here.
    fillChildren(root);
    // A new fill starts with everything checked. setBranch works below the node it is given, so
    // the root is set on its own.
    if (checkBoxes_) {
        setBranch(root, Qt::Checked);
        root->setCheckState(0, Qt::Checked);
    }
}

void CollTreeView::expanded(QTreeWidgetItem* node) {
    if (filling_) return;  // the fill reads and checks what it expands itself
    ui::guarded(ui::silentBecause("an expansion that cannot read its children shows what it read"), [&] {
        fillChildren(node);
    });
    // Closing a sibling emits itemCollapsed, not itemExpanded, so this loop does not re-enter
    // expanded.
    if (singleExpand_) {
        QTreeWidgetItem* parent = node->parent();
        const int siblings = parent ? parent->childCount() : tree()->topLevelItemCount();
        for (int i = 0; i < siblings; ++i) {
            QTreeWidgetItem* other = parent ? parent->child(i) : tree()->topLevelItem(i);
            if (other != node && other->isExpanded()) other->setExpanded(false);
        }
    }
    // Nodes just read start unchecked; if the opened folder is the current node and checked, this
    // passes its check on to them.
    propagateChecks();
}

void CollTreeView::propagateChecks() {
    QTreeWidget* t = tree();
    if (!checkBoxes_ || !t) return;
    QTreeWidgetItem* n = t->currentItem();
    if (!n) return;
    if (n->checkState(0) == Qt::Checked) {
        setBranch(n, Qt::Checked);
        // For R{F{a, b}, c} with a checked and c not, checking b finds F complete and checks it,
        // then stops at R because of c.
        for (QTreeWidgetItem* cur = n; QTreeWidgetItem* parent = cur->parent(); cur = parent) {
            if (!allChildrenChecked(parent)) break;
            parent->setCheckState(0, Qt::Checked);
        }
    } else {
        setBranch(n, Qt::Unchecked);
        // An unchecked node unchecks its ancestors, so a folder loses its check as soon as one
        // node below it does, even if others stay checked; that is why visit still searches
        // unchecked folders.
        for (QTreeWidgetItem* cur = n; QTreeWidgetItem* parent = cur->parent(); cur = parent) {
            if (cur->checkState(0) == Qt::Checked) break;
            parent->setCheckState(0, Qt::Unchecked);
        }
    }
}

// Answers the node's own item, not a new collection as the list view does; for the root that is
// the shown collection.
Ptr<com::IUnknown> CollTreeView::selectedItem() const {
    QTreeWidget* t = tree();
    if (!t || !t->currentItem()) return nullptr;
    return Ptr<com::IUnknown>(nodeOf(t->currentItem())->item());
}

Ptr<com::IUnknown> CollTreeView::checkedItem() const {
    if (!checkBoxes_) return nullptr;
    try {
        Bags out;
        QTreeWidget* t = tree();
        QTreeWidgetItem* root = t ? t->topLevelItem(0) : nullptr;
        if (root && root->checkState(0) == Qt::Checked) {
            // A checked root stands for the whole collection, including items that have no node
            // because their folder is unopened or ShowItem is off.
            flatten(collection_.get(), out);
            if (out.empty()) return nullptr;
        } else if (root) {
            for (int i = 0; i < root->childCount(); ++i) visit(nodeOf(root->child(i)), out);
        }
        // With the root unchecked, an empty result still goes to newCollectionOf, whereas the
        // checked case above answers null.
        return newCollectionOf(out);
    } catch (...) {
        return nullptr;
    }
}

// t must come from createWidget, because look_ is reached by an unchecked cast to TreeWidget.
void CollTreeView::applySettings(QTreeWidget* t) {
    t->setRootIsDecorated(lineAtRoot_);
    t->setEditTriggers(labelEdit_ ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                                  : QAbstractItemView::NoEditTriggers);
    t->setDragEnabled(false);  // a drag start is never taken up
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setStyleSheet(hasButtons_ ? QString() : QStringLiteral("QTreeView::branch { image: none; border-image: none; }"));
    t->setFrameShape(borderStyle() ? QFrame::Box : QFrame::NoFrame);
    // The system tree selects whole rows only without branch lines.
    static_cast<TreeWidget*>(t)->look_->setLook({.fullRowSelect = fullRowSelect_ && !hasLines_,
                                                 .showSelAlways = showSelAlways_,
                                                 .hotTracking = hotTracking_});
}

QWidget* CollTreeView::createWidget(QWidget* parent) {
    // The image list is built again with the widget, forgetting every picture met before.
    images_.reset({showIcon_ ? bitmapStrip(kTreeBitmap) : std::vector<QImage>{}}, {kTreeViewImageSize});
    auto* t = new TreeWidget(*this, parent);
    t->setFont(uicontrols::fontOf(*this));
    applySettings(t);
    fontLink_.follow();
    return t;
}


void CollTreeView::onWindowCreated() { fire(tree_view_events::ReadyCreate); }

// The field is stored before the widget is made again because createWidget and applySettings read
// it. The refill starts over, losing opened folders and the user's check marks.
void CollTreeView::settingWritten(bool& setting, bool on, com::DISPID) {
    setting = on;
    remakeWidget();
    if (QWidget* w = widget()) w->repaint();
    if (collection_) fill();
    setModified();
}

// These names are the keys of saved state and need not equal the field names: LinesAtRoot is kept
// in lineAtRoot_.
void CollTreeView::exchangeProperties(control::PropertyExchange& px) {
    ControlCore::exchangeProperties(px);
    px.exchange("CheckBoxes", checkBoxes_, false);
    px.exchange("DragDrop", dragDrop_, false);
    px.exchange("FullRowSelect", fullRowSelect_, false);
    px.exchange("HasButtons", hasButtons_, true);
    px.exchange("HasLines", hasLines_, true);
    px.exchange("HotTracking", hotTracking_, false);
    px.exchange("LabelEdit", labelEdit_, false);
    px.exchange("LinesAtRoot", lineAtRoot_, false);
    px.exchange("NoToolTips", noToolTips_, false);
    px.exchange("ShowSelAlways", showSelAlways_, false);
    px.exchange("SingleExpand", singleExpand_, false);
    px.exchange("ShowItem", showItem_, true);
    px.exchange("ShowIcon", showIcon_, true);
    // A tree that exists at load time takes the loaded look here, since loading does not go
    // through settingWritten; its nodes are left as they are.
    if (px.isLoading() && tree()) applySettings(tree());
}

}  // namespace listpanel
