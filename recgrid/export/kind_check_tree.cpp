/*
 * Builds a tree of checkable items under one or two roots and keeps each root's tick in step with
 * its children. The fill helpers need their root in place first: AddKinds() hangs its items under
 * spotRoot_, AddObjectTypes() under objectRoot_. After that a toggle reaches applyCheckRule()
 * through itemChanged, and TicksOf() reads the result back by child position. The flag applying_
 * keeps the rule's own changes from starting the rule again.
 */
#include "recgrid/export/kind_check_tree.h"

#include "recgrid/engine/recgrid_ids.h"

#include "platform/com/gui/icon.h"
#include "reclib/mwdb_interface.h"

#include <QApplication>
#include <QPixmap>
#include <QStyle>

namespace recgrid {
namespace {

void setChecked(QTreeWidgetItem* item, bool on) { item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked); }

QIcon folderIcon() { return QApplication::style()->standardIcon(QStyle::SP_DirIcon); }

}  // namespace

// A failed lookup and a handle without a picture both give a null icon, so the item then shows its
// text alone.
QIcon KindIconOf(reclib::CMwDatabaseConnection& database, int32_t iconId) {
    com::IconHandle icon;
    QSize size;
    if (database.GetIconTable().GetIconHandle(iconId, icon, size) != reclib::kOk || !icon) return {};
    return QIcon(QPixmap::fromImage(icon.image()));
}

CKindCheckTree::CKindCheckTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setFocusPolicy(Qt::StrongFocus);
    setIconSize(QSize(16, 16));
    // Qt has toggled the box already (a click on it or the space key), as the rule expects.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        // setCheckState() inside the rule emits itemChanged as well; without this test the rule
        // would call itself for each box it sets.
        if (!applying_) applyCheckRule(item);
    });
}

// The item has no parent yet, so the caller must add it to the tree, which then owns it. Qt's own
// tristate handling is switched off because applyCheckRule() does that work and knows no partly
// ticked state.
QTreeWidgetItem* CKindCheckTree::CheckItem(const QString& text, const QIcon& icon) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setIcon(0, icon);
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
    item->setCheckState(0, Qt::Unchecked);
    return item;
}

bool CKindCheckTree::Checked(const QTreeWidgetItem* item) { return item && item->checkState(0) == Qt::Checked; }

std::vector<bool> CKindCheckTree::TicksOf(const QTreeWidgetItem* root) {
    std::vector<bool> ticks;
    if (!root) return ticks;
    for (int i = 0; i < root->childCount(); ++i) ticks.push_back(Checked(root->child(i)));
    return ticks;
}

// clear() deletes the items, so root pointers kept beyond it would dangle.
void CKindCheckTree::ClearRoots() {
    clear();
    spotRoot_ = nullptr;
    objectRoot_ = nullptr;
}

QTreeWidgetItem* CKindCheckTree::AddRoot(const char* name, bool folder) {
    QTreeWidgetItem* root = CheckItem(QString::fromUtf8(name),
                                      folder ? folderIcon() : QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    addTopLevelItem(root);
    return root;
}

// Child i is the kind at position i of the kind table. TicksOf() relies on that order, so nothing
// may be sorted or skipped here.
uint32_t CKindCheckTree::AddKinds(reclib::CMwDatabaseConnection& database) {
    reclib::CAttribTable& kinds = database.GetAttribTable();
    uint32_t count = 0;
    kinds.GetAttribNum(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        int32_t iconId = 0;
        kinds.GetAttribName(i, name);
        kinds.GetAttribIcon(i, iconId);
        spotRoot_->addChild(CheckItem(QString::fromStdString(name), KindIconOf(database, iconId)));
    }
    return count;
}

void CKindCheckTree::AddObjectTypes() {
    const QIcon folder = folderIcon();
    for (const char* type : kObjectTypeNames) objectRoot_->addChild(CheckItem(QString::fromUtf8(type), folder));
    objectRoot_->setExpanded(true);
}

// Handles one toggled item: a root passes its state down, a child has the roots worked out anew.
void CKindCheckTree::applyCheckRule(QTreeWidgetItem* item) {
    applying_ = true;
    if (item == spotRoot_ || (item && item == objectRoot_)) {
        const bool on = Checked(item);
        for (int i = 0; i < item->childCount(); ++i) setChecked(item->child(i), on);
        item->setExpanded(true);
        setCurrentItem(item);
    } else if (item) {
        for (QTreeWidgetItem* root : {spotRoot_, objectRoot_}) {
            if (!root) continue;
            // Starting from the child count leaves a root without children unticked. With three
            // kinds, ticks of on, on, off leave the root off, and ticking the third turns it on.
            bool all = root->childCount() > 0;
            for (int i = 0; i < root->childCount(); ++i) all = all && Checked(root->child(i));
            setChecked(root, all);
        }
        setCurrentItem(item);
    }
    applying_ = false;
}

}  // namespace recgrid
