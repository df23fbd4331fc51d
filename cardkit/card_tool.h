#pragma once
// The card view's tools: mouse input in the card view goes to the current tool. In design mode the
// select tool picks, moves, copies and resizes items and the insert tools draw the rectangle of a
// new item; in view mode the data tool makes the clicked item the active item. The tools live as
// long as the library; `c_toolCmd` names the current one.
#include "cardkit/card_geometry.h"
#include "cardkit32_export.h"

#include <qnamespace.h>

#include <vector>

class QCursor;
class QPainter;

namespace cardkit {

class CTKCardView;
class CTKItemObj;

enum ToolCmd : int {
    kToolSelect = 0,
    kToolData = 1,
    kToolLabel = 2,
    kToolEdit = 3,
    kToolOle = 4,
    kToolMap = 5,
    kToolHyperlink = 6,
    kToolKeyword = 7,
    kToolLine = 8,
    kToolRect = 9,
    kToolDateTime = 10,
};

// The item kind an insert tool makes; -1 for the select and data tools.
CARDKIT32_EXPORT int InsertToolKind(int toolCmd);

// The library's tracking cursors (137 move one, 138 copy one, 139 copy several, 140 move
// several), drawn from small generated bitmaps; the arrow for any other id.
CARDKIT32_EXPORT QCursor TrackingCursor(int id);

// A rectangle followed by the pointer: an item's new place or size, or a rubber band (no item).
// Points are card coordinates snapped to the view's grid.
struct CARDKIT32_EXPORT CTKTracker {
    CTKItemObj* item = nullptr;
    CRect rect;
    CPoint last;

    // Moves the rectangle by the pointer's way since the last call, snapped.
    void Move(CTKCardView* view, CPoint client);
    // Puts the handle's corner or edge at the pointer: 1 top-left, 2 top, 3 top-right, 4 right,
    // 5 bottom-right, 6 bottom, 7 bottom-left, 8 left; any other the top-left corner.
    void Resize(CTKCardView* view, CPoint client, int handle);
    bool Moved() const;
    void ApplyMove(CTKCardView* view);
    void ApplyCopy(CTKCardView* view);
    // Redraws the outline's area.
    void Invalidate(CTKCardView* view) const;
    void Draw(QPainter& painter) const;
};

class CARDKIT32_EXPORT CTKTool {
public:
    explicit CTKTool(int toolCmd);
    virtual ~CTKTool();
    CTKTool(const CTKTool&) = delete;
    CTKTool& operator=(const CTKTool&) = delete;

    // Every tool alive, in construction order, and the current command.
    static std::vector<CTKTool*>& c_tools();
    static int c_toolCmd;
    // The first tool with the command, or null.
    static CTKTool* FindTool(int toolCmd);
    int GetToolCmd() const { return toolCmd_; }

    // Points are client pixels; the modifiers those of the mouse event.
    virtual void OnLButtonDown(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point);
    virtual void OnLButtonDblClk(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point) {}
    virtual void OnLButtonUp(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point);
    virtual void OnMouseMove(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point) {}
    virtual void OnEditProperties(CTKCardView* view) {}
    virtual void OnCancel(CTKCardView* view);
    // Sets the view's cursor for the pointer and answers true, or false to leave it to the view.
    virtual bool OnSetCursor(CTKCardView* view, bool inClient, CPoint point) { return false; }
    // Draws the tracking outlines over the card (the painter maps card units).
    virtual void OnDraw(CTKCardView* view, QPainter& painter) {}
    virtual void OnOpen(CTKCardView* view) {}
    virtual void OnEdit(CTKCardView* view) {}

private:
    int toolCmd_;
};

class CARDKIT32_EXPORT CTKSelectTool : public CTKTool {
public:
    enum Mode { none = 0, netSelect = 1, move = 2, resize = 3, copy = 4 };
    CTKSelectTool() : CTKTool(kToolSelect) {}

    void OnLButtonDown(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point) override;
    void OnLButtonDblClk(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point) override;
    void OnLButtonUp(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point) override;
    void OnMouseMove(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point) override;
    void OnEditProperties(CTKCardView* view) override;
    void OnCancel(CTKCardView* view) override;
    bool OnSetCursor(CTKCardView* view, bool inClient, CPoint point) override;
    void OnDraw(CTKCardView* view, QPainter& painter) override;

    Mode GetMode() const { return mode_; }
    const std::vector<CTKTracker>& GetTrackers() const { return trackers_; }
    bool HasNetTracker() const { return hasNet_; }
    const CTKTracker& GetNetTracker() const { return net_; }

private:
    void DropTrackers(CTKCardView* view);

    Mode mode_ = none;
    int handle_ = 0;
    std::vector<CTKTracker> trackers_;
    bool hasNet_ = false;
    CTKTracker net_;
};

class CARDKIT32_EXPORT CTKInsertTool : public CTKTool {
public:
    explicit CTKInsertTool(int toolCmd) : CTKTool(toolCmd) {}

    void OnLButtonDown(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point) override;
    void OnLButtonUp(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point) override;
    void OnMouseMove(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point) override;
    void OnCancel(CTKCardView* view) override;
    bool OnSetCursor(CTKCardView* view, bool inClient, CPoint point) override;
    void OnDraw(CTKCardView* view, QPainter& painter) override;
    bool HasBand() const { return hasBand_; }

private:
    bool hasBand_ = false;
    CTKTracker band_;
};

class CARDKIT32_EXPORT CTKDataTool : public CTKTool {
public:
    CTKDataTool() : CTKTool(kToolData) {}

    void OnLButtonDown(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point) override;
    void OnLButtonDblClk(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point) override { OnOpen(view); }
    bool OnSetCursor(CTKCardView* view, bool inClient, CPoint point) override;
    void OnOpen(CTKCardView* view) override;
    void OnEdit(CTKCardView* view) override;
};

}  // namespace cardkit
