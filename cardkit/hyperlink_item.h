#pragma once
// CTKHyperLinkItemObj: the record's links (rows of table link) shown in an owner-drawn list on the
// card. A link opens when it is selected, is edited through the hyperlink edit dialog, and is added
// by dropping files or map spots on the list. CHyperLinkList is that list; the edit dialog shows
// one too.
#include "cardkit/item_obj.h"
#include "cardkit32_export.h"

#include "platform/com/variant.h"

#include <QFont>
#include <QListWidget>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

namespace torvek {
class CTKUrl;
}

namespace cardkit {

class CTKHyperLinkItemObj;

inline constexpr const char* kHyperLinkCaption = "ハイパーリンク";
inline constexpr const char* kMsgMapDocumentSpot = "マップ ドキュメントのスポットはハイパーリンクに登録できません";
inline constexpr const char* kLinkFontFace = "ＭＳ ｺﾞｼｯｸ";

class CARDKIT32_EXPORT CHyperLinkList : public QListWidget {
public:
    // `owner` (not owned) is the item whose links these are; null for the edit dialog's list.
    explicit CHyperLinkList(QWidget* parent = nullptr, CTKHyperLinkItemObj* owner = nullptr);
    ~CHyperLinkList() override;

    // The font with underline on; the entries become its text height × 1.2 high.
    void SetLinkFont(const QFont& font);
    const QFont& GetLinkFont() const { return linkFont_; }
    int GetEntryHeight() const { return entryHeight_; }
    void SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return bkColor_; }
    void SetLinkColor(COLORREF color);
    COLORREF GetLinkColor() const { return linkColor_; }
    void SetOpenOnSelect(bool open) { openOnSelect_ = open; }
    void SetContextMenuEnabled(bool enabled) { contextMenu_ = enabled; }
    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    // Appends the link (owned from now on) and marks the list modified; answers its index.
    int AddLink(std::unique_ptr<torvek::CTKUrl> link);
    // Null for -1 or any index out of range.
    torvek::CTKUrl* GetLink(int index) const;
    void DeleteLink(int index);
    void DeleteAllLinks();
    int GetLinkCount() const { return static_cast<int>(links_.size()); }
    // The selected link one place down (up); false with no selection or at the end.
    bool MoveLinkDown();
    bool MoveLinkUp();
    // The hyperlink edit dialog on this list; nothing while the owner's card is locked.
    void EditLinks();
    // The commands of the list's menu (20001 edits the links); false for any other.
    bool OnCommand(unsigned id);
    // The titles one per line, centred in the link colour over the background, for printing.
    void DrawContents(QPainter& painter, const QRect& rect) const;

    // Whether the owner's card is locked.
    bool IsLocked() const;
    // What a drag over the list may do: copy, or nothing on a locked card.
    Qt::DropAction DragAction() const;
    // Files (text/uri-list) and this process's spots become links; true when the data was taken.
    bool DropData(const QMimeData* data, Qt::DropAction action);
    // Every spot of a VT_ARRAY | VT_DISPATCH array whose ID names a card ("Type=..&Record=.." or a
    // whole card link) becomes a card link titled with its label; spots without user data are map
    // document spots, which are refused with a message.
    void AddSpotArray(const com::Variant& spots);
    // The menu at a screen point, when menus are on and the card is not locked; false otherwise.
    bool ShowContextMenu(const QPoint& screenPoint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QStringList mimeTypes() const override;

private:
    friend class CHyperLinkDelegate;
    void OnSelectionChanged();
    void AddSpots(const QByteArray& payload);

    CTKHyperLinkItemObj* owner_ = nullptr;
    QFont linkFont_;
    int entryHeight_ = 0;
    COLORREF linkColor_ = 0xFF0000;
    COLORREF bkColor_ = 0xFFFFFF;
    bool openOnSelect_ = true;
    bool modified_ = false;
    bool contextMenu_ = true;
    std::vector<std::unique_ptr<torvek::CTKUrl>> links_;
};

class CARDKIT32_EXPORT CTKHyperLinkItemObj : public CTKRectItemObj {
public:
    CTKHyperLinkItemObj();
    explicit CTKHyperLinkItemObj(const CRect& position);
    ~CTKHyperLinkItemObj() override;
    static const framework::ClassInfo classCTKHyperLinkItemObj;
    const framework::ClassInfo& runtimeClass() const override { return classCTKHyperLinkItemObj; }
    void SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage* bind, CTKFontPage* font,
                         CTKStylePage* style, CTKTextPage* text, CTKPicturePage* picture) override;

    void Draw(QPainter& painter, CTKCardView* view) override;
    void MoveTo(const CRect& position, CTKCardView* view) override;
    void Remove() override;
    void OnChangeFont() override;
    // The field binding has nothing to do here; the links load and save on their own.
    void UpdateBindData(bool, dao::Recordset*) override {}
    // The card's link rows: replaced as a whole in one transaction on save, read in order on load.
    void UpdateLateBindData(bool save) override;
    // The list's modified flag; false while it has no window.
    bool IsDirty() const override;
    void SetDirtyFlag(bool dirty) override;
    QWidget* GetCtrl() const override;
    bool CanBindDataType(int) const override { return false; }

    // The list, made on demand when the item has a view; null without one.
    CHyperLinkList* GetList() const;
    // The list as it stands, never made here.
    CHyperLinkList* ExistingList() const { return list_; }
    QRect GetCtrlRect(CTKCardView* view) const;

private:
    mutable QPointer<CHyperLinkList> list_;
};

}  // namespace cardkit
