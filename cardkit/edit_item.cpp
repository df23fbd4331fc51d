// The edit item, its control and the conversions between field values and the control's text.
#include "cardkit/edit_item.h"

#include "cardkit/card_doc.h"
#include "cardkit/card_view.h"

#include "platform/dao/recordset.h"
#include "platform/docview/command.h"
#include "platform/text/cp932.h"
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextDocument>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace cardkit {

namespace {

QColor toQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Pixels between a field's edges and its text, as little as the desktop's edits keep; a one-line
// edit keeps one above and below its line as well.
constexpr int kTextMargin = 1;

// The narrowest letters a field of one line takes to show its whole text, in per cent of their
// width: the installed faces are wider than those the forms were laid out for, so a zip code or
// phone number that filled its field there is a few pixels too wide here. A text much wider than
// its field scrolls sideways instead.
constexpr int kNarrowestStretch = 80;
// The pixels a QLineEdit keeps between its contents' edges and its text.
constexpr int kLineEditTextMargin = 2;

// DAO field types the item converts.
constexpr int kTypeInteger = 3, kTypeLong = 4, kTypeCurrency = 5, kTypeDate = 8, kTypeText = 10, kTypeMemo = 12,
              kTypeTime = 22;

// The locale's short date and time, the time always with its seconds.
QString dateFormat() { return QLocale().dateFormat(QLocale::ShortFormat); }
QString timeFormat() {
    QString f = QLocale().timeFormat(QLocale::ShortFormat);
    if (!f.contains(QLatin1Char('s'))) {
        const qsizetype m = f.lastIndexOf(QLatin1String("mm"));
        if (m >= 0) f.insert(m + 2, QLatin1String(":ss"));
    }
    return f;
}

std::string dateValueText(com::DATE d) {
    const auto parts = com::splitDate(d);
    if (!parts) return {};
    const QDate date(parts->year, parts->month, parts->day);
    const QTime time(parts->hour, parts->minute, parts->second);
    const QLocale locale;
    // A date without time shows the date alone, a time on day zero the time alone.
    const bool timeOnly = parts->year == 1899 && parts->month == 12 && parts->day == 30;
    const bool dateOnly = time == QTime(0, 0, 0);
    QString text;
    if (timeOnly)
        text = locale.toString(time, timeFormat());
    else if (dateOnly)
        text = locale.toString(date, dateFormat());
    else
        text = locale.toString(QDateTime(date, time), dateFormat() + QLatin1Char(' ') + timeFormat());
    return text.toStdString();
}

std::optional<com::DATE> parseDateValue(const std::string& text) {
    const QLocale locale;
    const QString t = QString::fromStdString(text).trimmed();
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    for (const QString& f : {dateFormat() + QLatin1Char(' ') + timeFormat(), dateFormat() + QLatin1Char(' ') + shortTime}) {
        const QDateTime dt = locale.toDateTime(t, f);
        if (dt.isValid())
            return com::makeDate(dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(),
                                 dt.time().minute(), dt.time().second());
    }
    if (const QDate d = locale.toDate(t, dateFormat()); d.isValid()) return com::makeDate(d.year(), d.month(), d.day());
    for (const QString& f : {timeFormat(), shortTime}) {
        const QTime tm = locale.toTime(t, f);
        if (tm.isValid()) return com::makeDate(1899, 12, 30, tm.hour(), tm.minute(), tm.second());
    }
    return std::nullopt;
}

std::string currencyValueText(com::CY c) {
    // Up to four decimals, trailing zeros dropped, the locale's decimal point, no grouping.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(static_cast<double>(c.int64) / 10000.0, 'f', 4);
    const QChar point = locale.decimalPoint().at(0);
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(point)) text.chop(1);
    }
    return text.toStdString();
}

