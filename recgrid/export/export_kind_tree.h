#pragma once
// CExportKindTree: the tree with check boxes the export wizard's kind page shows: the root
// "ｽﾎﾟｯﾄ" with the open database's kinds (with their icons) and, for a database target, the root
// "図形" with the ten object types.
// The check rule is the one of every kind tree (kind_check_tree.h).
#include "recgrid/export/kind_check_tree.h"

#include "platform/com/variant.h"

#include <string>
#include <vector>

namespace reclib {
class CMWDBInterface;
}

namespace recgrid {

// The selection both kind trees hand their wizard: VT_EMPTY when nothing is ticked, else the
// ascending VT_I4 positions of the ticked spot children (0 to spotCount - 1), then spotCount + t
// for each ticked object type t. A ticked root stands for all its children.
com::Variant KindTreeSelection(const std::vector<bool>& spotTicks, bool spotRootTicked,
                               const std::vector<bool>& objectTicks, bool objectRootTicked);

class CExportKindTree : public CKindCheckTree {
public:
    explicit CExportKindTree(QWidget* parent = nullptr);

    // Rebuilds the tree from the open database of the connection.
    void Fill(reclib::CMWDBInterface& connection, bool withObjectTypes);
    com::Variant GetSelection() const;
};

}  // namespace recgrid
