/*
 * Shows one signed coordinate as four digit fields and turns edits back into a number. The value
 * and the texts live in the control, so they exist without a window; the widget owns the edits and
 * their changed flags. showValue() splits a value into the fields with their signals blocked.
 * Typing runs the other way: edited() enforces the bounds and marks the field, fieldsEdited()
 * copies the texts and fires Update, and the number is worked out only when coordinate() is next
 * called.
 */
#include "uicontrols/chartui/lonlat.h"

#include "chartview/shared/imm_edit.h"
#include "platform/com/control/stock_font_page.h"
#include "platform/com/gui/ole_font.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include <atomic>
#include <cstdlib>

namespace chartui {

namespace {

// Atomic because the controls of the process share it; wrapping at 2^32 keeps the cycle of four
// intact.
std::atomic<uint32_t> typeCounter{0};

constexpr com::CLSID kLonLatPages[] = {control::CLSID_StockFontPage};
constexpr control::StockProperty kLonLatStock[] = {control::StockProperty::Enabled, control::StockProperty::BorderStyle,
                                                   control::StockProperty::Appearance, control::StockProperty::Text,
                                                   control::StockProperty::Font};

constexpr control::OLE_COLOR kWindow = 0x80000005;
constexpr control::OLE_COLOR k3dDkShadow = 0x80000015;
constexpr control::OLE_COLOR k3dLight = 0x80000016;

}  // namespace

void resetLonLatTypeCounter() { typeCounter = 0; }

const control::ControlInfo CLonLatCtrl::controlInfo{.miscStatus = kLonLatMiscStatus,
                                                    .toolboxBitmap = kLonLatBitmap,
                                                    .propertyPages = kLonLatPages,
                                                    .version = kPropertyVersion,
                                                    .persistedStock = kLonLatStock};

// A field: digits only, right-aligned, no input method; a number typed beyond its bounds becomes
// the bound with the whole text selected.
class SelecterEdit : public chartview::CImmEdit {
public:
    SelecterEdit(int id, QWidget* parent) : chartview::CImmEdit(kModeNoInputMethod, parent) {
        setObjectName(QStringLiteral("field%1").arg(id));
        setProperty("controlId", id);
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // No sign can be typed, so the sign has to come from the value the control already holds.
        setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
        setFocusPolicy(Qt::StrongFocus);
        setFrame(false);
    }
    // Both bounds are inclusive. upper stays 0 until applyBounds() runs, so a text set earlier
    // must not reach edited(), which would turn it into 0.
    int lower = 0;
    int upper = 0;
    // Set by typing and cleared when the value is shown or read; coordinate() recomputes only if
    // one of the four is set.
    bool changed = false;
};

class LonLatWidget : public control::ControlWidget {
public:
    LonLatWidget(CLonLatCtrl& ctrl, QWidget* parent) : control::ControlWidget(ctrl, parent), ctrl_(ctrl) {
        setFocusPolicy(Qt::TabFocus);
        for (int i = 0; i < 4; ++i) {
            auto* field = new SelecterEdit(lonlat::kFirstFieldId + i, this);
            field->setGeometry(0, 0, 1, 1);
            field->setReadOnly(!ctrl.enabled());
            // The filter sees Tab and Escape before the field does, which lets eventFilter() move
            // the focus itself.
            field->installEventFilter(this);
            QObject::connect(field, &QLineEdit::textChanged, this, [this, field](const QString& text) { edited(field, text); });
            fields_[static_cast<size_t>(i)] = field;
        }
    }

