#pragma once
// CTKCardView: the view of a card document. It shows the card in view mode (the record's values)
// or in design mode (the form's items for editing), keeps the selection, and maps card coordinates
// (1/100 inch, y downwards) to its device pixels.
#include "cardkit/card_geometry.h"
#include "cardkit32_export.h"

#include "platform/docview/view.h"

#include <memory>
#include <vector>

namespace cardkit {

class CTKCardDoc;
class CTKItemObj;

inline constexpr int kDocUnitsPerInch = 100;

class CARDKIT32_EXPORT CTKCardView : public docview::ScrollView {
public:
    explicit CTKCardView(QWidget* parent = nullptr);
    ~CTKCardView() override;

    CTKCardDoc* GetDocument() const;

    // Design mode edits the form; view mode shows the record.
    bool IsDesign() const { return design_; }
    void SetDesign(bool design) { design_ = design; }

    // ---- selection (newest first when added at the head)
    const std::vector<CTKItemObj*>& GetSelection() const { return selection_; }
    bool IsSelected(const CTKItemObj* item) const;
    // Adds the item at the head of the selection; without `add` the selection holds it alone.
    void Select(CTKItemObj* item, bool add = false);
    void Deselect(CTKItemObj* item);
    void ClearSelection();

    // ---- mapping between card units and this view's device pixels
    // The device resolution the view draws at: the widget's logical resolution unless pinned.
    int dpiX() const;
    int dpiY() const;
    void SetResolution(int dpi) { pinnedDpi_ = dpi; }
    CPoint DocToClient(CPoint point) const;
    CPoint ClientToDoc(CPoint point) const;
    CRect DocToClient(const CRect& rect) const;
    CRect ClientToDoc(const CRect& rect) const;

    // Redraws the item's area.
    virtual void InvalObj(CTKItemObj* item);
    // The page settings changed: the page size is worked out again.
    virtual void OnUpdatePageset() {}

private:
    bool design_ = false;
    int pinnedDpi_ = 0;
    std::vector<CTKItemObj*> selection_;
};

}  // namespace cardkit
