// The hyperlink item and its link list.
#include "cardkit/hyperlink_item.h"

#include "cardkit/card_doc.h"
#include "cardkit/card_view.h"
#include "cardkit/cardkit_ids.h"
#include "cardkit/hyperlink_dialogs.h"

#include "chartview/chartview_ids.h"
#include "chartview/shared/spot_clipboard.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "platform/dao/errors.h"
#include "platform/dao/recordset.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "programkit/tk_url.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>

namespace cardkit {

namespace {

// A card item shows a clickable list of links and keeps it in the database's link table. The list
// widget holds two parallel sequences, the visible rows and the link objects in links_, and each
// change must touch both at the same index. Links arrive from a drop, from the edit dialog or from
// a database load, and all pass through AddLink, which also marks the list modified. Selecting a
// row passes its address to the active card view. The item creates the widget on demand, hides it
// in design mode, and reads its modified flag to know whether a save is due.
QColor linkColour(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

constexpr const char* kUriListFormat = "text/uri-list";
constexpr const char* kCardLinkQueryHead = "tk://torvek/card?";

}  // namespace

// Each entry centred in the link font on a transparent background, one pixel inside its
// rectangle: in the link colour, or in the inverse of the background while selected.
class CHyperLinkDelegate : public QStyledItemDelegate {
public:
    // Passing the list as the QObject parent ties the delegate's life to it, so the plain pointer
    // stays valid while the delegate is in use.
    explicit CHyperLinkDelegate(CHyperLinkList* list) : QStyledItemDelegate(list), list_(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        const COLORREF bk = list_->bkColor_;
        const bool selected = option.state & QStyle::State_Selected;
        // Inverting each channel keeps the text distinct from most backgrounds: a background of
        // 0x00804020 (red 32, green 64, blue 128) gives selected text of 223, 191, 127.
        const QColor colour = selected ? QColor(255 - (bk & 0xFF), 255 - ((bk >> 8) & 0xFF), 255 - ((bk >> 16) & 0xFF))
                                       : linkColour(list_->linkColor_);
        painter->setFont(list_->linkFont_);
        painter->setPen(colour);
        // The base paint is not called, so no selection bar or focus frame is drawn and the text
        // colour alone marks the selected row.
        painter->drawText(option.rect.adjusted(1, 1, -1, -1), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The height comes from SetLinkFont, not from the text, so all rows are equally high, as
        // setUniformItemSizes requires.
        return QSize(option.rect.width(), list_->entryHeight_);
    }

private:
    CHyperLinkList* list_;
};

// ---- the list

CHyperLinkList::CHyperLinkList(QWidget* parent, CTKHyperLinkItemObj* owner) : QListWidget(parent), owner_(owner) {
    setItemDelegate(new CHyperLinkDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // DropOnly rules out dragging rows within or out of the list. Qt would move only the visible
    // rows, and links_ would no longer match them.
    setDragDropMode(QAbstractItemView::DropOnly);
    // The hand stands for the library's link cursor.
    viewport()->setCursor(Qt::PointingHandCursor);
    QFont first(QString::fromUtf8(kLinkFontFace));
    first.setPointSizeF(10.0);
    // Going through the setter, not the member, also gives the default font its underline and sets
    // the first row height.
    SetLinkFont(first);
    // Reapplying the current colour writes it into the palette, which the member's initial value
    // alone does not do.
    SetBkColor(bkColor_);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
}

CHyperLinkList::~CHyperLinkList() = default;

void CHyperLinkList::SetLinkFont(const QFont& font) {
    linkFont_ = font;
    linkFont_.setUnderline(true);
    // The height allows a fifth more than the font needs and drops the fraction: a font height of
    // 17 gives 20.4, so 20.
    entryHeight_ = static_cast<int>(QFontMetrics(linkFont_).height() * 1.2);
    // The view keeps its computed row positions, so a new height shows only after a fresh layout.
    doItemsLayout();
    viewport()->update();
}

void CHyperLinkList::SetBkColor(COLORREF color) {
    bkColor_ = color;
    QPalette p = palette();
    p.setColor(QPalette::Base, linkColour(color));
    p.setColor(QPalette::Window, linkColour(color));
    // The entries draw their own selection colour over the background.
    p.setColor(QPalette::Highlight, linkColour(color));
    setPalette(p);
    viewport()->update();
}

void CHyperLinkList::SetLinkColor(COLORREF color) {
    linkColor_ = color;
    viewport()->update();
}

// Takes ownership and returns the new row's index, or -1 for a null link, in which case nothing
// changes.
int CHyperLinkList::AddLink(std::unique_ptr<torvek::CTKUrl> link) {
    if (!link) return -1;
    // The title must be read before the move on the next line, which leaves link null.
    addItem(QString::fromStdString(link->GetTitle()));
    links_.push_back(std::move(link));
    modified_ = true;
    return count() - 1;
}

// The list keeps ownership, so the pointer is good only until that link is deleted. An index out
// of range gives null, which covers the -1 that currentRow() returns when there is no current row.
torvek::CTKUrl* CHyperLinkList::GetLink(int index) const {
    if (index < 0 || index >= static_cast<int>(links_.size())) return nullptr;
    return links_[static_cast<size_t>(index)].get();
}

void CHyperLinkList::DeleteLink(int index) {
    if (index < 0 || index >= static_cast<int>(links_.size())) return;
    // Taking out the selected row can make Qt select a neighbour. With signals on, that would
    // reach OnSelectionChanged and open the neighbour's link.
    const QSignalBlocker quiet(this);
    // takeItem hands the row over to the caller, so it has to be deleted here.
    delete takeItem(index);
    links_.erase(links_.begin() + index);
}

void CHyperLinkList::DeleteAllLinks() {
    // As in DeleteLink, clearing the selection must not be reported while the rows and links_ are
    // briefly out of step.
    const QSignalBlocker quiet(this);
    clear();
    links_.clear();
}

bool CHyperLinkList::MoveLinkDown() {
    const int row = currentRow();
    // Besides needing a selected row, this refuses the last one, so row + 1 below is always a
    // valid index.
    if (row < 0 || !currentItem() || !currentItem()->isSelected() || row >= count() - 1) return false;
    const QSignalBlocker quiet(this);
    QListWidgetItem* item = takeItem(row);
    insertItem(row + 1, item);
    // Neighbours trade places, so a swap matches the take and insert above. With rows A, B, C and
    // B selected, the rows become A, C, B, and links_[1] and links_[2] are exchanged.
    std::swap(links_[static_cast<size_t>(row)], links_[static_cast<size_t>(row) + 1]);
    // Selecting the row at its new place lets repeated presses carry the same link further. The
    // blocker is still active, so the link does not open.
    setCurrentRow(row + 1);
    return true;
}

bool CHyperLinkList::MoveLinkUp() {
    const int row = currentRow();
    // Row 0 is refused along with -1, since row - 1 must exist.
    if (row <= 0 || !currentItem() || !currentItem()->isSelected()) return false;
    const QSignalBlocker quiet(this);
    QListWidgetItem* item = takeItem(row);
    insertItem(row - 1, item);
    std::swap(links_[static_cast<size_t>(row)], links_[static_cast<size_t>(row) - 1]);
    setCurrentRow(row - 1);
    return true;
}

bool CHyperLinkList::IsLocked() const {
    // A list without an owner, or whose owner has no document, counts as unlocked.
    const CTKCardDoc* doc = owner_ ? owner_->GetDocument() : nullptr;
    return doc && doc->IsLock();
}

void CHyperLinkList::OnSelectionChanged() {
    if (!owner_ || !openOnSelect_) return;
    const torvek::CTKUrl* link = GetLink(currentRow());
    // The signal also fires when a selection is cleared while the current row stays, and that must
    // not open anything.
    if (!link || !currentItem() || !currentItem()->isSelected()) return;
    if (auto* view = dynamic_cast<CTKCardView*>(owner_->GetActiveView()))
        view->OnHyperLink(link->GetUrl(), link->GetDisplayName());
}

void CHyperLinkList::EditLinks() {
    // The dialog's own list has no card of its own to edit.
    if (!owner_ || IsLocked()) return;
    // The dialog edits copies and refills this list on OK, so links_ holds new objects afterwards
    // and pointers from GetLink are no longer valid.
    CHyperLinkEditDialog dialog(this);
    dialog.SetTarget(this);
    // The flag is set here because refilling marks the list only when at least one link is added.
    // An OK that leaves no links would otherwise go unsaved.
    if (ui::runDialog(dialog) == QDialog::Accepted) modified_ = true;
}

// True means the command belongs to this list, even when EditLinks declined because the card is
// locked.
bool CHyperLinkList::OnCommand(unsigned id) {
    if (id != kCmdItemEdit) return false;
    EditLinks();
    return true;
}

bool CHyperLinkList::ShowContextMenu(const QPoint& screenPoint) {
    // False tells the caller no menu was shown. Once the menu has run the result is true, even if
    // the user dismissed it.
    if (!contextMenu_ || IsLocked()) return false;
    QMenu menu(this);
    QAction* edit = menu.addAction(QString::fromUtf8("データ編集(&E)..."));
    // The command ID travels with the action, so the menu takes the same path through OnCommand as
    // a command from elsewhere.
    edit->setData(kCmdItemEdit);
    if (QAction* chosen = ui::runMenu(menu, screenPoint)) OnCommand(chosen->data().toUInt());
    return true;
}

void CHyperLinkList::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs first so the selection is up to date when it is tested below.
    QListWidget::mouseDoubleClickEvent(event);
    if (currentItem() && currentItem()->isSelected()) EditLinks();
}

void CHyperLinkList::contextMenuEvent(QContextMenuEvent* event) {
    // The menu runs until it closes, so the arrow stays for just that time and the hand returns
    // afterwards.
    viewport()->setCursor(Qt::ArrowCursor);
    ShowContextMenu(event->globalPos());
    viewport()->setCursor(Qt::PointingHandCursor);
    event->accept();
}

QStringList CHyperLinkList::mimeTypes() const {
    return {QString::fromLatin1(kUriListFormat), QString::fromLatin1(chartview::kSpotObjectFormat)};
}

// Dropping is the one way to add links without the dialog, so a locked card has to refuse it here.
// The drag handlers and the drop all ask this method.
Qt::DropAction CHyperLinkList::DragAction() const { return IsLocked() ? Qt::IgnoreAction : Qt::CopyAction; }

void CHyperLinkList::dragEnterEvent(QDragEnterEvent* event) {
    if (DragAction() == Qt::IgnoreAction) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CHyperLinkList::dragMoveEvent(QDragMoveEvent* event) {
    if (DragAction() == Qt::IgnoreAction) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CHyperLinkList::dropEvent(QDropEvent* event) {
    // QListWidget's own drop handler is not called, since it could insert rows that have no entry
    // in links_.
    if (DropData(event->mimeData(), DragAction())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// The two formats are tested independently, so data that carries both adds its files and its
// spots. False is returned only for missing data or a refused action.
bool CHyperLinkList::DropData(const QMimeData* data, Qt::DropAction action) {
    if (!data || action == Qt::IgnoreAction) return false;
    if (data->hasFormat(QString::fromLatin1(kUriListFormat))) {
        for (const QUrl& url : data->urls()) {
            // Only local files are taken from the URI list; web addresses in it are skipped. The
            // path serves as both address and title.
            if (!url.isLocalFile()) continue;
            const std::string path = url.toLocalFile().toStdString();
            if (!path.empty()) AddLink(std::make_unique<torvek::CTKUrl>(path, path));
        }
    }
    const QString spots = QString::fromLatin1(chartview::kSpotObjectFormat);
    if (data->hasFormat(spots)) AddSpots(data->data(spots));
    return true;
}

void CHyperLinkList::AddSpots(const QByteArray& payload) {
    // Only this process's payload carries objects it may call; anything else reads as empty.
    AddSpotArray(chartview::ReadSpotPayload(payload.constData(), static_cast<size_t>(payload.size())));
}

void CHyperLinkList::AddSpotArray(const com::Variant& spots) {
    // The type must be exactly an array of objects. An empty or different variant, or a null
    // array, adds nothing.
    if (spots.vt != (com::VT_ARRAY | com::VT_DISPATCH) || !spots.parray) return;
    const com::SafeArray array = com::SafeArray::copyOf(spots.parray);
    for (uint32_t i = 0; i < array.size(); ++i) {
        const com::Ptr<com::IDispatch> spot = array.at(static_cast<int32_t>(i)).toDispatch();
        if (!spot) continue;
        // The try block is inside the loop, so one failing spot is skipped and the others are
        // still added.
        try {
            const com::Variant userData = com::getProperty(spot.get(), chartview::spot::UserData);
            // A spot without user data brings up a message, but the loop goes on and may still add
            // its link.
            if (userData.isEmpty() || userData.isNull() || userData.vt == com::VT_ERROR)
                ui::messageBox(kMsgMapDocumentSpot);
            const com::Variant id = com::getProperty(spot.get(), chartview::spot::ID);
            const com::Variant label = com::getProperty(spot.get(), chartview::spot::Label);
            std::string ref = id.isEmpty() || id.isNull() ? std::string() : id.toString();
            if (ref.empty()) continue;
            // The record controls write the bare query; a whole card link is taken as it is.
            if (ref.rfind(tklink::kCardLink, 0) != 0) ref = kCardLinkQueryHead + ref;
            int16_t type = 0;
            int32_t record = 0;
            // A reference that does not parse as a card link is dropped, so each link added here
            // has a record type and ID. The label becomes the title and may be empty.
            if (!tklink::ReadCard(ref, type, record)) continue;
            const std::string title = label.isEmpty() || label.isNull() ? std::string() : label.toString();
            AddLink(std::make_unique<torvek::CTKUrl>(title, type, record));
        } catch (const framework::Exception&) {
            // A spot that cannot answer adds nothing.
        }
    }
}

// Paints the titles straight from the rows, one per line from the top, so the output does not
// depend on the scroll position or on the selection.
void CHyperLinkList::DrawContents(QPainter& painter, const QRect& rect) const {
    QString text;
    for (int row = 0; row < count(); ++row) {
        if (row) text += QLatin1Char('\n');
        text += item(row)->text();
    }
    painter.save();
    painter.fillRect(rect, linkColour(bkColor_));
    painter.setFont(linkFont_);
    painter.setPen(linkColour(linkColor_));
    painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop, text);
    painter.restore();
}

void CHyperLinkList::paintEvent(QPaintEvent* event) {
    // With no rows the delegate is never asked to paint, so the caption is drawn here as a
    // placeholder. Otherwise the normal list painting applies.
    if (count() > 0) return QListWidget::paintEvent(event);
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), linkColour(bkColor_));
    painter.setFont(linkFont_);
    painter.setPen(linkColour(linkColor_));
    painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8(kHyperLinkCaption));
}

// ---- the item

const framework::ClassInfo CTKHyperLinkItemObj::classCTKHyperLinkItemObj{
    "CTKHyperLinkItemObj", 0, 0,
    [] { return std::static_pointer_cast<framework::Serializable>(std::make_shared<CTKHyperLinkItemObj>()); }};

// The class information's factory creates items through this constructor. It sets the type only;
// caption, fill and border are set by the constructor that takes a position.
CTKHyperLinkItemObj::CTKHyperLinkItemObj() { SetItemType(kItemHyperLink); }

CTKHyperLinkItemObj::CTKHyperLinkItemObj(const CRect& position) : CTKRectItemObj(position) {
    SetItemType(kItemHyperLink);
    property_.caption = kHyperLinkCaption;
    property_.fillOn = 1;
    property_.borderStyle = kBorderSunken;
}

CTKHyperLinkItemObj::~CTKHyperLinkItemObj() { Remove(); }

// Deleting a null pointer does nothing, so an item whose list was never created can be removed as
// well.
void CTKHyperLinkItemObj::Remove() { delete list_.data(); }

QRect CTKHyperLinkItemObj::GetCtrlRect(CTKCardView* view) const {
    CRect inner = GetInnerRect();
    // One unit is taken off each side so the widget does not cover the frame the item draws around
    // it.
    inner.InflateRect(-1, -1);
    const CRect r = view->DocToClient(inner);
    // The conversion can leave top below bottom, which would give a negative height. Normalising
    // swaps the edges so the widget gets a proper rectangle.
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top).normalized();
}

CHyperLinkList* CTKHyperLinkItemObj::GetList() const {
    // The list is created once and then reused. The result is null while the active view is not a
    // card view, so callers have to check it.
    if (list_) return list_;
    auto* view = dynamic_cast<CTKCardView*>(GetActiveView());
    if (!view) return nullptr;
    auto* self = const_cast<CTKHyperLinkItemObj*>(this);
    // The view becomes the widget's parent, which places the list inside the card window. The item
    // is passed as owner, which enables opening links, editing and the lock check.
    list_ = new CHyperLinkList(view, self);
    list_->setGeometry(GetCtrlRect(view));
    list_->SetLinkFont(self->property_.GetFont());
    list_->SetBkColor(property_.fillColor);
    list_->SetLinkColor(property_.textColor);
    list_->SetModified(false);
    // A list asked for while the form is designed stays out of sight until view mode draws it.
    list_->setVisible(!view->IsDesign());
    return list_;
}

// Asking for the control creates the list if there is none yet.
QWidget* CTKHyperLinkItemObj::GetCtrl() const { return GetList(); }

// Reads list_ directly instead of calling GetList, so the question does not create a widget. An
// item without a list has nothing to save.
bool CTKHyperLinkItemObj::IsDirty() const { return list_ && list_->IsModified(); }

void CTKHyperLinkItemObj::SetDirtyFlag(bool dirty) {
    if (list_) list_->SetModified(dirty);
}

void CTKHyperLinkItemObj::OnChangeFont() {
    // A list created later takes the current font in GetList, so nothing is lost when there is
    // none yet.
    if (list_) list_->SetLinkFont(property_.GetFont());
}

void CTKHyperLinkItemObj::MoveTo(const CRect& position, CTKCardView* view) {
    // The base call comes first because GetCtrlRect works from the item's stored position.
    CTKItemObj::MoveTo(position, view);
    if (list_ && view) list_->setGeometry(GetCtrlRect(view));
}

void CTKHyperLinkItemObj::Draw(QPainter& painter, CTKCardView* view) {
    if (!view) return;
    if (view->IsDesign()) {
        // In design mode the caption stands in for the links, and a visible list would cover it.
        if (list_) list_->hide();
        DrawFrame(painter, view, &property_.caption);
        return;
    }
    // The frame is drawn with an empty caption so that no text lies behind the list.
    const std::string none;
    DrawFrame(painter, view, &none);
    CHyperLinkList* list = GetList();
    if (!list) return;
    list->show();
    if (view->IsPrinting()) {
        const CRect inner = GetInnerRect();
        // The list is a child widget and does not paint itself through the item's painter, so its
        // contents are drawn here. The rectangle is the item's inner one, not the client rectangle
        // used to place the widget.
        list->DrawContents(painter, QRect(inner.left, inner.top, inner.Width(), inner.Height()));
    }
}

void CTKHyperLinkItemObj::UpdateLateBindData(bool save) {
    CTKCardDoc* doc = GetDocument();
    dao::Database* db = doc ? doc->GetDaoDatabase() : nullptr;
    // Without a database both directions do nothing, and the modified flag stays as it was.
    if (!db) return;
    CHyperLinkList* list = GetList();
    if (!list) return;
    // The card's record type and ID together are the key of its rows in the link table, for saving
    // and loading alike.
    const int32_t type = doc->GetSpotType();
    const int32_t id = doc->GetCardID();
    if (save) {
        // The card's rows are replaced as a whole or not at all: a failure leaves the old rows and
        // a list that still needs saving.
        try {
            // Starting the transaction sits outside the inner try, so if it fails there is no
            // rollback of a transaction that never began, yet the error is still reported below.
            db->beginTrans();
            try {
                db->execute("DELETE FROM link WHERE link_table_id = ? AND link_record_id = ?", dao::kFailOnError,
                            {dao::Value::integer(type), dao::Value::integer(id)});
                for (int i = 0; i < list->GetLinkCount(); ++i) {
                    const torvek::CTKUrl* link = list->GetLink(i);
                    int16_t linkedType = 0;
                    int32_t linkedRecord = 0;
                    std::string text;
                    // A card link is stored as type, record and title; any other link as 0, 0 and
                    // its address. A link to record 12 of type 1 titled "Office" becomes 1, 12,
                    // "Office".
                    if (tklink::ReadCard(link->GetUrl(), linkedType, linkedRecord)) {
                        text = link->GetTitle();
                    } else {
                        // Both numbers are set back to 0 whatever ReadCard left in them, because
                        // loading tells the two kinds apart by a type of 0.
                        linkedType = 0;
                        linkedRecord = 0;
                        text = link->GetUrl();
                    }
                    db->execute("INSERT INTO link ( link_table_id, link_record_id, linked_table_id, linked_record_id, "
                                "link_string ) VALUES (?, ?, ?, ?, ?)",
                                dao::kFailOnError,
                                {dao::Value::integer(type), dao::Value::integer(id), dao::Value::integer(linkedType),
                                 dao::Value::integer(linkedRecord), dao::Value::text(text)});
                }
                db->commitTrans();
            } catch (...) {
                // Rollback comes first, then the error goes on. A database error is shown by the
                // handler below; other exceptions leave the method.
                db->rollback();
                throw;
            }
        } catch (const dao::Error& e) {
            ui::messageBox(e.what(), ui::Buttons::Ok, ui::Icon::Error);
            // Returning here skips the clearing of the modified flag at the end, so the list still
            // counts as unsaved.
            return;
        }
    } else {
        // AddLink appends, so without this a second load would show each link twice.
        list->DeleteAllLinks();
        try {
            auto rs = db->openRecordset("SELECT * FROM link WHERE link_table_id = ? AND link_record_id = ?",
                                        dao::kOpenDynaset, dao::kReadOnlyRecordset,
                                        {dao::Value::integer(type), dao::Value::integer(id)});
            for (; !rs->eof(); rs->moveNext()) {
                const com::Variant linkedType = rs->value("linked_table_id");
                const com::Variant linkedRecord = rs->value("linked_record_id");
                const com::Variant string = rs->value("link_string");
                const std::string text = string.isNull() ? std::string() : string.toString();
                const int16_t t = static_cast<int16_t>(linkedType.isNull() ? 0 : linkedType.toInt32());
                // A type other than 0 means a card link, with the stored text as its title. A null
                // type reads as 0.
                if (t != 0) {
                    list->AddLink(std::make_unique<torvek::CTKUrl>(
                        text, t, linkedRecord.isNull() ? 0 : linkedRecord.toInt32()));
                } else if (!text.empty()) {
                    // Only the address was saved for this kind, so it serves as the title too.
                    // Rows with neither a type nor a text are skipped.
                    list->AddLink(std::make_unique<torvek::CTKUrl>(text, text));
                }
            }
        } catch (const dao::Error&) {
            // The list keeps what it read.
        }
    }
    // Needed after loading as well, since each AddLink marked the list modified although it now
    // matches the database.
    SetDirtyFlag(false);
    Invalidate();
}

}  // namespace cardkit