    std::array<SelecterEdit*, 4> fields_{};
    bool laidOut_ = false;
    com::FontDescription laidOutFont_;

protected:
    void paintEvent(QPaintEvent* event) override {
        // With no font of its own the control uses the application's, which can change without a
        // call to setFontAndLayout(). layout() records the font it used, so the next paint with
        // the same font skips this.
        if (!laidOut_ || !(com::fromQFont(ctrl_.controlFont()) == laidOutFont_)) ctrl_.layout();
        control::ControlWidget::paintEvent(event);
    }
    void focusInEvent(QFocusEvent*) override { fields_[0]->setFocus(Qt::OtherFocusReason); }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) {
            for (SelecterEdit* f : fields_) f->setReadOnly(!isEnabled());
        }
        control::ControlWidget::changeEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) return true;
        const bool tab = key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
        // Shift+Tab may arrive as Backtab or as Tab with Shift, so both forms count. Plain
        // Ctrl+Tab is neither direction and passes through to the field.
        const bool backTab = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if (!tab && !backTab) return false;
        int index = -1;
        for (int i = 0; i < 4; ++i)
            if (fields_[static_cast<size_t>(i)] == watched) index = i;
        if (index < 0) return false;
        // Tab in field 1 goes to 2. Tab in field 3 gives 4 and Shift+Tab in field 0 gives -1; both
        // leave the control.
        const int next = tab ? index + 1 : index - 1;
        if (next >= 0 && next < 4) {
            fields_[static_cast<size_t>(next)]->setFocus(tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        leave(tab);
        return true;
    }

private:
    // Out of the control along the parent's focus chain.
    void leave(bool forward) {
        QWidget* w = this;
        // The chain is a ring, so coming back to this widget ends the search with the focus
        // unmoved; the guard bounds the walk as well.
        for (int guard = 0; guard < 1000; ++guard) {
            w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
            if (!w || w == this) return;
            // The four fields are in the same chain; stopping at one of them would keep the focus
            // inside.
            if (isAncestorOf(w)) continue;
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window())) {
                w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return;
            }
        }
    }

    void edited(SelecterEdit* field, const QString& text) {
        // An emptied field is an edit in progress: it is marked, so it counts as 0 when read, but
        // Update waits for a digit.
        if (text.isEmpty()) {
            field->changed = true;
            return;
        }
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        if (!ok || n < field->lower || n > field->upper) {
            // A number too long for 64 bits fails to convert and takes the upper bound, as a large
            // one does: 95 in a field limited to 89 becomes 89.
            const int bound = ok && n < field->lower ? field->lower : field->upper;
            {
                // Without the block setText() would emit textChanged and enter this method a
                // second time.
                const QSignalBlocker block(field);
                field->setText(QString::number(bound));
            }
            field->selectAll();
        }
        field->changed = true;
        ctrl_.fieldsEdited();
    }

    CLonLatCtrl& ctrl_;
};

// The extent is in hundredths of a millimetre, 2540 to the inch at 96 pixels: 160 x 24 pixels
// become 4233 x 635.
CLonLatCtrl::CLonLatCtrl() { loadExtent(QSize(160 * 2540 / 96, 24 * 2540 / 96)); }

CLonLatCtrl::~CLonLatCtrl() = default;

LonLatWidget* CLonLatCtrl::lonLatWidget() const { return dynamic_cast<LonLatWidget*>(widget()); }

QWidget* CLonLatCtrl::createWidget(QWidget* parent) {
    auto* w = new LonLatWidget(*this, parent);
    w->resize(160, 24);
    // The fields show the value at once: the host may read them before the event loop runs.
    for (int i = 0; i < 4; ++i) {
        const QSignalBlocker block(w->fields_[static_cast<size_t>(i)]);
        w->fields_[static_cast<size_t>(i)]->setText(texts_[static_cast<size_t>(i)]);
    }
    return w;
}

void CLonLatCtrl::onWindowCreated() {
    applyBounds();
    // Colours linked from another control take precedence over the host's ambient palette.
    if (!link_.hasColorSet()) palette_ = GetAmbientPalette();
    layout();
    showValue();
}

void CLonLatCtrl::OnAmbientPaletteChanged() {
    if (!link_.hasColorSet()) palette_ = GetAmbientPalette();
}

void CLonLatCtrl::setReferControl(const com::Ptr<com::IUnknown>& object) {
    // set() throws for an object of the wrong kind, and then the palette below is left as it was.
    link_.set(object);
    palette_ = link_.hasColorSet() ? link_.colours() : GetAmbientPalette();
    refresh();
}

