#pragma once
// CKindCheckTree: the tree with check boxes under the export wizard's kind tree and the import
// wizard's source tree: a spot root, an optional object-type root, and the check rule both keep.
//
// The check rule: ticking a root gives its children its state; ticking a child ticks its root
// exactly when all the root's children are ticked. It runs when the user toggles a check box (a
// click on it or the space key), never while the tree fills itself (`applying_` is then set).
#include <QTreeWidget>

#include <cstdint>
#include <vector>

namespace reclib {
class CMwDatabaseConnection;
}

namespace recgrid {

// The icon of a kind of the database (the icon table's picture of its icon id); empty when the
// table has none.
QIcon KindIconOf(reclib::CMwDatabaseConnection& database, int32_t iconId);

class CKindCheckTree : public QTreeWidget {
public:
    QTreeWidgetItem* spotRoot() const { return spotRoot_; }
    QTreeWidgetItem* objectRoot() const { return objectRoot_; }

protected:
    explicit CKindCheckTree(QWidget* parent);

    static QTreeWidgetItem* CheckItem(const QString& text, const QIcon& icon);
    static bool Checked(const QTreeWidgetItem* item);
    // The ticks of the root's children in order (none for a null root).
    static std::vector<bool> TicksOf(const QTreeWidgetItem* root);

    // Empties the tree and forgets both roots.
    void ClearRoots();
    // A new top-level root under the given name, with the folder icon or the file icon.
    QTreeWidgetItem* AddRoot(const char* name, bool folderIcon);
    // The database's kinds under the spot root, each with its icon; answers how many.
    uint32_t AddKinds(reclib::CMwDatabaseConnection& database);
    // The ten object types under the object root, expanded.
    void AddObjectTypes();

    QTreeWidgetItem* spotRoot_ = nullptr;
    QTreeWidgetItem* objectRoot_ = nullptr;
    bool applying_ = false;

private:
    void applyCheckRule(QTreeWidgetItem* item);
};

}  // namespace recgrid
