// The card item base: the kind table, geometry, setters, the archive record and the bound field.
#include "cardkit/item_obj.h"

#include "cardkit/card_doc.h"
#include "cardkit/card_view.h"
#include "cardkit/cardkit_ids.h"
#include "cardkit/datetime_item.h"
#include "cardkit/edit_item.h"
#include "cardkit/hyperlink_item.h"
#include "cardkit/keyword_item.h"
#include "cardkit/map_item.h"
#include "cardkit/ole_field_item.h"
#include "cardkit/ole_item.h"
#include "cardkit/update_hints.h"

#include "platform/dao/recordset.h"
#include "platform/docview/command.h"
#include "platform/framework/archive.h"

#include <QBrush>
#include <QColor>
#include <QPainter>

#include <unordered_set>

namespace cardkit {

namespace {

// Holds the behaviour that card items share: they are created by kind number, drawn, hit-tested,
// moved, cloned, and stored in two ways. Serialize writes the kind, the position and the property
// record to an archive, while SetProperties and GetProperties move the item to and from a database
// row. UpdateBindData carries a bound field's value through the virtual ItemToFieldVar and
// FieldVarToItem. All of this works on one property record, so code that changes it directly also
// needs CreateBrush for a new fill colour and Invalidate for the views to redraw.
QColor itemColour(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

// The factory gives the archive a blank item from the default constructor; Serialize fills in its
// kind, place and properties.
const framework::ClassInfo CTKItemObj::classCTKItemObj{
    "CTKItemObj", 0, 0, [] { return std::static_pointer_cast<framework::Serializable>(CTKItemObj::CreateObject()); }};

const framework::ClassInfo CTKRectItemObj::classCTKRectItemObj{
    "CTKRectItemObj", 0, 0, [] { return std::static_pointer_cast<framework::Serializable>(std::make_shared<CTKRectItemObj>()); }};

const framework::ClassInfo CTKLabelItemObj::classCTKLabelItemObj{
    "CTKLabelItemObj", 0, 0, [] { return std::static_pointer_cast<framework::Serializable>(std::make_shared<CTKLabelItemObj>()); }};

const framework::ClassInfo CTKLineItemObj::classCTKLineItemObj{
    "CTKLineItemObj", 0, 0, [] { return std::static_pointer_cast<framework::Serializable>(std::make_shared<CTKLineItemObj>()); }};

const framework::ClassRegistry& cardClasses() {
    // Local to the function, so the registry is built on the first call and not during static
    // initialisation, when ClassInfo objects defined in other source files might not be
    // constructed yet. A class missing from this list is not known to the registry.
    static const framework::ClassRegistry classes{&CTKItemObj::classCTKItemObj, &CTKRectItemObj::classCTKRectItemObj,
                                                  &CTKLabelItemObj::classCTKLabelItemObj,
                                                  &CTKLineItemObj::classCTKLineItemObj,
                                                  &CTKEditItemObj::classCTKEditItemObj,
                                                  &CTKDateTimeItemObj::classCTKDateTimeItemObj,
                                                  &CTKOleItemObj::classCTKOleItemObj,
                                                  &CTKKeywordItemObj::classCTKKeywordItemObj,
                                                  &CTKHyperLinkItemObj::classCTKHyperLinkItemObj,
                                                  &CTKMapItemObj::classCTKMapItemObj,
                                                  &COleFieldItem::classCOleFieldItem,
                                                  &CTKOleClientItem::classCTKOleClientItem};
    return classes;
}

std::vector<std::shared_ptr<CTKItemObj>> ReadItemList(framework::Archive& ar) {
    std::vector<std::shared_ptr<CTKItemObj>> items;
    std::unordered_set<const CTKItemObj*> seen;
    for (const auto& loaded : ar.readObjectList<CTKItemObj>()) {
        if (!loaded) throw framework::ArchiveException(framework::ArchiveError::BadIndex, ar.stream().name(), "null item");
        // shared_from_this shares ownership with the pointer that already holds the item, rather
        // than starting a second count that would delete it twice.
        auto own = std::static_pointer_cast<CTKItemObj>(loaded->shared_from_this());
        // insert answers false for a pointer already in the set, which is how a second mention of
        // one object is caught.
        if (!seen.insert(own.get()).second)
            throw framework::ArchiveException(framework::ArchiveError::BadIndex, ar.stream().name(), "item listed twice");
        items.push_back(std::move(own));
    }
    return items;
}

CTKItemObj::CTKItemObj() = default;

// The brush is made from the record's default fill colour; SetFillColor and GetProperties replace
// it once another colour comes in.
CTKItemObj::CTKItemObj(const CRect& position) : position_(position) { CreateBrush(); }

CTKItemObj::~CTKItemObj() = default;

std::shared_ptr<CTKItemObj> CTKItemObj::CreateObject() { return std::make_shared<CTKItemObj>(); }

// Turns a kind number into its class. Clone relies on it, so a kind missing here would be copied
// as a rectangle.
std::shared_ptr<CTKItemObj> CTKItemObj::CreateNew(int kind, const CRect& position) {
    switch (kind) {
    case kItemLabel: return std::make_shared<CTKLabelItemObj>(position);
    case kItemLine: return std::make_shared<CTKLineItemObj>(position);
    case kItemEdit: return std::make_shared<CTKEditItemObj>(position);
    case kItemDateTime: return std::make_shared<CTKDateTimeItemObj>(position);
    case kItemOle: return std::make_shared<CTKOleItemObj>(position);
    case kItemKeyword: return std::make_shared<CTKKeywordItemObj>(position);
    case kItemHyperLink: return std::make_shared<CTKHyperLinkItemObj>(position);
    case kItemMap: return std::make_shared<CTKMapItemObj>(position);
    // Each kind's class joins here as it is built; until then it is a rectangle.
    default:
        return std::make_shared<CTKRectItemObj>(position);
    }
}

CTKRectItemObj::CTKRectItemObj() { SetItemType(kItemRect); }

CTKRectItemObj::CTKRectItemObj(const CRect& position) : CTKItemObj(position) {
    SetItemType(kItemRect);
    property_.borderStyle = kBorderSolid;
    property_.fillOn = 0;
    property_.fillSwitchable = 1;
}

// With a shadow the body gives up 5 units on the right and bottom: 4 for the strips DrawFrame
// paints and 1 as a gap. An item from 0,0 to 100,50 has a body to 95,45, and its strips begin at x
// 96 and y 46.
CRect CTKRectItemObj::GetBodyRect() const {
    CRect body = position_;
    if (property_.shadow) {
        body.right -= 5;
        body.bottom -= 5;
    }
    return body;
}

// The area inside the border, for fill and text. The frame width must match the rings DrawFrame
// paints: one per unit of line width for a solid border, two for raised or sunken, none otherwise.
// A solid border of 3 on a body from 0 to 100 leaves 3 to 97.
CRect CTKRectItemObj::GetInnerRect() const {
    CRect inner = GetBodyRect();
    const int32_t frame = property_.borderStyle == kBorderSolid ? std::max<int32_t>(1, property_.lineWidth)
                          : (property_.borderStyle == kBorderRaised || property_.borderStyle == kBorderSunken) ? 2
                                                                                                               : 0;
    inner.InflateRect(-frame, -frame);
    return inner;
}

void CTKRectItemObj::Draw(QPainter& painter, CTKCardView* view) { DrawFrame(painter, view); }

// Paints from back to front: shadow, border, fill, text. A null text means the item's own GetText;
// a caller may pass another string, and an empty one draws no text.
void CTKRectItemObj::DrawFrame(QPainter& painter, CTKCardView*, const std::string* text) {
    CTKItemProperty& p = property_;
    painter.save();
    // itemColour takes red from the low byte, so 0x0000FF is red and 0xFF0000 is blue, the reverse
    // of an RRGGBB reading.
    const QColor border = itemColour(p.borderColor);
    if (p.shadow) {
        const CRect& r = position_;
        painter.fillRect(QRect(r.left + 4, r.bottom - 4, r.right - r.left - 4, 4), border);
        painter.fillRect(QRect(r.right - 4, r.top + 4, 4, r.bottom - r.top - 4), border);
    }
    // A stored width of 0 draws, and is kept, as 1.
    if (p.lineWidth == 0) p.lineWidth = 1;
    CRect body = GetBodyRect();
    // Paints a ring one unit wide along the edge of body, then shrinks body by one on each side,
    // so the next call lands inside the last. The bottom and right strips come second and
    // therefore own the top-right and bottom-left corners.
    const auto edge = [&](QColor topLeft, QColor bottomRight) {
        const QRect q(body.left, body.top, body.Width(), body.Height());
        painter.fillRect(QRect(q.left(), q.top(), q.width(), 1), topLeft);
        painter.fillRect(QRect(q.left(), q.top(), 1, q.height()), topLeft);
        painter.fillRect(QRect(q.left(), q.bottom(), q.width(), 1), bottomRight);
        painter.fillRect(QRect(q.right(), q.top(), 1, q.height()), bottomRight);
        body.InflateRect(-1, -1);
    };
    const QColor lightGrey(0xC8, 0xC8, 0xC8), grey(0x80, 0x80, 0x80);
    switch (p.borderStyle) {
    case kBorderSolid:
        for (int32_t i = 0; i < p.lineWidth; ++i) edge(border, border);
        break;
    case kBorderRaised:
        edge(lightGrey, Qt::black);
        edge(Qt::white, grey);
        break;
    case kBorderSunken:
        edge(grey, Qt::white);
        edge(Qt::black, lightGrey);
        break;
    default:
        break;
    }
    const CRect inner = GetInnerRect();
    const QRect innerQ(inner.left, inner.top, inner.Width(), inner.Height());
    if (p.fillOn) painter.fillRect(innerQ, itemColour(p.fillColor));
    const std::string shown = text ? *text : GetText();
    if (!shown.empty()) {
        painter.setFont(p.GetFont());
        painter.setPen(itemColour(p.textColor));
        // 1 centres and 2 aligns right; any other stored number falls back to left.
        int flags = p.textAlign == 1 ? Qt::AlignHCenter : p.textAlign == 2 ? Qt::AlignRight : Qt::AlignLeft;
        if (!p.multiline) flags |= Qt::TextSingleLine;
        if (p.wordWrap) flags |= Qt::TextWordWrap;
        // Texts keep the record's line ends ("\r\n"); a lone carriage return would show as a glyph.
        painter.drawText(innerQ, flags | Qt::AlignTop, QString::fromStdString(shown).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    }
    painter.restore();
}

CTKLabelItemObj::CTKLabelItemObj() { SetItemType(kItemLabel); }

CTKLabelItemObj::CTKLabelItemObj(const CRect& position) : CTKRectItemObj(position) {
    SetItemType(kItemLabel);
    property_.caption = "ﾗﾍﾞﾙ";
    property_.fillOn = 0;
    property_.borderStyle = kBorderNone;
}

bool CTKLabelItemObj::CanBindDataType(int fieldType) const { return fieldType == 10 || fieldType == 12; }

CTKLineItemObj::CTKLineItemObj() { SetItemType(kItemLine); }

CTKLineItemObj::CTKLineItemObj(const CRect& position) : CTKItemObj(position) {
    SetItemType(kItemLine);
    property_.fillOn = 0;
    property_.borderStyle = kBorderSolid;
}

// The position is a pair of end points here, so right may be smaller than left. In Qt a pen of
// width 0 is a one-pixel cosmetic pen that ignores scaling, hence the minimum of 1.
void CTKLineItemObj::Draw(QPainter& painter, CTKCardView*) {
    painter.save();
    painter.setPen(QPen(itemColour(property_.borderColor), std::max<int32_t>(1, property_.lineWidth)));
    painter.drawLine(position_.left, position_.top, position_.right, position_.bottom);
    painter.restore();
}

// A level or upright line has a rectangle without height or width, so there is no area to overlap.
// It is given 10 units: an upright line at x 50 is tested as 50 to 60. Normalized comes first
// because the end points may run in either direction.
bool CTKLineItemObj::Intersects(const CRect& rect) const {
    CRect r = position_.Normalized();
    if (r.Width() == 0) r.right = r.left + 10;
    if (r.Height() == 0) r.bottom = r.top + 10;
    return r.Overlaps(rect.Normalized());
}

// ---- archive record
//   kind                        32-bit
//   left, top, right, bottom    32-bit each
//   property record             CTKItemProperty::Serialize
void CTKItemObj::Serialize(framework::Archive& ar) {
    if (ar.isStoring()) {
        ar << kind_ << position_.left << position_.top << position_.right << position_.bottom;
    } else {
        // Must read in exactly the order stored above, as the fields carry no names or tags.
        ar >> kind_ >> position_.left >> position_.top >> position_.right >> position_.bottom;
        // The archive's owner has to be the CTKCardDoc being loaded: the cast is unchecked, and
        // Invalidate and GetText go through this pointer.
        document_ = static_cast<CTKCardDoc*>(ar.owner());
    }
    property_.Serialize(ar);
}

// ---- drawing and geometry

void CTKItemObj::Draw(QPainter&, CTKCardView*) {}

// Handles run clockwise from 1 at the top left, with even numbers on the edge middles; 1 and any
// unknown number take the default. Integer halving drops the fraction, so left 10 and right 25
// give 17.
CPoint CTKItemObj::GetHandle(int n) const {
    const CRect& r = position_;
    const int32_t xMiddle = r.left + (r.right - r.left) / 2;
    const int32_t yMiddle = r.top + (r.bottom - r.top) / 2;
    switch (n) {
    case 2: return {xMiddle, r.top};
    case 3: return {r.right, r.top};
    case 4: return {r.right, yMiddle};
    case 5: return {r.right, r.bottom};
    case 6: return {xMiddle, r.bottom};
    case 7: return {r.left, r.bottom};
    case 8: return {r.left, yMiddle};
    default: return {r.left, r.top};
    }
}

Qt::CursorShape CTKItemObj::GetHandleCursor(int n) const {
    switch (n) {
    case 1:
    case 5: return Qt::SizeFDiagCursor;
    case 2:
    case 6: return Qt::SizeVerCursor;
    case 3:
    case 7: return Qt::SizeBDiagCursor;
    case 4:
    case 8: return Qt::SizeHorCursor;
    default: return Qt::ArrowCursor;
    }
}

// The square is sized in client pixels and turned back into document units, so a handle stays
// equally easy to hit at any scale of the view. Without a view it has that size in document units.
CRect CTKItemObj::GetHandleRect(int n, CTKCardView* view) const {
    const CPoint handle = GetHandle(n);
    if (!view) return {handle.x - kHandleHalfSize, handle.y - kHandleHalfSize, handle.x + kHandleHalfSize,
                       handle.y + kHandleHalfSize};
    const CPoint c = view->DocToClient(handle);
    return view->ClientToDoc(CRect(c.x - kHandleHalfSize, c.y - kHandleHalfSize, c.x + kHandleHalfSize,
                                   c.y + kHandleHalfSize));
}

void CTKItemObj::DrawHandle(QPainter& painter, CTKCardView* view, TrackerState state, bool solid) {
    if (state == TrackerState::normal || !view) return;
    painter.save();
    // DocToClient already gives client pixels, so the painter's own transform must be off or the
    // squares would be moved and scaled twice; restore brings it back.
    painter.resetTransform();
    for (int n = 1; n <= GetHandleCount(); ++n) {
        const CPoint c = view->DocToClient(GetHandle(n));
        const int side = 2 * kHandleHalfSize + 1;
        const QRect square(c.x - kHandleHalfSize, c.y - kHandleHalfSize, side, side);
        if (solid) {
            painter.fillRect(square, Qt::black);
        } else {
            // A hollow square: its one-pixel edge, the card showing through the inner 5 x 5.
            painter.fillRect(QRect(square.left(), square.top(), side, 1), Qt::black);
            painter.fillRect(QRect(square.left(), square.bottom(), side, 1), Qt::black);
            painter.fillRect(QRect(square.left(), square.top() + 1, 1, side - 2), Qt::black);
            painter.fillRect(QRect(square.right(), square.top() + 1, 1, side - 2), Qt::black);
        }
    }
    painter.restore();
}

void CTKItemObj::MoveTo(const CRect& position, CTKCardView* view) {
    if (position == position_) return;
    // Asked for once before and once after the change, so that both the place the item leaves and
    // the one it takes are redrawn.
    if (view) view->InvalObj(this);
    position_ = position;
    if (view) view->InvalObj(this);
}

// Answers the number of the handle under the point, or 0 for none; an unselected item has no
// handles to hit. The point is in document units, like the answer of GetHandleRect. On a tiny item
// whose squares overlap, the lowest number wins.
int CTKItemObj::HitTest(CPoint point, CTKCardView* view, bool selected) {
    if (!selected) return 0;
    for (int n = 1; n <= GetHandleCount(); ++n) {
        if (GetHandleRect(n, view).PtInRect(point)) return n;
    }
    return 0;
}

bool CTKItemObj::Intersects(const CRect& rect) const { return position_.Normalized().Overlaps(rect.Normalized()); }

void CTKItemObj::OnContextMenu(CTKCardView* view, const CPoint& screenPoint) {
    if (view && view->IsDesign()) view->ShowMenu(kMenuFormDesign, screenPoint);
}

// Builds the same kind at the same place, then lets CopyTo overwrite the constructor's default
// properties. With a null document the copy is not added anywhere here, though CopyTo still points
// it at the source's document.
std::shared_ptr<CTKItemObj> CTKItemObj::Clone(CTKCardDoc* document) {
    auto clone = CreateNew(kind_, position_);
    CopyTo(clone.get());
    if (document) document->Add(clone, true);
    return clone;
}

void CTKItemObj::CopyTo(CTKItemObj* target) const {
    target->property_.CopyFrom(property_);
    target->document_ = document_;
}

// ---- setters

void CTKItemObj::SetLineColor(COLORREF color) {
    if (property_.borderColor == color) return;
    property_.borderColor = color;
    Invalidate();
}

void CTKItemObj::SetFillColor(COLORREF color) {
    if (property_.fillColor == color) return;
    property_.fillColor = color;
    CreateBrush();
    Invalidate();
}

void CTKItemObj::SetTextColor(COLORREF color) {
    if (property_.textColor == color) return;
    property_.textColor = color;
    Invalidate();
}

void CTKItemObj::SetFont(const LogFont& font) {
    property_.logFont = font;
    // Order matters: CreateFont runs once the new logFont is in place, and OnChangeFont follows so
    // that an override finds the new font.
    property_.CreateFont();
    OnChangeFont();
    Invalidate();
}

void CTKItemObj::SetTextAlign(uint32_t align) {
    if (property_.textAlign == static_cast<int32_t>(align)) return;
    property_.textAlign = static_cast<int32_t>(align);
    OnChangeStyle();
    Invalidate();
}

void CTKItemObj::SetShadow(bool shadow) {
    property_.shadow = shadow ? 1 : 0;
    Invalidate();
}

void CTKItemObj::SetBorderStyle(uint32_t style) {
    property_.borderStyle = static_cast<int32_t>(style);
    Invalidate();
}

void CTKItemObj::SetLineWidth(int32_t width) {
    property_.lineWidth = width;
    Invalidate();
}

void CTKItemObj::SetPictureAlign(int32_t align) {
    property_.pictureAlign = align;
    Invalidate();
}

void CTKItemObj::SetPaint(bool paint) {
    property_.fillOn = paint ? 1 : 0;
    CreateBrush();
    Invalidate();
}

void CTKItemObj::SetMultiline(bool multiline) {
    property_.multiline = multiline ? 1 : 0;
    OnChangeStyle();
    Invalidate();
}

void CTKItemObj::SetWordWrap(bool wordWrap) {
    property_.wordWrap = wordWrap ? 1 : 0;
    OnChangeStyle();
    Invalidate();
}

void CTKItemObj::SetText(const std::string& text) { property_.textData = text; }

// In design mode, or when unbound, an item shows its caption; otherwise it shows its field's text.
// Caption "Name" with the value "Tokyo" reads "Name" in design and "Tokyo" elsewhere. The mode
// comes from the document's first view, so without a card view there the text is empty.
std::string CTKItemObj::GetText() const {
    auto* view = dynamic_cast<CTKCardView*>(GetActiveView());
    if (!view) return {};
    if (!view->IsDesign() && property_.bound) return property_.textData;
    return property_.caption;
}

void CTKItemObj::CreateBrush() { brush_ = std::make_unique<QBrush>(itemColour(property_.fillColor)); }

// Keeps flag and name in step, so passing an empty name is the way to unbind.
void CTKItemObj::SetBindField(const std::string& name) {
    property_.bindField = name;
    property_.bound = name.empty() ? 0 : 1;
}

// ---- command states: the base item takes none of the edit commands

void CTKItemObj::OnUpdateEditClear(docview::CommandUi& ui) { ui.Enable(false); }
void CTKItemObj::OnUpdateEditCopy(docview::CommandUi& ui) { ui.Enable(false); }
void CTKItemObj::OnUpdateEditCut(docview::CommandUi& ui) { ui.Enable(false); }
void CTKItemObj::OnUpdateEditPaste(docview::CommandUi& ui) { ui.Enable(false); }
void CTKItemObj::OnUpdateEditUndo(docview::CommandUi& ui) { ui.Enable(false); }
void CTKItemObj::OnUpdateEditSelectAll(docview::CommandUi& ui) { ui.Enable(false); }
void CTKItemObj::OnUpdateAnySelect(docview::CommandUi& ui) { ui.Enable(false); }
void CTKItemObj::OnUpdateOleInsertNew(docview::CommandUi& ui) { ui.Enable(false); }

// ---- owning document

int16_t CTKItemObj::GetCardType() const { return document_ ? document_->GetSpotType() : kCardNone; }

docview::View* CTKItemObj::GetActiveView() const {
    if (!document_ || document_->views().empty()) return nullptr;
    return document_->views().front();
}

void CTKItemObj::Invalidate() {
    if (!document_) return;
    // The hint is a local that lives only for this call, so a view must not keep its address.
    ItemHint hint(this);
    document_->UpdateAllViews(nullptr, kHintItem, &hint);
}

// ---- the bound field

void CTKItemObj::UpdateBindData(bool save, dao::Recordset* recordset) {
    // With no binding or no recordset there is nothing to transfer, and the item is marked clean
    // so that it does not count as unsaved.
    if (!property_.bound || property_.bindField.empty() || !recordset) {
        SetDirtyFlag(false);
        return;
    }
    const int index = recordset->fieldIndex(property_.bindField);
    const int fieldType = recordset->field(index).type;
    if (save) {
        if (!IsDirty()) return;
        const com::Variant value = ItemToFieldVar(fieldType);
        if (value.isEmpty() || value.isNull())
            recordset->setNull(index);
        else
            recordset->setValue(index, value);
    } else {
        FieldVarToItem(recordset->value(index));
        Invalidate();
    }
    // Cleared last, after the transfer: if a recordset call throws, the flag keeps its state, and
    // a flag raised while FieldVarToItem fills the item is dropped.
    SetDirtyFlag(false);
}

// The base has no value to offer, so saving it writes null; a kind that can be bound has to
// override this.
com::Variant CTKItemObj::ItemToFieldVar(int) { return com::Variant::null(); }

// ---- the row of table item

namespace {

// Texts are stored as null when empty.
com::Variant textOrNull(const std::string& text) { return text.empty() ? com::Variant::null() : com::Variant(text); }
com::Variant yesNo(int32_t flag) { return com::Variant(flag != 0); }

std::string textOf(const dao::Recordset& rs, const char* name) {
    const com::Variant v = rs.value(name);
    return v.isNull() ? std::string() : v.toString();
}
// Longs as 32-bit integers; Yes/No true when its 16-bit value is not 0.
int32_t longOf(const dao::Recordset& rs, const char* name) {
    return static_cast<int32_t>(rs.rawValue(rs.fieldIndex(name)).asInteger());
}
// Only the low 16 bits count: -1 is true, while 65536 would be cut to 0 and read as false.
bool boolOf(const dao::Recordset& rs, const char* name) {
    return static_cast<int16_t>(rs.rawValue(rs.fieldIndex(name)).asInteger()) != 0;
}

}  // namespace

void CTKItemObj::SetProperties(dao::Recordset* recordset) {
    dao::Recordset& rs = *recordset;
    const CTKItemProperty& p = property_;
    rs.setValue("item_type", com::Variant(kind_));
    rs.setValue("item_name", textOrNull(name_));
    rs.setValue("caption", textOrNull(p.caption));
    rs.setValue("enabled", yesNo(p.enabled));
    rs.setValue("bind_flag", yesNo(p.bound));
    rs.setValue("bind_field", textOrNull(p.bindField));
    // A bound item's value belongs to its field in the recordset, so its own value columns are
    // nulled. An unbound item keeps its value in this row, with data_type telling which column
    // holds it.
    if (p.bound) {
        rs.setValue("data_type", com::Variant::null());
        rs.setValue("text_data", com::Variant::null());
        rs.setValue("num_data", com::Variant::null());
    } else {
        rs.setValue("data_type", com::Variant(p.dataType));
        rs.setValue("text_data", textOrNull(p.textData));
        if (p.dataType == kDataTypeLong) {
            rs.setValue("num_data", com::Variant(p.numberData));
        } else if (p.dataType == kDataTypeOle) {
            const com::Variant ole = ItemToFieldVar(dao::kLongBinary);
            rs.setValue("ole_data", ole.isEmpty() ? com::Variant::null() : ole);
        }
    }
    rs.setValue("font_face", textOrNull(p.logFont.faceName));
    rs.setValue("font_size", com::Variant(p.logFont.height));
    rs.setValue("bold", com::Variant(p.IsBold()));
    rs.setValue("italic", com::Variant(p.IsItalic()));
    rs.setValue("underline", com::Variant(p.IsUnderline()));
    rs.setValue("text_color", com::Variant(static_cast<int32_t>(p.textColor)));
    rs.setValue("paint_color", com::Variant(static_cast<int32_t>(p.fillColor)));
    rs.setValue("paint_flag", yesNo(p.fillOn));
    rs.setValue("left", com::Variant(position_.left));
    rs.setValue("top", com::Variant(position_.top));
    // Stored as an extent, not as the far corner: 10 to 110 becomes left 10, width 100. The sign
    // is kept, so a line running from 50 back to 10 has width -40 and GetProperties rebuilds the
    // same end points.
    rs.setValue("width", com::Variant(position_.right - position_.left));
    rs.setValue("height", com::Variant(position_.bottom - position_.top));
    rs.setValue("border_style", com::Variant(p.borderStyle));
    rs.setValue("border_color", com::Variant(static_cast<int32_t>(p.borderColor)));
    rs.setValue("shadow", yesNo(p.shadow));
    rs.setValue("line_width", com::Variant(p.lineWidth));
    rs.setValue("line_style", com::Variant(p.lineStyle));
    rs.setValue("layout", com::Variant(p.layout));
    rs.setValue("word_wrap", yesNo(p.wordWrap));
    rs.setValue("text_align", com::Variant(p.textAlign));
    rs.setValue("multiline", yesNo(p.multiline));
    rs.setValue("picture_align", com::Variant(p.pictureAlign));
    rs.setValue("indent", com::Variant(p.indent));
}

void CTKItemObj::GetProperties(dao::Recordset* recordset) {
    const dao::Recordset& rs = *recordset;
    CTKItemProperty& p = property_;
    itemId_ = longOf(rs, "item_id");
    formId_ = longOf(rs, "form_id");
    itemNum_ = longOf(rs, "item_num");
    name_ = textOf(rs, "item_name");
    p.caption = textOf(rs, "caption");
    p.enabled = boolOf(rs, "enabled") ? 1 : 0;
    p.bound = boolOf(rs, "bind_flag") ? 1 : 0;
    // The flag is read before the value columns, since it decides which of them are taken from
    // this row.
    if (p.bound) {
        p.bindField = textOf(rs, "bind_field");
    } else {
        p.dataType = longOf(rs, "data_type");
        p.textData = textOf(rs, "text_data");
        if (p.dataType == kDataTypeLong) p.numberData = longOf(rs, "num_data");
        else if (p.dataType == kDataTypeOle) FieldVarToItem(rs.value("ole_data"));
    }
    p.SetFaceName(textOf(rs, "font_face"));
    p.SetPointSize(longOf(rs, "font_size"));
    p.SetBold(boolOf(rs, "bold"));
    p.SetItalic(boolOf(rs, "italic"));
    p.SetUnderline(boolOf(rs, "underline"));
    p.textColor = static_cast<COLORREF>(longOf(rs, "text_color"));
    p.fillColor = static_cast<COLORREF>(longOf(rs, "paint_color"));
    p.fillOn = boolOf(rs, "paint_flag") ? 1 : 0;
    // Read ahead of the rectangle because its right and bottom edges are these plus the stored
    // extent.
    const int32_t left = longOf(rs, "left");
    const int32_t top = longOf(rs, "top");
    position_ = CRect(left, top, left + longOf(rs, "width"), top + longOf(rs, "height"));
    p.borderStyle = longOf(rs, "border_style");
    p.borderColor = static_cast<COLORREF>(longOf(rs, "border_color"));
    p.shadow = boolOf(rs, "shadow") ? 1 : 0;
    p.lineWidth = longOf(rs, "line_width");
    p.lineStyle = longOf(rs, "line_style");
    p.layout = longOf(rs, "layout");
    p.wordWrap = boolOf(rs, "word_wrap") ? 1 : 0;
    p.textAlign = longOf(rs, "text_align");
    p.multiline = boolOf(rs, "multiline") ? 1 : 0;
    p.pictureAlign = longOf(rs, "picture_align");
    p.indent = longOf(rs, "indent");
    // The fill colour was assigned without SetFillColor, so the brush has to be brought up to date
    // here.
    CreateBrush();
}

void CTKItemObj::FieldVarToItem(const com::Variant& value) {
    // The base takes a value of whatever type as text, with null or empty giving an empty string;
    // a kind that holds something else needs an override.
    SetText(value.isNull() || value.isEmpty() ? std::string() : value.toString());
}

}  // namespace cardkit
