/*
 * Shows a spot directory as a tree whose items are filled on demand, and turns mouse, keyboard and
 * selection activity into the control's events. The widget forwards Qt's signals and input to the
 * control, which reads entries through ISpotContainer and gives every item a CSpotItemData record.
 * An item holds a bare pointer to its record while records_ owns it, so items must go before the
 * records do. Two flags keep the control's own actions apart from the user's: rebuilding_ silences
 * the expansion handler and quietSelection_ the selection event. Settings reach the widget through
 * applyStyles(), and a change of content goes through rebuild().
 */
#include "uicontrols/spotpick/sds_tree.h"

#include "appservices/spot_container.h"
#include "platform/ui/wait_cursor.h"
#include "uicontrols/common/row_look.h"
#include "uicontrols/spotpick/object_path_set.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace spotpick {

using dirclient::CObjectPathHolder;
using dirclient::CObjectPathSet;
using dirclient::CSpotItemData;
using dirclient::OBJECTPATH;
using spotdir::ISpotContainer;
using uicontrols::FlagScope;

namespace {

constexpr control::StockProperty kTreePersistedStock[] = {
    control::StockProperty::BorderStyle, control::StockProperty::Enabled, control::StockProperty::Appearance,
    control::StockProperty::Font};
constexpr com::CLSID kTreePages[] = {CLSID_SdsTreePropPage};
// These three are positions in the strip that rebuild() loads into images_, so their values must
// match the order of the pictures there.
constexpr int kTreeSpotImage = 0;
constexpr int kTreeFolderImage = 1;
constexpr int kOpenFolderImage = 2;
// Where an item keeps its row record.
constexpr int kRecordRole = 0x0102;

// Asks the object for its container interface. A null object, or one without that interface, gives
// null, so callers need one check for both.
Ptr<ISpotContainer> treeContainerOf(com::IUnknown* object) {
    Ptr<ISpotContainer> c;
    if (!object || object->QueryInterface(ISpotContainer::iid, c.putVoid()) != com::S_OK) return nullptr;
    return c;
}

// The rows in the look of the tree's styles; an edited label is never kept: the edit ends without
// writing the text back.
class LabelDelegate : public uicontrols::RowLookDelegate {
public:
    using RowLookDelegate::RowLookDelegate;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
};

}  // namespace

const control::ControlInfo SdsTree::controlInfo{
    .toolboxBitmap = 1, .propertyPages = kTreePages, .persistedStock = kTreePersistedStock};

// The tree widget: right presses select without the view's own handling, the release reports the
// menu point, Enter expands the selection first; the control's events are fired from here.
class SdsTreeWidget : public QTreeWidget {
public:
    // The widget keeps a reference to the control and calls back into it from signals and input,
    // so the control has to outlive it.
    SdsTreeWidget(SdsTree& control, QWidget* parent) : QTreeWidget(parent), control_(control) {
        setColumnCount(1);
        setHeaderHidden(true);
        setIconSize(kTreeImageSize);
        look_ = new LabelDelegate(this);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setDragEnabled(false);  // the control starts no drag, whatever DragDrop says
        connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) { control_.expanded(i); });
        // The current item can also become none, for instance when the tree is emptied; that is
        // not reported as a selection.
        connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
            if (now) control_.selectionChanged();
        });
    }

