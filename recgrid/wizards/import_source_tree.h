#pragma once
// CImportSourceTree: the tree with check boxes the import wizard's third page shows the chosen
// source in. A text source lists its spot lines under "ｽﾎﾟｯﾄ"; an older spot database its kinds;
// a spot database its kinds under "スポット" and the ten object types under "図形".
//
// A text source numbers every non-empty spot line, as the import engine does, so a ticked child
// names the very line the engine imports. A line without a separator keeps its number but has no
// child and so can never be chosen. The check rule and the selection are those of the export kind
// tree (export_kind_tree.h).
#include "recgrid/export/kind_check_tree.h"

#include "platform/com/variant.h"

#include <string>
#include <vector>

namespace recgrid {

class SpfReader;

class CImportSourceTree : public CKindCheckTree {
public:
    explicit CImportSourceTree(QWidget* parent = nullptr);

    // Rebuilds the tree from the source: sourceKind 16 (text, textFormat 17 to 20), 32 (older spot
    // database, read through reader) or 48 (spot database, opened read-only). False when the
    // source could not be read: the tree is then left empty.
    bool Fill(int sourceKind, int textFormat, const std::string& path, bool titleRow, SpfReader* reader);
    com::Variant GetSelection() const;

    // The position each child of the spot root stands for, in child order.
    const std::vector<int32_t>& childPositions() const { return positions_; }

private:
    bool fillText(int textFormat, const std::string& path, bool titleRow);
    bool fillOlderDatabase(const std::string& path, SpfReader* reader);
    bool fillSpotDatabase(const std::string& path);

    std::vector<int32_t> positions_;
    int32_t positionCount_ = 0;  // every position of the source, with or without a child
};

// The labels of a text source's spot lines in import numbering: one per non-empty spot line, empty
// for a line that gives no child. False when the file cannot be read.
bool TextSourceLabels(int textFormat, const std::string& path, bool titleRow, std::vector<std::string>& labels,
                      std::vector<bool>& hasChild);

}  // namespace recgrid
