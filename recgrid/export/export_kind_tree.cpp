/*
 * Turns the ticks under the two roots into one ascending list of positions, kinds first and object
 * types after them, which the export engine splits again at the number of kinds.
 */
#include "recgrid/export/export_kind_tree.h"

#include "platform/com/safearray.h"
#include "reclib/mwdb_interface.h"

namespace recgrid {

com::Variant KindTreeSelection(const std::vector<bool>& spotTicks, bool spotRootTicked,
                               const std::vector<bool>& objectTicks, bool objectRootTicked) {
    std::vector<int32_t> positions;
    const int32_t spotCount = static_cast<int32_t>(spotTicks.size());
    for (int32_t i = 0; i < spotCount; ++i) {
        // A ticked root takes in all its rows, whatever their own ticks say.
        if (spotRootTicked || spotTicks[static_cast<size_t>(i)]) positions.push_back(i);
    }
    for (size_t t = 0; t < objectTicks.size(); ++t) {
        // The offset counts unticked kinds too: with 4 kinds, object type 2 is position 6, and
        // GetSelectedObjectMask takes the 4 off again to set bit 2.
        if (objectRootTicked || objectTicks[t]) positions.push_back(spotCount + static_cast<int32_t>(t));
    }
    if (positions.empty()) return {};
    return com::Variant(com::SafeArray::fromInt32s(positions));
}

CExportKindTree::CExportKindTree(QWidget* parent) : CKindCheckTree(parent) { setFrameShape(QFrame::StyledPanel); }

void CExportKindTree::Fill(reclib::CMWDBInterface& connection, bool withObjectTypes) {
    applying_ = true;
    ClearRoots();
    spotRoot_ = AddRoot("ｽﾎﾟｯﾄ", true);
    if (withObjectTypes) objectRoot_ = AddRoot("図形", false);
    AddKinds(connection);
    if (objectRoot_) AddObjectTypes();
    spotRoot_->setExpanded(true);
    setCurrentItem(spotRoot_);
    applying_ = false;
}

com::Variant CExportKindTree::GetSelection() const {
    return KindTreeSelection(TicksOf(spotRoot_), Checked(spotRoot_), TicksOf(objectRoot_), Checked(objectRoot_));
}

}  // namespace recgrid