QFont CLonLatCtrl::controlFont() const {
    com::Ptr<com::IDispatch> f = font();
    return f ? com::toQFont(com::fontDescriptionOf(f.get())) : QApplication::font();
}

void CLonLatCtrl::applyBounds() {
    LonLatWidget* w = lonLatWidget();
    if (!w) return;
    // Odd types run to 89 degrees and even ones to 179. Together with 59, 59 and the last fraction
    // the top is just under 90 or 180.
    w->fields_[0]->upper = (type_ & 1) ? 89 : 179;
    w->fields_[1]->upper = 59;
    w->fields_[2]->upper = 59;
    w->fields_[3]->upper = unit_ - 1;
}

void CLonLatCtrl::layout() {
    LonLatWidget* w = lonLatWidget();
    if (!w) return;
    const QFont f = controlFont();
    const QFontMetrics m(f);
    const int a = m.averageCharWidth(), wide = m.maxWidth(), t = m.height();
    const int edge = appearance() == 1 ? 3 : 0;  // SM_CXEDGE + SM_CXBORDER on each side
    for (int i = 0; i < 4; ++i) {
        // The first margin, one widest character, holds the letter. Fields are 4 average
        // characters wide at a pitch of 5, which leaves one for the dot. With a = 7, wide = 20 and
        // edge = 3 they start at 23, 58, 93 and 128.
        SelecterEdit* field = w->fields_[static_cast<size_t>(i)];
        field->setFont(f);
        field->setGeometry(edge + wide + 5 * a * i, edge, 4 * a, t);
    }
    // 19 is three pitches of 5 plus the last field's 4.
    w->setFixedSize(wide + 19 * a + 2 * edge, t + 2 * edge);
    w->laidOut_ = true;
    w->laidOutFont_ = com::fromQFont(f);
    w->update();
}

void CLonLatCtrl::setType(int16_t type) {
    type_ = type;
    applyBounds();
    setModified();
}

void CLonLatCtrl::setUnit(int16_t unit) {
    // coordinate() divides by the unit, so it must never be 0.
    unit_ = std::clamp<int16_t>(unit, 10, 256);
    applyBounds();
    setModified();
}

void CLonLatCtrl::setAppearanceAndLayout(int16_t value) {
    setAppearance(value);
    layout();
}

void CLonLatCtrl::setFontAndLayout(const com::Ptr<com::IDispatch>& f) {
    setFont(f);
    layout();
}

void CLonLatCtrl::setCoordinate(int32_t value) {
    value_ = value;
    showValue();
    setModified();
}

void CLonLatCtrl::showValue() {
    // Widened first, because the magnitude of INT32_MIN does not fit in 32 bits.
    const int64_t m = std::llabs(static_cast<int64_t>(value_));
    // The fraction is scaled and cut down: a remainder of 128 with unit 10 shows as 5, and 100
    // shows as 3.
    const int64_t parts[4] = {m / lonlat::kPerDegree, (m / lonlat::kPerMinute) % 60, (m / lonlat::kPerSecond) % 60,
                              (m % 256) * unit_ / 256};
    for (size_t i = 0; i < 4; ++i) texts_[i] = QString::number(parts[i]);
    if (LonLatWidget* w = lonLatWidget()) {
        for (size_t i = 0; i < 4; ++i) {
            // A value set from code must neither fire Update nor be cut to the bounds by edited().
            const QSignalBlocker block(w->fields_[i]);
            w->fields_[i]->setText(texts_[i]);
            w->fields_[i]->changed = false;
        }
        w->update();
    }
}