protected:
    // Makes the item under the pointer current, which raises SelChanged if it was not current
    // before. A press on empty space keeps the selection and just takes the focus.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) {
            if (QTreeWidgetItem* under = itemAt(e->position().toPoint())) setCurrentItem(under);
            setFocus(Qt::MouseFocusReason);
            return;
        }
        QTreeWidget::mousePressEvent(e);
    }
    // The menu point is given in screen coordinates. A left release counts as a click only inside
    // the viewport, so a press that is dragged off and let go outside raises none.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) {
            const QPoint screen = viewport()->mapToGlobal(e->position().toPoint());
            ui::guarded(control::kHostEventHandler, [&] { control_.fire(sds_tree_events::ContextMenu, int32_t(screen.x()), int32_t(screen.y())); });
            return;
        }
        QTreeWidget::mouseReleaseEvent(e);
        if (e->button() == Qt::LeftButton && viewport()->rect().contains(e->position().toPoint()))
            ui::guarded(control::kHostEventHandler, [&] { control_.fireClick(); });
    }
    // The view handles the double click first, so any expansion it causes has happened when the
    // host hears of it. The release that follows still passes through mouseReleaseEvent: the host
    // sees Click, DblClick, Click.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        QTreeWidget::mouseDoubleClickEvent(e);
        if (e->button() == Qt::LeftButton) ui::guarded(control::kHostEventHandler, [&] { control_.fireDblClick(); });
    }
    // The menu comes from the right button's release alone.
    void contextMenuEvent(QContextMenuEvent* e) override { e->accept(); }
    // The control acts before the view sees the key, so the item is already expanded when the
    // default handling runs.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) control_.enterPressed();
        QTreeWidget::keyPressEvent(e);
    }
    // Reads the line and button settings from the control at each paint, so no copy of them in the
    // widget can go stale.
    void drawBranches(QPainter* p, const QRect& rect, const QModelIndex& index) const override {
        uicontrols::drawTreeBranches(*this, *look_, {.lines = control_.hasLines_, .buttons = control_.hasButtons_}, p,
                                     rect, index);
    }

private:
    friend class SdsTree;
    SdsTree& control_;
    LabelDelegate* look_;
};

SdsTree::SdsTree() = default;

SdsTree::~SdsTree() = default;

// The cast holds because createWidget() is what sets view_, with an SdsTreeWidget. The result is
// null before that and again after the widget is destroyed, hence the checks in the callers.
QTreeWidget* SdsTree::tree() const { return static_cast<QTreeWidget*>(view_.data()); }

// The pointer is stored in the item's data as an integer; an item without that data yields 0 and
// so null. The caller must not delete the record or keep it past the next rebuild.
CSpotItemData* SdsTree::recordOf(QTreeWidgetItem* item) {
    if (!item) return nullptr;
    return reinterpret_cast<CSpotItemData*>(item->data(0, kRecordRole).value<quintptr>());
}

// May be called before the widget exists: rebuild() then returns at once and createWidget() reads
// the stored root later. Writing the same container again still reads the directory anew.
void SdsTree::setRootContainer(const Ptr<com::IUnknown>& value) {
    root_ = value;
    rebuild();
    setModified();
    firePropertyChangedEvent(sds_tree::RootContainer);
}

// Leaves are left out while an item is filled, not hidden afterwards, so the switch needs a
// complete rebuild.
void SdsTree::setShowLeaf(bool on) {
    showLeaf_ = on;
    rebuild();
    firePropertyChangedEvent(sds_tree::ShowLeaf);
    setModified();
}

void SdsTree::setHoverSelect(bool on) {
    hoverSelect_ = on;
    firePropertyChangedEvent(sds_tree::HoverSelect);
    setModified();
}

// Reports no status flags, whichever command is asked about; a null pointer is accepted.
void SdsTree::queryStatus(int32_t, int32_t* flags) {
    if (flags) *flags = 0;
}

void SdsTree::execCommand(int32_t, int32_t, com::Variant*, com::Variant*) {}



// Call this only once the items are gone, since they point into the records. Ids restart at 1 and
// are therefore unique within one build, not across rebuilds.
void SdsTree::clearRecords() {
    records_.clear();
    nextItemId_ = 1;
}