std::optional<com::CY> parseCurrencyValue(const std::string& text) {
    bool ok = false;
    const double v = QLocale().toDouble(QString::fromStdString(text).trimmed(), &ok);
    // The currency type holds +-922337203685477.5807.
    if (!ok || !std::isfinite(v) || std::fabs(v) >= 922337203685477.0) return std::nullopt;
    return com::CY{static_cast<int64_t>(std::llround(v * 10000.0))};
}

// Focus makes the owner the view's active item; leaving it clears the active item.
class FocusWatcher : public QObject {
public:
    explicit FocusWatcher(CItemEdit* edit) : edit_(edit) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            if (auto* view = dynamic_cast<CTKCardView*>(edit_->owner()->GetActiveView()))
                view->SetActiveItemObj(event->type() == QEvent::FocusIn ? edit_->owner() : nullptr);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CItemEdit* edit_;
};

}  // namespace

std::string FieldValueText(const com::Variant& value) {
    switch (value.vt) {
    case com::VT_NULL: return {};
    case com::VT_I4: return std::to_string(value.lVal);
    case com::VT_CY: return currencyValueText(value.cyVal);
    case com::VT_DATE: return dateValueText(value.date);
    case com::VT_BSTR: return value.toString();
    default: return "Unknown data type !";
    }
}

bool TextToFieldValue(const std::string& text, int fieldType, std::size_t maxBytes, com::Variant& value) {
    value.clear();
    if (text::utf8ToCp932(text, u'?').size() > maxBytes) {
        ui::messageBox(kMsgTextTooLong);
        return false;
    }
    if (text.empty()) {
        value = com::Variant::null();
        return true;
    }
    switch (fieldType) {
    case kTypeInteger:
    case kTypeLong:
        value = com::Variant(static_cast<int32_t>(std::atol(text.c_str())));
        return true;
    case kTypeCurrency:
        if (const auto c = parseCurrencyValue(text)) {
            value = com::Variant(*c);
            return true;
        }
        ui::messageBox(kMsgNotCurrency);
        return false;
    case kTypeDate:
    case kTypeTime:
        if (const auto d = parseDateValue(text)) {
            value = com::Variant(com::Date{*d});
            return true;
        }
        ui::messageBox(kMsgNotDate);
        return false;
    case kTypeText:
    case kTypeMemo: value = com::Variant(text); return true;
    default: return false;
    }
}

// ---- the control

CItemEdit::~CItemEdit() { Destroy(); }

void CItemEdit::Create(const QRect& rect, QWidget* parent) {
    Destroy();
    const CTKItemProperty& p = owner_->GetProperty();
    const Qt::Alignment align = p.textAlign == 1 ? Qt::AlignHCenter : p.textAlign == 2 ? Qt::AlignRight : Qt::AlignLeft;
    QWidget* w = nullptr;
    if (!p.multiline && !p.wordWrap) {
        line_ = new QLineEdit(parent);
        line_->setAlignment(align | Qt::AlignVCenter);
        line_->setFrame(false);
        w = line_;
    } else {
        text_ = new QPlainTextEdit(parent);
        text_->setFrameShape(QFrame::NoFrame);
        // The field's text scrolls with the caret but shows no scroll bars: in a field one line high a
        // bar is only its two arrows, which look like a spin box's.
        text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The field's rectangle is the text's: the document's default margin of four pixels would cut
        // the lines of a field sized to its font.
        text_->document()->setDocumentMargin(kTextMargin);
        QTextOption option = text_->document()->defaultTextOption();
        option.setAlignment(align);
        text_->document()->setDefaultTextOption(option);
        // Tab leaves the field as it leaves a one-line field: the card view moves it to the next item
        // (a field of several lines keeps Return, never Tab).
        text_->setTabChangesFocus(true);
        w = text_;
    }
    setReadOnly(!p.enabled);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Text, toQColor(p.textColor));
    palette.setColor(QPalette::Base, toQColor(p.fillColor));
    w->setPalette(palette);
    w->setFont(owner_->GetProperty().GetFont());
    w->setFocusPolicy(Qt::StrongFocus);
    place(rect);
    if (line_) QObject::connect(line_, &QLineEdit::textChanged, line_, [this] { fitText(); });
    if (text_) QObject::connect(text_, &QPlainTextEdit::textChanged, text_, [this] { fitText(); });
    watcher_ = std::make_unique<FocusWatcher>(this);
    w->installEventFilter(watcher_.get());
    w->show();
}