int32_t CLonLatCtrl::coordinate() {
    LonLatWidget* w = lonLatWidget();
    if (!w) return value_;
    bool changed = false;
    for (size_t i = 0; i < 4; ++i) {
        texts_[i] = w->fields_[i]->text();
        changed = changed || w->fields_[i]->changed;
    }
    // Converting back can lose part of a second: a remainder of 100 shown as 3 returns as 76. An
    // unedited value is therefore returned exactly as it was set.
    if (!changed) return value_;
    for (SelecterEdit* f : w->fields_) f->changed = false;
    const int64_t d = texts_[0].toLongLong(), mi = texts_[1].toLongLong(), s = texts_[2].toLongLong(),
                  fr = texts_[3].toLongLong();
    int64_t m = d * lonlat::kPerDegree + mi * lonlat::kPerMinute + s * lonlat::kPerSecond + fr * 256 / unit_;
    // A host may set a value whose degrees exceed the typing bounds, so the sum is capped before
    // it is narrowed.
    m = std::min<int64_t>(m, INT32_MAX);
    // The edit keeps the hemisphere the value was in.
    value_ = static_cast<int32_t>(value_ < 0 ? -m : m);
    return value_;
}

void CLonLatCtrl::fieldsEdited() {
    if (LonLatWidget* w = lonLatWidget()) {
        for (size_t i = 0; i < 4; ++i) texts_[i] = w->fields_[i]->text();
        w->update();
    }
    // The changed flags are still set here, so a handler that reads lCoordinate gets the new
    // number.
    fire(lonlat::Update);
}

void CLonLatCtrl::draw(QPainter& painter, const QRect& bounds, const control::ContinueDraw&) {
    const auto colour = [&](control::OLE_COLOR c) {
        return control::translateColor(c, palette_.isEmpty() ? control::stockPalette() : palette_).value_or(QColor(Qt::black));
    };
    const bool on = enabled();
    painter.fillRect(bounds, colour(on ? kWindow : kBtnFace));
    // The 3-D look is the sunken edge of two rings in the margin the layout keeps for it.
    if (appearance() == 1) {
        drawFrame(painter, bounds, colour(kBtnShadow), colour(kBtnHighlight));
        drawFrame(painter, bounds.adjusted(1, 1, -1, -1), colour(k3dDkShadow), colour(k3dLight));
    }
    painter.setFont(controlFont());
    painter.setPen(colour(on ? kWindowText : kGrayText));
    // The extent types keep this blank. The letter follows the sign of the stored value, and 0
    // counts as east or north.
    QString letter = QStringLiteral(" ");
    if (type_ == lumvixTypeLongitude) letter = value_ < 0 ? QStringLiteral("W") : QStringLiteral("E");
    else if (type_ == lumvixTypeLatitude) letter = value_ < 0 ? QStringLiteral("S") : QStringLiteral("N");
    LonLatWidget* w = lonLatWidget();
    // The letter and the dots are placed from the fields' geometry, so without a laid-out widget
    // only the ground and the edge are drawn.
    if (!w || !w->laidOut_) return;
    const QFontMetrics m(controlFont());
    auto centredAt = [&](int x, int y, const QString& text) {
        const int width = m.horizontalAdvance(text);
        painter.drawText(QPoint(bounds.left() + x - width / 2, bounds.top() + y + m.ascent()), text);
    };
    const QRect first = w->fields_[0]->geometry();
    centredAt(first.left() / 2, first.top(), letter);
    for (size_t i = 0; i < 3; ++i) {
        const QRect left = w->fields_[i]->geometry(), right = w->fields_[i + 1]->geometry();
        // The dot sits midway between one field's right side and the next one's left: fields at 23
        // and 58, 28 wide, give (51 + 58) / 2 = 54.
        centredAt((left.left() + left.width() + right.left()) / 2, left.top(), QStringLiteral("."));
    }
}

void CLonLatCtrl::exchangeProperties(control::PropertyExchange& px) {
    ControlCore::exchangeProperties(px);
    // Taken on saving as well as on loading, so the sequence advances with either.
    const auto typeDefault = static_cast<int16_t>(typeCounter.fetch_add(1) % 4);
    px.exchange("Type", type_, typeDefault);
    px.exchange("Unit", unit_, int16_t{10});
    px.exchange("lCoordinate", value_, int32_t{0});
    if (px.isLoading()) {
        // A stored unit bypasses setUnit(), so its range is enforced here before showValue() uses
        // it.
        unit_ = std::clamp<int16_t>(unit_, 10, 256);
        applyBounds();
        showValue();
        layout();
    }
}

}  // namespace chartui