// Empties the tree and reads three levels: the top item, its entries, and the entries of each
// folder among them. With 4 folders of 3 subfolders each and no leaves shown, that is 5
// enumerations and 1 + 4 + 12 = 17 records; the 12 subfolders stay unread until they are expanded.
void SdsTree::rebuild() {
    QTreeWidget* t = tree();
    if (!t) return;  // built when the widget is made
    ui::WaitCursor wait;
    // Keeps expanded() from acting on the expansions below: they would fill items a second time
    // and, with SingleExpand on, close each child as the next one opens.
    FlagScope rebuilding(rebuilding_);
    if (QTreeWidgetItem* top = t->topLevelItem(0)) top->setExpanded(false);
    t->clear();
    clearRecords();
    // Has to come before the first fill, because insertEntry() takes its icons from this list.
    // Positions handed out during an earlier build are void from here on.
    images_.reset({treeStrip()}, {kTreeImageSize});
    if (Ptr<ISpotContainer> root = treeContainerOf(root_.get())) root->Refresh();
    fillChildren(nullptr);
    QTreeWidgetItem* top = t->topLevelItem(0);
    // No top item means that there is no root, that it is not a container, or that its path could
    // not be read; the tree then stays empty.
    if (!top) return;
    fillChildren(top);
    top->setExpanded(true);
    for (int i = 0; i < top->childCount(); ++i) {
        QTreeWidgetItem* child = top->child(i);
        fillChildren(child);
        // A leaf, or a folder the fill found empty, has nothing to open: shown open, the first click
        // on its button would only close it, and what it holds later would take a second.
        if (child->childCount() > 0) child->setExpanded(true);
    }
    // Done without the quiet flag, so a rebuild tells the host that the selection is now the top
    // item.
    t->setCurrentItem(top);
}