void CItemEdit::place(const QRect& rect) {
    QWidget* w = window();
    if (!w) return;
    w->setGeometry(rect);
    if (!text_) return;
    const CTKItemProperty& p = owner_->GetProperty();
    // Several lines without word wrap scroll sideways; wrapped text breaks at the control's width.
    // A field of one line does not wrap: it would show the caret's line alone, often the last
    // letters of a text a little wider than the field (the installed faces are wider than those
    // the forms were laid out for), so it scrolls sideways as a one-line field does.
    const bool secondLine = rect.height() >= 2 * QFontMetrics(w->font()).height() + 2 * kTextMargin;
    const bool wrap = p.wordWrap && (p.multiline || secondLine);
    text_->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    fitText();
}

void CItemEdit::fitText() {
    QWidget* w = window();
    if (!w) return;
    const QFont itemFont = owner_->GetProperty().GetFont();
    const bool oneLine =
        line_ || (!owner_->GetProperty().multiline && text_->lineWrapMode() == QPlainTextEdit::NoWrap);
    const QString text = line_ ? line_->text() : text_->toPlainText();
    if (!oneLine || text.isEmpty() || text.contains(QLatin1Char('\n'))) {
        if (w->font() != itemFont) w->setFont(itemFont);
        return;
    }
    // The room between the text's margins, less the caret after the last letter.
    const int caret = w->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, w);
    const int room = line_ ? line_->contentsRect().width() - line_->textMargins().left() - line_->textMargins().right() -
                                 2 * kLineEditTextMargin - caret
                           : text_->viewport()->width() - 2 * kTextMargin - caret;
    QFont font = itemFont;
    if (QFontMetrics(itemFont).horizontalAdvance(text) > room) {
        QFont narrow = itemFont;
        for (int stretch = 99; stretch >= kNarrowestStretch; --stretch) {
            narrow.setStretch(stretch);
            if (QFontMetrics(narrow).horizontalAdvance(text) <= room) {
                font = narrow;
                break;
            }
        }
    }
    if (w->font() != font) w->setFont(font);
}

void CItemEdit::Destroy() {
    delete window();
    line_ = nullptr;
    text_ = nullptr;
    watcher_.reset();
}

QWidget* CItemEdit::window() const {
    if (line_) return line_;
    return text_;
}

std::string CItemEdit::text() const {
    if (line_) return line_->text().toStdString();
    if (text_) return text_->toPlainText().toStdString();
    return {};
}

void CItemEdit::setText(const std::string& text) {
    if (line_) line_->setText(QString::fromStdString(text));
    if (text_) text_->setPlainText(QString::fromStdString(text));
}

bool CItemEdit::isReadOnly() const { return line_ ? line_->isReadOnly() : text_ && text_->isReadOnly(); }

void CItemEdit::setReadOnly(bool readOnly) {
    if (line_) line_->setReadOnly(readOnly);
    if (text_) text_->setReadOnly(readOnly);
}

bool CItemEdit::isModified() const { return line_ ? line_->isModified() : text_ && text_->document()->isModified(); }

void CItemEdit::setModified(bool modified) {
    if (line_) line_->setModified(modified);
    if (text_) text_->document()->setModified(modified);
}

bool CItemEdit::hasSelectedText() const {
    return line_ ? line_->hasSelectedText() : text_ && text_->textCursor().hasSelection();
}

bool CItemEdit::isUndoAvailable() const {
    return line_ ? line_->isUndoAvailable() : text_ && text_->document()->isUndoAvailable();
}

// ---- the item

