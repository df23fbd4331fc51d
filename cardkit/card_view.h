#pragma once
// CTKCardView: the view of a card document. It shows the card in view mode (the record's values)
// or in design mode (the form's items for editing), keeps the selection, and maps card coordinates
// (1/100 inch, y downwards) to its device pixels.
#include "cardkit/card_geometry.h"
#include "cardkit/item_property.h"
#include "cardkit32_export.h"

#include "platform/docview/view.h"

#include <QBasicTimer>
#include <QObject>

class QContextMenuEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QMimeData;
class QMouseEvent;
class QPainter;
class QPaintEvent;
class QTimerEvent;

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cardkit {

class CTKCardDoc;
class CTKItemObj;

inline constexpr int kDocUnitsPerInch = 100;
// The page without a printer, in 1/100 inch.
inline constexpr int32_t kDefaultPageWidth = 799;
inline constexpr int32_t kDefaultPageHeight = 1126;
inline constexpr COLORREF kDefaultGridColor = 0x800000;
inline constexpr const char* kDefaultItemFace = "ＭＳ Ｐゴシック";
inline constexpr int32_t kDefaultItemPoints = 12;
// The paint colour's flag of a transparent item (no fill).
inline constexpr COLORREF kTransparentBit = 0x1000000;
inline constexpr const char* kMsgOleCreateFailed = "ＯＬＥオブジェクトの作成に失敗しました。";
inline constexpr const char* kLoadPictureTitle = "画像ファイルを開く";
inline constexpr const char* kLoadPictureFilter = "ビットマップファイル (*.bmp)|*.bmp|全てのファイル (*.*)|*.*||";
inline constexpr const char* kMsgReloadCard = "編集したデータを破棄して再度レコードを読み直します。\nよろしいですか?";

// Update hints beyond those of the document (update_hints.h).
enum ViewUpdateHint : long {
    kHintItems = 2,          // redraw the hint's items, or the selection
    kHintDeselectItems = 3,  // redraw the hint's items and take them out of the selection
    kHintResetSelection = 4, // empty the selection and redraw everything
};

// Names the items of a kHintItems or kHintDeselectItems update.
struct CARDKIT32_EXPORT ItemListHint : QObject {
    explicit ItemListHint(std::vector<CTKItemObj*> list) : items(std::move(list)) {}
    ~ItemListHint() override;
    std::vector<CTKItemObj*> items;
};

struct CSize {
    int32_t cx = 0;
    int32_t cy = 0;
    friend bool operator==(const CSize&, const CSize&) = default;
};

class CARDKIT32_EXPORT CTKCardView : public docview::ScrollView {
public:
    explicit CTKCardView(QWidget* parent = nullptr);
    ~CTKCardView() override;

    CTKCardDoc* GetDocument() const;

    // Design mode edits the form; view mode shows the record.
    bool IsDesign() const { return design_; }
    // Drops are taken in design mode only.
    void SetDesign(bool design) {
        design_ = design;
        setAcceptDrops(design);
    }

    // ---- selection (the tail is the last selected item)
    const std::vector<CTKItemObj*>& GetSelection() const { return selection_; }
    bool IsSelected(const CTKItemObj* item) const;
    // Puts the item at the tail of the selection (the head with `head`); without `add` the
    // selection holds it alone. The item's style becomes the view's current property.
    void Select(CTKItemObj* item, bool add = false, bool head = false);
    int GetSelectionCount() const { return static_cast<int>(selection_.size()); }
    // Redraws the selection and takes the item out of it.
    void DeSelect(CTKItemObj* item);
    // Only takes the item out of the selection.
    void RemoveSelection(CTKItemObj* item);
    void RemoveSelectionAll();
    void ClearSelection();
    // Appends every item meeting the rectangle, after emptying the selection unless `add`.
    void SelectWithinRect(const CRect& rect, bool add);
    bool IsSelectedObject(const CTKItemObj* item) const { return IsSelected(item); }
    bool IsSelectedLastObject(const CTKItemObj* item) const;
    // The object item the user works with: the only selected item in design mode, the active
    // item in view mode; null for other kinds.
    CTKItemObj* GetCurrentClientItem() const;

    // ---- tools (library-wide: the current tool serves every card view)
    static void SetToolCmd(int cmd);
    static int GetToolCmd();
    // Snapping to the grid, its step clamped to 1 .. 20: halfway values go up, negative ones
    // toward zero. A rectangle keeps its size.
    CPoint FitToGridPoint(CPoint point) const;
    CRect FitToGridRect(const CRect& rect) const;
    // Whether the tools are tracking the mouse for this view.
    void SetCapture() { capture_ = true; }
    void ReleaseCapture() { capture_ = false; }
    bool HasCapture() const { return capture_; }
    // Scrolls a line toward the pointer while it is held outside the view; false when nothing
    // scrolled. The autoscroll timer repeats it every 30 ms.
    bool OnDragScroll();
    bool IsAutoScrolling() const { return autoScroll_.isActive(); }
    int AutoScrollTimerId() const { return autoScroll_.timerId(); }
    // Escape: the current tool's tracking ends.
    void OnCancelEdit();

    // ---- edit commands (view mode: the active item's; design mode: the selection's)
    void DoEditUndo();
    void DoEditCut();
    void DoEditCopy();
    void DoEditPaste();
    void DoEditClear();
    void OnEditSelectAll();
    // The items of "TKCard Format" data at their stored positions (owned by `items`).
    std::vector<CTKItemObj*> PasteNative(const QMimeData& data, std::vector<std::shared_ptr<CTKItemObj>>& items);
    // An object from the data (an object's field value, or an image) as a new OLE item added with
    // undo and selected, its top-left at the client point and its size the object's own; null when
    // no object could be made.
    CTKItemObj* PasteEmbedded(const QMimeData& data, CPoint clientPoint);
    CRect GetInitialPosition() const;
    // Design mode: a picture file chosen in the file dialog as a new OLE item.
    void OnInsertObject();
    // The background picture from a bitmap file chosen in the file dialog, or none.
    void OnFormLoadPicture();
    void OnFormClearPicture();
    void OnEditProperties();
    void OnUpdateEditProperties(docview::CommandUi& ui);
    // The host's save command: the card saved without a question.
    void DoSpotUpdate();
    void DoUpdateSpotUpdate(docview::CommandUi& ui);

    // ---- style, order, alignment and size of the selection (design mode; one undo block each)
    int GetObjectFontSize() const;
    void SetObjectFontSize(int points);
    std::string GetObjectFontName() const;
    void SetObjectFontName(const std::string& name);
    // Kind 0 the paint colour (kTransparentBit set without fill), 1 the text, 2 the border colour.
    COLORREF GetObjectColor(unsigned kind) const;
    void SetObjectColor(unsigned kind, COLORREF color);
    enum OrderMove { kOrderFront, kOrderBack, kOrderForward, kOrderBackward };
    void DoObjectOrder(int where);
    void OnObjectTabOrder();
    // 0 left, 1 right, 2 top, 3 bottom edges to the last selected item's.
    void DoObjectArrange(int side);
    // 0 both, 1 the width, 2 the height of the reference.
    void DoObjectSize(CTKItemObj* reference, int dimension);
    enum class SizeReference { tallest, shortest, widest, narrowest };
    // The first in selection order wins a tie.
    CTKItemObj* FindSizeSelection(SizeReference which) const;
    void OnFormPaperColor();

    // The design commands without an entry in the library's menu: the host binds them to its own
    // command ids.
    enum class HostCommand {
        toolSelect, insertLabel, insertEdit, insertOle, insertMap, insertHyperlink, insertKeyword, insertLine,
        insertRect, insertDateTime, textAlignLeft, textAlignCenter, textAlignRight, multiline, wordWrap, shadow,
        pictureStretch, pictureCenter, pictureTopLeft, fontBold, fontItalic, fontUnderline, filePageset,
    };
    void BindHostCommand(unsigned id, HostCommand which);
    void RunHostCommand(HostCommand which);
    void UpdateHostCommand(HostCommand which, docview::CommandUi& ui);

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
    virtual void OnUpdatePageset() { ComputePageSize(); }

    // ---- pages
    CSize GetPageSize() const { return pageSize_; }
    void SetPageSize(CSize size) { pageSize_ = size; }
    CPoint GetPrintOffset() const { return printOffset_; }
    int GetPageCount() const { return pageCount_; }
    CSize GetGridSize() const { return gridSize_; }
    // The printable page from the default printer, the form's paper and its margins; 799 x 1126
    // without a printer. A page is at least one unit each way, whatever the margins.
    void ComputePageSize();
    // Pages the card spans: the lowest item bottom over the page height, plus one.
    int CalcPageCount() const;
    void SetPageScrollSize(CSize page, int pages);

    // ---- texts
    // The header or footer text with its placeholders replaced, each at its first occurrence.
    virtual std::string FormatString(const std::string& text, int page);
    static void ReplaceString(std::string& text, const std::string& token, const std::string& value);
    // View mode: the card name, with " * " while the card is dirty, as the document's title.
    virtual void UpdateTitle();
    // Hooks of a derived view: its own context menu, and a hyperlink the user chose.
    virtual void OnSubclassContextMenu(QWidget* window, CPoint point) {}
    virtual void OnHyperLink(const std::string& url, const std::string& text) {}

    // ---- commands and menus
    // The targets a command of this view visits: the frame's route when the view is its active
    // view, else the view and its document.
    docview::RouteChain CommandRoute();
    bool RunCommand(unsigned id);
    // The first popup of the menu resource at a screen point, its entries enabled by their update
    // handlers; the chosen command runs along the view's route. False when nothing ran.
    bool ShowMenu(int menuId, CPoint screenPoint);
    // The item under the point becomes the selection (design mode) or the active item (view mode)
    // and shows its menu; without an item the derived view's menu is shown.
    void OnContextMenu(CPoint screenPoint);
    // Edit data: the active item's own edit, in view mode on an unlocked card.
    void OnItemEdit();
    void OnUpdateItemEdit(docview::CommandUi& ui);
    // The print preview of the default printer, one page at a time; false when no page was made.
    bool OnFilePrintPreview();

    // ---- drawing (the painter maps card units: 1/100 inch, y downwards)
    inline static const char* const kMsgNoItems = "コントロールが、１つも配置されていません。";
    // The card's part within the clip: background, grid (design mode), the empty-card message
    // (view mode), the items that meet the clip and the selected items' handles.
    void DrawCard(QPainter& painter, const CRect& clip, bool printing);
    void DrawBackground(QPainter& painter, const CRect& clip, bool printing);
    void DrawGrid(QPainter& painter, const CRect& clip);
    void DrawGridUnit(QPainter& painter, const CRect& clip);
    void SetGridSize(CSize size) { gridSize_ = size; }
    bool IsShowGrid() const { return showGrid_; }
    void SetShowGrid(bool on) { showGrid_ = on; }
    COLORREF GetGridColor() const { return gridColor_; }

    // ---- printing: the last page from the page count; each page with its header and footer
    bool OnPreparePrinting(docview::PrintInfo& info) override;
    void OnPrint(QPainter& painter, docview::PrintInfo& info) override;

    // ---- framework steps
    void OnInitialUpdate() override;
    void OnUpdate(docview::View* sender, long hint, QObject* object) override;
    void OnActivateView(bool activate, docview::View* activated, docview::View* deactivated) override;
    // View mode: the item the user works in (edit commands go to it); null once it has left the
    // document.
    CTKItemObj* GetActiveItemObj() const;
    void SetActiveItemObj(CTKItemObj* item) { activeItem_ = item; }
    // Whether the card is being drawn for the printer (items draw their text instead of a control).
    bool IsPrinting() const { return printing_; }
    bool IsActive() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    CTKItemProperty& GetCurrentProperty() { return currentProperty_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // View mode: Tab and Shift+Tab move between the item controls in the order they were made, round
    // the card; a Tab on the view itself goes nowhere.
    bool focusNextPrevChild(bool next) override;

private:
    void RegisterCommands();
    void RegisterDesignCommands();
    // Sets each selected item's style in one undo block, an item-property record for each.
    void ApplyStyle(const std::function<void(CTKItemObj&)>& set);
    static constexpr int kAutoScrollMs = 30;

    bool design_ = false;
    bool showGrid_ = true;
    COLORREF gridColor_ = kDefaultGridColor;
    bool active_ = false;
    bool printing_ = false;
    CTKItemObj* activeItem_ = nullptr;
    CSize pageSize_{kDefaultPageWidth, kDefaultPageHeight};
    CPoint printOffset_;
    int pageCount_ = 1;
    CSize gridSize_{5, 5};
    CTKItemProperty currentProperty_;
    int pinnedDpi_ = 0;
    std::vector<CTKItemObj*> selection_;
    bool capture_ = false;
    bool buttonDown_ = false;
    CPoint lastPointer_;
    QBasicTimer autoScroll_;
};

}  // namespace cardkit