// Reads one level: with null the top item itself, otherwise the entries of the given item.
// Failures leave the item as it is, without children, so a later call tries again.
void SdsTree::fillChildren(QTreeWidgetItem* item) {
    QTreeWidget* t = tree();
    if (!t || !root_) return;
    ui::WaitCursor wait;
    if (!item) {
        if (t->topLevelItemCount() > 0) return;
        Ptr<ISpotContainer> root = treeContainerOf(root_.get());
        if (!root) return;
        OBJECTPATH* raw = nullptr;
        const com::HRESULT hr = root->GetObjectPath(&raw);
        if (com::FAILED(hr)) return;
        CObjectPathHolder own(raw, false);  // the record keeps a copy
        if (!own.get()) return;
        const int image = folderImage(root_.get());
        // The standard folder picture changes to the open folder when selected, 1 becoming 2. A
        // folder with a picture of its own, say at position 5, keeps 5 in both states.
        insertEntry(root_.get(), own.get(), image, image == kTreeFolderImage ? kOpenFolderImage : image, true, nullptr);
        return;
    }
    // A folder found empty has no children either, so it does not count as read and is enumerated
    // again at the next call.
    if (item->childCount() > 0) return;  // read once until the next rebuild
    CSpotItemData* record = recordOf(item);
    // Bit 1 of Attribute marks a folder. Leaves stop here, which is why callers may pass any item
    // without checking its kind.
    if (!record || !record->path().get() || !(record->path().get()->Attribute & 1)) return;
    // The item's own container: the top item's record holds it; any other record holds the
    // container the item is listed in.
    Ptr<ISpotContainer> own;
    if (!item->parent()) {
        own = treeContainerOf(record->object());
    } else if (Ptr<ISpotContainer> listing = treeContainerOf(record->object())) {
        Ptr<com::IUnknown> object;
        if (com::SUCCEEDED(listing->GetObject(record->path().get(), object.put()))) own = treeContainerOf(object.get());
    }
    if (!own) return;
    OBJECTPATH** entries = nullptr;
    int32_t count = 0;
    if (com::FAILED(own->EnumObjectPath(&entries, &count))) return;
    CObjectPathSet set;
    if (count > 0) {
        set.Fill(entries, count, true);
    } else if (entries) {
        // An array without entries is not handed to the set, so it is released here.
        dirclient::FreeObjectPathArray(entries, 0);
    }
    bool folderInserted = false;
    for (OBJECTPATH* entry = set.First(); entry; entry = set.Next()) {
        const bool folder = entry->Attribute & 1;
        if (!folder && !showLeaf_) continue;
        Ptr<com::IUnknown> object;
        // An entry whose object cannot be fetched is left out, and the rest of the folder is still
        // listed.
        if (com::FAILED(own->GetObject(entry, object.put())) || !object) continue;
        if (folder) {
            const int image = folderImage(object.get());
            insertEntry(own.get(), entry, image, image == kTreeFolderImage ? kOpenFolderImage : image, true, item);
            folderInserted = true;
        } else {
            const int image = spotImage(object.get());
            insertEntry(own.get(), entry, image, image, false, item);
        }
    }
    // Without subfolders the expand button depends on ShowLeaf: with leaves shown it stays, so the
    // item can be tried again later; otherwise it disappears, as the item has no children.
    if (!folderInserted) {
        item->setChildIndicatorPolicy(showLeaf_ ? QTreeWidgetItem::ShowIndicator
                                                : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
}

// Creates the item together with its record. The item belongs to its parent or to the tree, the
// record to records_. The container is the one the entry is listed in, except for the top item,
// which gets its own container; fillChildren() and selectedItem() rely on this. The tree must
// exist.
QTreeWidgetItem* SdsTree::insertEntry(com::IUnknown* container, const OBJECTPATH* path, int image, int selectedImage,
                                      bool children, QTreeWidgetItem* parent) {
    auto record = std::make_unique<CSpotItemData>(container, path, nextItemId_++);
    const QString text = path->Name ? QString::fromStdString(std::string(com::bstrView(path->Name))) : QString();
    auto* item = new QTreeWidgetItem(QStringList{text});
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (labelEdit_) flags |= Qt::ItemIsEditable;
    if (checkBoxes_) flags |= Qt::ItemIsUserCheckable;
    item->setFlags(flags);
    if (checkBoxes_) item->setCheckState(0, Qt::Unchecked);
    if (!noToolTips_) item->setToolTip(0, text);
    // A folder shows its button before anything in it has been read; without that an unread folder
    // would offer nothing to expand.
    item->setChildIndicatorPolicy(children ? QTreeWidgetItem::ShowIndicator
                                           : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    if (images_.valid(image)) {
        QIcon icon(QPixmap::fromImage(images_.image(image)));
        if (images_.valid(selectedImage)) icon.addPixmap(QPixmap::fromImage(images_.image(selectedImage)), QIcon::Selected);
        item->setIcon(0, icon);
    }
    item->setData(0, kImageRole, image);
    item->setData(0, kSelectedImageRole, selectedImage);
    // The record's address stays valid when records_ grows, because the vector moves the owning
    // pointers and not the records.
    item->setData(0, kRecordRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(record.get())));
    records_.push_back(std::move(record));
    if (parent) {
        parent->addChild(item);
    } else {
        tree()->addTopLevelItem(item);
    }
    return item;
}

// A folder without a picture of its own gets the standard position, which is also passed to the
// lookup as its default.
int SdsTree::folderImage(com::IUnknown* object) {
    Ptr<com::IUnknown> picture = folderPicture(object);
    return picture ? iconPosition(images_, picture.get(), kTreeFolderImage) : kTreeFolderImage;
}

int SdsTree::spotImage(com::IUnknown* object) {
    Ptr<com::IUnknown> picture = spotPicture(object);
    return picture ? iconPosition(images_, picture.get(), kTreeSpotImage) : kTreeSpotImage;
}

// Fetches the object from the directory at each call through the container in the current item's
// record. Gives null without a widget, without a current item or when the fetch fails.
Ptr<com::IUnknown> SdsTree::selectedItem() const {
    QTreeWidget* t = tree();
    CSpotItemData* record = t ? recordOf(t->currentItem()) : nullptr;
    if (!record) return nullptr;
    Ptr<ISpotContainer> listing = treeContainerOf(record->object());
    if (!listing) return nullptr;
    Ptr<com::IUnknown> object;
    if (com::FAILED(listing->GetObject(record->path().get(), object.put()))) return nullptr;
    return object;
}

// Compares paths, not object pointers, so another object for the same folder still matches. Only
// items already in the tree are searched; nothing is read to find one.
QTreeWidgetItem* SdsTree::findItemByPath(com::IUnknown* folder) const {
    QTreeWidget* t = tree();
    Ptr<ISpotContainer> c = treeContainerOf(folder);
    if (!t || !c) return nullptr;
    OBJECTPATH* raw = nullptr;
    if (com::FAILED(c->GetObjectPath(&raw))) return nullptr;
    CObjectPathHolder path(raw, false);
    if (!path.get()) return nullptr;
    for (QTreeWidgetItemIterator it(t); *it; ++it) {
        CSpotItemData* record = recordOf(*it);
        if (record && record->path().IsEqual(path)) return *it;
    }
    return nullptr;
}

// Used where the host itself asked for the selection, so that it gets no SelChanged in answer to
// its own call. The tree must exist.
void SdsTree::selectQuietly(QTreeWidgetItem* item) {
    FlagScope quiet(quietSelection_);
    tree()->setCurrentItem(item);
}

// Looks for the folder among the loaded items and, failing that, fills its parent and looks again.
// It goes up one level only. After a rebuild of A/B/C, with C listed but unread, C/D is found by
// filling C; for C/D/E the parent D is not in the tree, so the selection stays unchanged.
void SdsTree::syncSelectedFolder(const Ptr<com::IUnknown>& folder) {
    Ptr<ISpotContainer> c = treeContainerOf(folder.get());
    if (!c || !tree()) return;
    if (QTreeWidgetItem* item = findItemByPath(c.get())) {
        selectQuietly(item);
        return;
    }
    Ptr<ISpotContainer> parent;
    if (com::FAILED(c->GetParent(parent.put())) || !parent) return;
    QTreeWidgetItem* above = findItemByPath(parent.get());
    if (!above) return;
    {
        FlagScope rebuilding(rebuilding_);  // filled here, not again by the expansion signal
        fillChildren(above);
        above->setExpanded(true);
    }
    if (QTreeWidgetItem* item = findItemByPath(c.get())) selectQuietly(item);
}

// Runs whenever an item opens, by the user or by Enter. It fills the item first, because whether
// it may stay open depends on what was found.
void SdsTree::expanded(QTreeWidgetItem* item) {
    if (rebuilding_) return;  // what the control expands itself it has filled already
    fillChildren(item);
    // Nothing in it: it stays closed, so the next click on its button reads it again and opens it.
    if (item->childCount() == 0) {
        FlagScope rebuilding(rebuilding_);
        item->setExpanded(false);
        return;
    }
    // SingleExpand closes the open items on the same level and leaves the parents alone. The
    // closed ones keep their children, so opening them again reads nothing.
    if (!singleExpand_) return;
    QTreeWidgetItem* parent = item->parent();
    QTreeWidget* t = tree();
    const int siblings = parent ? parent->childCount() : t->topLevelItemCount();
    for (int i = 0; i < siblings; ++i) {
        QTreeWidgetItem* other = parent ? parent->child(i) : t->topLevelItem(i);
        if (other != item && other->isExpanded()) other->setExpanded(false);
    }
}

void SdsTree::selectionChanged() {
    if (quietSelection_) return;
    ui::guarded(control::kHostEventHandler, [&] { fire(sds_tree_events::SelChanged); });
}

// An item already open is not read again. One that turns out empty is closed by expanded(), and
// DblClick is raised all the same.
void SdsTree::enterPressed() {
    QTreeWidget* t = tree();
    QTreeWidgetItem* item = t ? t->currentItem() : nullptr;
    if (!item) return;
    item->setExpanded(true);  // fills it through the expansion, as a user's expansion does
    ui::guarded(control::kHostEventHandler, [&] { fireDblClick(); });
}

// The value is stored first because applyStyles() reads the members; by the time the change is
// announced, an existing widget already follows it.
void SdsTree::settingWritten(bool& setting, bool on, com::DISPID id) {
    setting = on;
    applyStyles();
    firePropertyChangedEvent(id);
    setModified();
}

// Brings the whole widget in line with the settings, whichever of them changed, so it can be
// called repeatedly. Without a widget it does nothing, and createWidget() makes up for that.
void SdsTree::applyStyles() {
    QTreeWidget* t = tree();
    if (!t) return;
    t->setRootIsDecorated(linesAtRoot_);
    t->setAllColumnsShowFocus(fullRowSelect_);
    t->setEditTriggers(labelEdit_ ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                                  : QAbstractItemView::NoEditTriggers);
    t->setMouseTracking(hotTracking_);
    t->viewport()->setAttribute(Qt::WA_Hover, hotTracking_);
    t->setStyleSheet(hasButtons_ ? QString() : QStringLiteral("QTreeView::branch { image: none; border-image: none; }"));
    t->setFrameShape(borderStyle() ? QFrame::Box : QFrame::NoFrame);
    // The system tree selects whole rows only without branch lines.
    static_cast<SdsTreeWidget*>(t)->look_->setLook({.fullRowSelect = fullRowSelect_ && !hasLines_,
                                                   .showSelAlways = showSelAlways_,
                                                   .hotTracking = hotTracking_});
    // insertEntry() applies these settings to new items; this loop does the same for those already
    // in the tree.
    for (QTreeWidgetItemIterator it(t); *it; ++it) {
        QTreeWidgetItem* item = *it;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (labelEdit_) flags |= Qt::ItemIsEditable;
        if (checkBoxes_) flags |= Qt::ItemIsUserCheckable;
        item->setFlags(flags);
        // An existing check mark is kept, and only items without a state start unchecked.
        // Switching CheckBoxes off removes the state itself, since the box is drawn as long as
        // there is one, so switching it on again starts with every box empty.
        if (checkBoxes_ && !item->data(0, Qt::CheckStateRole).isValid()) item->setCheckState(0, Qt::Unchecked);
        if (!checkBoxes_) item->setData(0, Qt::CheckStateRole, QVariant());
        item->setToolTip(0, noToolTips_ ? QString() : item->text(0));
    }
}

// view_ must be set before applyStyles() and rebuild(), because both find the widget through
// tree() and would otherwise return without doing anything.
QWidget* SdsTree::createWidget(QWidget* parent) {
    auto* t = new SdsTreeWidget(*this, parent);
    t->setFont(uicontrols::fontOf(*this));
    view_ = t;
    applyStyles();
    rebuild();  // a root written before the widget existed is read now, once
    fontLink_.follow();
    return t;
}

void SdsTree::onWindowCreated() {
    ui::guarded(control::kHostEventHandler, [&] { fire(sds_tree_events::ReadyCreate); });
}

// BorderStyle is a stock property and does not pass through settingWritten(), so the frame is
// updated here before the base class gets the notification.
void SdsTree::firePropertyChangedEvent(com::DISPID id) {
    if (id == control::DISPID_BORDERSTYLE) applyStyles();
    ListControl::firePropertyChangedEvent(id);
}

// Serves loading and saving alike. The strings are the keys of the stored values, so renaming one
// loses what was saved under it; the last argument is the default and matches the member's initial
// value. RootContainer is not among them.
void SdsTree::exchangeProperties(control::PropertyExchange& px) {
    ControlCore::exchangeProperties(px);
    // Loading writes the members directly, past the setters. The old value is kept to tell whether
    // the content changed, since a rebuild reads the directory again and resets the selection.
    const bool leafBefore = showLeaf_;
    px.exchange("CheckBoxes", checkBoxes_, false);
    px.exchange("DragDrop", dragDrop_, false);
    px.exchange("LabelEdit", labelEdit_, false);
    px.exchange("FullRowSelect", fullRowSelect_, false);
    px.exchange("HasButtons", hasButtons_, true);
    px.exchange("HasLines", hasLines_, true);
    px.exchange("LinesAtRoot", linesAtRoot_, false);
    px.exchange("NoToolTips", noToolTips_, false);
    px.exchange("ShowSelAlways", showSelAlways_, false);
    px.exchange("SingleExpand", singleExpand_, false);
    px.exchange("HotTracking", hotTracking_, false);
    px.exchange("HoverSelect", hoverSelect_, false);
    px.exchange("ShowLeaf", showLeaf_, false);
    if (px.isLoading()) {
        applyStyles();
        // A loaded font is a new font object.
        followFont();
        if (showLeaf_ != leafBefore) rebuild();
    }
}

}  // namespace spotpick