const framework::ClassInfo CTKEditItemObj::classCTKEditItemObj{
    "CTKEditItemObj", 0, 0, [] { return std::static_pointer_cast<framework::Serializable>(std::make_shared<CTKEditItemObj>()); }};

CTKEditItemObj::CTKEditItemObj() { SetItemType(kItemEdit); }

CTKEditItemObj::CTKEditItemObj(const CRect& position) : CTKRectItemObj(position) {
    SetItemType(kItemEdit);
    property_.caption = "ﾃｷｽﾄ";
    property_.fillOn = 1;
    property_.borderStyle = kBorderSunken;
    property_.fillSwitchable = 0;
}

CTKEditItemObj::~CTKEditItemObj() = default;

CItemEdit& CTKEditItemObj::GetEdit() const {
    if (!edit_) edit_ = std::make_unique<CItemEdit>(const_cast<CTKEditItemObj*>(this));
    return *edit_;
}

CItemEdit* CTKEditItemObj::Ctrl() const {
    CItemEdit& edit = GetEdit();
    if (edit.window()) return &edit;
    auto* view = dynamic_cast<CTKCardView*>(GetActiveView());
    if (!view) return nullptr;
    const_cast<CTKEditItemObj*>(this)->CreateBrush();
    edit.Create(GetCtrlRect(view), view);
    return &edit;
}

QWidget* CTKEditItemObj::GetCtrl() const {
    CItemEdit* edit = Ctrl();
    return edit ? edit->window() : nullptr;
}

QRect CTKEditItemObj::GetCtrlRect(CTKCardView* view) const {
    CRect inner = GetInnerRect();
    inner.InflateRect(-1, -1);
    const CRect r = view->DocToClient(inner);
    QRect rect = QRect(r.left, r.top, r.right - r.left, r.bottom - r.top).normalized();
    // A field lower than a line of its font (with the pixel the edits keep above and below it) grows
    // about its middle to one line: the line shows whole, over the item's border if need be.
    const QFont& font = const_cast<CTKEditItemObj*>(this)->GetProperty().GetFont();
    const int line = QFontMetrics(font).height() + 2 * kTextMargin;
    if (rect.height() < line) {
        rect.setTop(rect.top() - (line - rect.height()) / 2);
        rect.setHeight(line);
    }
    return rect;
}

void CTKEditItemObj::Draw(QPainter& painter, CTKCardView* view) {
    if (view) {
        if (CItemEdit* edit = Ctrl()) {
            edit->window()->setVisible(!view->IsDesign());
            const CTKCardDoc* doc = view->GetDocument();
            SetReadOnly(doc && doc->IsLock());
        }
    }
    if (view && (view->IsDesign() || view->IsPrinting())) {
        const std::string shown = view->IsDesign() ? property_.caption : GetEdit().text();
        DrawFrame(painter, view, &shown);
    } else {
        const std::string none;
        DrawFrame(painter, view, &none);
    }
}

void CTKEditItemObj::MoveTo(const CRect& position, CTKCardView* view) {
    CTKItemObj::MoveTo(position, view);
    if (QWidget* w = GetEdit().window(); w && view) {
        GetEdit().place(GetCtrlRect(view));
        w->update();
    }
}

void CTKEditItemObj::Remove() { GetEdit().Destroy(); }

void CTKEditItemObj::SetReadOnly(bool readOnly) { GetEdit().setReadOnly(readOnly); }

void CTKEditItemObj::SetPaint(bool) { property_.fillOn = 1; }

void CTKEditItemObj::SetText(const std::string& text) {
    if (CItemEdit* edit = Ctrl()) edit->setText(text);
}

std::string CTKEditItemObj::GetText() const {
    auto* view = dynamic_cast<CTKCardView*>(GetActiveView());
    if (!view) return {};
    if (view->IsDesign()) return property_.caption;
    CItemEdit* edit = Ctrl();
    return edit ? edit->text() : std::string();
}

void CTKEditItemObj::OnChangeStyle() {
    // A live control keeps its kind and wrapping, so a new style needs a new control.
    if (!GetEdit().window()) return;
    GetEdit().Destroy();
    Ctrl();
}

void CTKEditItemObj::OnChangeFont() {
    if (QWidget* w = GetEdit().window()) {
        w->setFont(property_.GetFont());
        GetEdit().fitText();
        w->update();
    }
}

void CTKEditItemObj::OnEditClear() {
    if (auto* l = GetEdit().lineEdit()) l->del();
    if (auto* t = GetEdit().textEdit()) t->textCursor().removeSelectedText();
}

void CTKEditItemObj::OnEditCopy() {
    if (auto* l = GetEdit().lineEdit()) l->copy();
    if (auto* t = GetEdit().textEdit()) t->copy();
}

void CTKEditItemObj::OnEditCut() {
    if (auto* l = GetEdit().lineEdit()) l->cut();
    if (auto* t = GetEdit().textEdit()) t->cut();
}

void CTKEditItemObj::OnEditPaste() {
    if (auto* l = GetEdit().lineEdit()) l->paste();
    if (auto* t = GetEdit().textEdit()) t->paste();
}

void CTKEditItemObj::OnEditUndo() {
    if (auto* l = GetEdit().lineEdit()) l->undo();
    if (auto* t = GetEdit().textEdit()) t->undo();
}

void CTKEditItemObj::OnEditSelectAll() {
    if (auto* l = GetEdit().lineEdit()) l->selectAll();
    if (auto* t = GetEdit().textEdit()) {
        t->selectAll();
        t->ensureCursorVisible();
    }
}

void CTKEditItemObj::OnUpdateEditUndo(docview::CommandUi& ui) { ui.Enable(GetEdit().isUndoAvailable()); }

void CTKEditItemObj::OnUpdateEditSelectAll(docview::CommandUi& ui) { ui.Enable(GetEdit().window() != nullptr); }

void CTKEditItemObj::OnUpdateHasSelection(docview::CommandUi& ui) { ui.Enable(GetEdit().hasSelectedText()); }

void CTKEditItemObj::OnUpdateCanPasteText(docview::CommandUi& ui) {
    const QClipboard* clipboard = QApplication::clipboard();
    ui.Enable(clipboard && !clipboard->text().isEmpty());
}

bool CTKEditItemObj::IsDirty() const { return GetEdit().isModified(); }

void CTKEditItemObj::SetDirtyFlag(bool dirty) { GetEdit().setModified(dirty); }

bool CTKEditItemObj::TextToValue(int fieldType, std::size_t maxBytes, com::Variant& value) const {
    CItemEdit* edit = Ctrl();
    if (!edit) {
        value = com::Variant::null();
        return false;
    }
    return TextToFieldValue(edit->text(), fieldType, maxBytes, value);
}

com::Variant CTKEditItemObj::ItemToFieldVar(int fieldType) {
    com::Variant value;
    if (!TextToValue(fieldType, kNoTextLimit, value)) return com::Variant::null();
    return value;
}

void CTKEditItemObj::FieldVarToItem(const com::Variant& value) {
    if (CItemEdit* edit = Ctrl()) edit->setText(FieldValueText(value));
}

bool CTKEditItemObj::CanBindDataType(int fieldType) const {
    switch (fieldType) {
    case kTypeText:
    case kTypeMemo:
    case kTypeCurrency:
    case kTypeTime:
    case kTypeDate:
    case kTypeLong: return true;
    default: return false;
    }
}

bool CTKEditItemObj::CheckValue(dao::Recordset* recordset) {
    if (!property_.bound || property_.bindField.empty() || !recordset) return true;
    const dao::FieldInfo& field = recordset->field(recordset->fieldIndex(property_.bindField));
    const std::size_t limit =
        field.type == kTypeText && field.size > 0 ? static_cast<std::size_t>(field.size) : kNoTextLimit;
    com::Variant value;
    return TextToValue(field.type, limit, value);
}

}  // namespace cardkit
