/*
 * Draws a page title over an existing control, lays out a scrolling column of buttons and paints
 * buttons that let the page shine through. The title works as an event filter that replaces the
 * control's paint. The list ties each item to one button and scrolls by moving the buttons; it
 * needs its buttons and items before SetLayout, and SetLayout before Relayout. A transparent
 * button captures what lies beneath it, then blends its content over a copy of that capture in two
 * work images shared by the process, which a reference count keeps alive.
 */
#include "navpilot/shell/page_controls.h"

#include "geostore/gdi/font_faces.h"
#include "navpilot/shell/key_message.h"
#include "navpilot/shell/page_template.h"
#include "navpilot/shell/page_view.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace navpilot {

namespace {

// The lowest byte is red, so 0xFFC0C0 becomes red 192, green 192, blue 255, a light blue.
QColor colorOf(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QFont faceFont(const char* face, int cellHeight) {
    geostore::gdi::installJapaneseFaceSubstitutions();
    QFont font(QString::fromUtf8(face));
    font.setPixelSize(cellHeight);
    return font;
}

}  // namespace

// ---- page title ---------------------------------------------------------------------------------

CPageTitle::CPageTitle() = default;

CPageTitle::~CPageTitle() { Detach(); }

// An earlier control is let go first, even when the new one is null, so a failed call leaves the
// title attached to nothing.
bool CPageTitle::Attach(QWidget* control) {
    Detach();
    if (!control) return false;
    control_ = control;
    control->installEventFilter(this);
    // A static that goes first takes the title's hold on it along.
    connect(control, &QObject::destroyed, this, [this] { control_ = nullptr; });
    control->update();
    return true;
}

// Undoes both hooks of Attach. Without the disconnect, the later death of a released control would
// clear control_ while it already points to another one. The update lets the control repaint its
// own text.
void CPageTitle::Detach() {
    if (!control_) return;
    control_->removeEventFilter(this);
    disconnect(control_, nullptr, this, nullptr);
    control_->update();
    control_ = nullptr;
}

void CPageTitle::Paint(QPainter& painter, const QRect& client, const QString& text) const {
    painter.save();
    painter.setFont(faceFont(faceName_, cellHeight_));
    painter.setBackgroundMode(transparent_ ? Qt::TransparentMode : Qt::OpaqueMode);
    painter.setPen(colorOf(textColor_));
    painter.drawText(client, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.restore();
}

// Returning true ends the paint event here, so the control does not draw its own text over the
// title. The text is read at each paint, which makes a changed label text appear without a new
// Attach.
bool CPageTitle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_ && event->type() == QEvent::Paint) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(control_))
            text = label->text();
        else
            text = control_->windowTitle();
        QPainter painter(control_);
        Paint(painter, control_->rect(), text);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// ---- button list --------------------------------------------------------------------------------

CButtonList::CButtonList() = default;
CButtonList::~CButtonList() = default;

bool CButtonList::Create(QWidget* parent, const QRect& rect, int32_t firstId, int32_t lastId) {
    const QFont font = parent ? parent->font() : QFont();
    for (int i = 0; i < kButtonCount; ++i) {
        // The hook receives the hidden style and may change it; the flags are applied only after
        // it returns.
        uint32_t style = kItemHidden;
        QAbstractButton* button = CreateButton(&style);
        if (!button) return false;
        // Stored before SetupButton runs, so that Clear can still destroy this button when the
        // setup fails.
        buttons_[i] = button;
        char text[8];
        std::snprintf(text, sizeof text, "BL%02d", i);
        button->setParent(parent);
        button->setText(QString::fromLatin1(text));
        button->setGeometry(rect);
        button->setProperty("commandId", firstId + i);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setEnabled(!(style & kItemDisabled));
        button->setVisible(!(style & kItemHidden));
        button->setFont(font);
        if (!SetupButton(button)) return false;
    }
    firstId_ = firstId;
    lastId_ = lastId;
    position_ = 0;
    created_ = true;
    return true;
}

bool CButtonList::AddItem(const std::string& text) {
    // One item per button: a longer list would name buttons that do not exist.
    if (static_cast<int>(items_.size()) >= kButtonCount) return false;
    items_.push_back(text);
    return true;
}

// Item i goes to button i for good. Items added after this call get their text only when it is
// called again.
bool CButtonList::SetLayout(CPageView* page, int32_t firstMarker, int32_t endMarker, int32_t secondMarker) {
    page_ = page;
    firstMarker_ = firstMarker;
    endMarker_ = endMarker;
    secondMarker_ = secondMarker;
    for (size_t i = 0; i < items_.size(); ++i)
        if (buttons_[i]) buttons_[i]->setText(QString::fromStdString(items_[i]));
    return true;
}

// The highest index that may stand at the top: 16 items with 5 per page give 11, and a list that
// fits on one page gives 0.
int32_t CButtonList::maxPosition() const { return std::max<int32_t>(0, static_cast<int32_t>(items_.size()) - perPage_); }

bool CButtonList::Relayout() {
    QWidget* first = page_ ? page_->GetItem(firstMarker_) : nullptr;
    QWidget* end = page_ ? page_->GetItem(endMarker_) : nullptr;
    QWidget* second = page_ ? page_->GetItem(secondMarker_) : nullptr;
    // A missing marker is no failure: the previous measurements and button places stay as they
    // are.
    if (!first || !end || !second) return true;
    // The markers in screen terms, so that they may live in any window of the page.
    auto screenRect = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    const QRect f = screenRect(first), e = screenRect(end), s2 = screenRect(second);
    buttonHeight_ = f.height();
    // The gap is the distance from the bottom of the first marker to the top of the second: tops
    // at 100 and 140 with a height of 30 give 10.
    gap_ = s2.top() - (f.top() + f.height());
    const int32_t span = (e.top() + e.height()) - f.top();
    const int32_t step = buttonHeight_ + gap_;
    int32_t n = 0;
    // Markers that overlap or have no height can make the step zero or negative. The division is
    // then skipped, n stays 0 and no button is placed in the column.
    if (step > 0) {
        n = span / step;
        // The last button needs no gap after it.
        if (span - (n * step - gap_) >= buttonHeight_) ++n;
    }
    perPage_ = std::clamp<int32_t>(n, 0, kButtonCount);
    QWidget* parent = nullptr;
    for (QAbstractButton* b : buttons_)
        if (b) {
            parent = b->parentWidget();
            break;
        }
    firstRect_ = f;
    if (parent) firstRect_.moveTopLeft(parent->mapFromGlobal(f.topLeft()));
    // Must follow the new perPage_, on which maxPosition depends. With 16 items at position 11,
    // growing from 5 to 8 per page pulls the position back to 8.
    position_ = std::min(position_, maxPosition());
    placeButtons();
    return true;
}

// Shows the window of items that starts at position_. With position 3 and 5 per page, buttons 3 to
// 7 are placed, button 3 on the first marker and each next one a step lower. The others are moved
// far outside the parent and disabled, so that they cannot take the keyboard focus while out of
// sight.
void CButtonList::placeButtons() {
    const int32_t count = static_cast<int32_t>(items_.size());
    for (int32_t i = 0; i < kButtonCount; ++i) {
        QAbstractButton* b = buttons_[i];
        if (!b) continue;
        if (i >= position_ && i < position_ + perPage_ && i < count) {
            b->setEnabled(true);
            b->setGeometry(firstRect_.translated(0, (i - position_) * (buttonHeight_ + gap_)));
            b->update();
            b->show();
        } else {
            b->setEnabled(false);
            b->setGeometry(QRect(QPoint(-1000, -1000), b->size()));
            b->show();
        }
    }
}

bool CButtonList::Scroll(int32_t delta) {
    // The sum is made in 64 bits, so a very large delta is clamped to an end of the list instead
    // of overflowing.
    const int32_t target = std::clamp<int64_t>(static_cast<int64_t>(position_) + delta, 0, maxPosition());
    if (target == position_) return false;
    position_ = target;
    placeButtons();
    return true;
}

// The page keys, home and end count as used even when the position stays the same. An arrow is
// used only on the edge button of the window and only while there is more to scroll; otherwise
// false leaves it to the dialog.
bool CButtonList::OnKey(int32_t focusId, uint32_t virtualKey) {
    const int32_t n = perPage_, m = maxPosition(), first = firstId_;
    int32_t focusTo = -1;
    switch (virtualKey) {
    case VK_PRIOR: position_ = std::max(0, position_ - n); break;
    case VK_NEXT: position_ = std::min(m, position_ + n); break;
    case VK_END: position_ = m; break;
    case VK_HOME: position_ = 0; break;
    case VK_UP:
        if (focusId != first + position_ || position_ <= 0) return false;
        --position_;
        focusTo = position_;
        break;
    case VK_DOWN:
        // With first ID 100, 5 per page and position 2, the bottom button is 106. Down there moves
        // the position to 3 and the focus to button index 7, which is ID 107.
        if (focusId != first + n - 1 + position_ || position_ >= m) return false;
        ++position_;
        focusTo = n + position_ - 1;
        break;
    default: return false;
    }
    placeButtons();
    // Comes after placeButtons because the button scrolled into view was disabled until then, and
    // Qt gives no focus to a disabled widget.
    if (focusTo >= 0 && focusTo < kButtonCount && buttons_[focusTo]) buttons_[focusTo]->setFocus();
    return true;
}

int32_t CButtonList::GetVisibleRange(int32_t* firstId, int32_t* lastId) const {
    if (firstId) *firstId = firstId_;
    if (lastId) *lastId = firstId_ + perPage_ - 1;
    return perPage_;
}

int32_t CButtonList::GetState(int32_t* position, int32_t* itemCount, int32_t* perPage) const {
    if (position) *position = position_;
    if (itemCount) *itemCount = static_cast<int32_t>(items_.size());
    if (perPage) *perPage = perPage_;
    return perPage_;
}

void CButtonList::GetScrollState(bool* canScrollUp, bool* canScrollDown) const {
    if (canScrollUp) *canScrollUp = position_ > 0;
    if (canScrollDown) *canScrollDown = position_ < maxPosition();
}

// Buttons go back through the page's hook, and their slots become null so that a second call
// destroys nothing twice. The page and marker IDs are kept.
void CButtonList::Clear() {
    position_ = 0;
    for (QAbstractButton*& b : buttons_)
        if (b) {
            DestroyButton(b);
            b = nullptr;
        }
    created_ = false;
    items_.clear();
}

// ---- transparent button -------------------------------------------------------------------------

namespace {

// The two work images every transparent button of the process draws through.
struct SharedWork {
    // Counts the buttons that hold buffers, not the images. Image 0 takes the background and then
    // the finished button, image 1 the content.
    int count = 0;
    QImage* images[2] = {nullptr, nullptr};
};
SharedWork& shared() {
    static SharedWork work;
    return work;
}

// The rows follow the order of TransparentButtonState, which indexes them directly; each holds
// face, text and frame.
constexpr ButtonStateColors kDefaultColors[5] = {
    {0xC0C0C0, 0xFFFFFF, 0xFFFFFF},  // normal
    {0x808080, 0x000000, 0xFFFFFF},  // pressed
    {0xFFC0C0, 0xFFFFFF, 0xFFFFFF},  // focused
    {0x000000, 0xFFFFFF, 0xFFFFFF},  // disabled
    {0xC0C0C0, 0xFF80FF, 0xFFFFFF},  // hot
};

}  // namespace

void BlendTransparentButton(QImage& work, const QImage& content, int width, int height, const ButtonStateColors& colors) {
    const int w = std::min({width, kWorkImageWidth, work.width(), content.width()});
    const int h = std::min({height, kWorkImageHeight, work.height(), content.height()});
    const int face[3] = {int(colors.face & 0xFF), int((colors.face >> 8) & 0xFF), int((colors.face >> 16) & 0xFF)};
    const int text[3] = {int(colors.text & 0xFF), int((colors.text >> 8) & 0xFF), int((colors.text >> 16) & 0xFF)};
    const int frame[3] = {int(colors.frame & 0xFF), int((colors.frame >> 8) & 0xFF), int((colors.frame >> 16) & 0xFF)};
    for (int y = 0; y < h; ++y) {
        uchar* out = work.scanLine(y);
        const uchar* in = content.constScanLine(y);
        // The edges are tested against the full size, not the clipped one: a button 60 high gets
        // no bottom frame row, since only 50 rows are drawn.
        const bool edgeRow = y == 0 || y == height - 1;
        for (int x = 0; x < w; ++x) {
            const bool edge = edgeRow || x == 0 || x == width - 1;
            for (int ch = 0; ch < 3; ++ch) {
                const int weight = in[x * 3 + ch];
                // White content yields the face colour and black the text colour, with smoothed
                // glyph edges in between. A face of 192 on white over a background of 100 gives
                // 192 × 240 / 255 = 180 plus 100 × 15 / 255 = 5, so 185. The two shares add up to
                // at most 255 and fit the byte.
                const int c = edge ? frame[ch] : face[ch] * weight / 255 + (255 - weight) * text[ch] / 255;
                out[x * 3 + ch] = static_cast<uchar>(c * 240 / 255 + out[x * 3 + ch] * 15 / 255);
            }
        }
    }
}

void DrawButtonContent(QImage& content, const QRect& client, const QString& text, const QFont& font,
                       const QImage* image, int imagePosition, int contentFlags, bool pressed) {
    // White means "face only" to the blend, so whatever is left undrawn here shows the face
    // colour.
    content.fill(Qt::white);
    QPainter p(&content);
    const int shift = pressed ? 1 : 0;
    const bool withImage = (contentFlags & 2) && image && !image->isNull();
    if (withImage) {
        // Window rectangles: right is one past the last column.
        const int right = client.left() + client.width();
        // Half of the 32 pixel image goes above the middle: a height of 50 puts its top at 9.
        const int y = client.top() + client.height() / 2 - 16;
        int x = client.left() + 8;
        if (imagePosition == 1) x = client.left() + client.width() / 2 - 16;
        if (imagePosition == 2) x = right - 16;
        p.drawImage(QPoint(x + shift, y + shift), *image);
    }
    if ((contentFlags & 1) && !text.isEmpty()) {
        p.setFont(font);
        p.setPen(Qt::black);
        const QRect r = client.translated((withImage ? 40 : 8) + shift, shift);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
}

CTransparentButton::CTransparentButton(QWidget* parent) : CHoverButton(parent) {
    std::copy(std::begin(kDefaultColors), std::end(kDefaultColors), colors_.begin());
    // Nothing is erased: what shows around the text is the captured page.
    setAttribute(Qt::WA_NoSystemBackground);
}

CTransparentButton::~CTransparentButton() { ReleaseBuffers(); }

bool CTransparentButton::CreateBuffers() {
    // A button that already has its buffer holds its reference; counting it again would keep the
    // shared images from ever being freed.
    if (!backBuffer_.isNull()) return true;
    SharedWork& work = shared();
    if (work.count == 0) {
        for (QImage*& image : work.images) {
            image = new QImage(kWorkImageWidth, kWorkImageHeight, QImage::Format_RGB888);
            if (image->isNull()) {
                for (QImage*& made : work.images) {
                    delete made;
                    made = nullptr;
                }
                return false;
            }
        }
    }
    QImage back(kWorkImageWidth, kWorkImageHeight, QImage::Format_RGB888);
    if (back.isNull()) {
        // A count of 0 means this very call made the shared images and nobody else uses them, so
        // they are freed again.
        if (work.count == 0)
            for (QImage*& made : work.images) {
                delete made;
                made = nullptr;
            }
        return false;
    }
    back.fill(Qt::black);
    backBuffer_ = std::move(back);
    ++work.count;
    recapture_ = true;
    return true;
}

void CTransparentButton::ReleaseBuffers() {
    // The back buffer doubles as the mark of a held reference, so repeated calls and the
    // destructor lower the count only once.
    if (backBuffer_.isNull()) return;
    backBuffer_ = QImage();
    SharedWork& work = shared();
    if (--work.count == 0)
        for (QImage*& image : work.images) {
            delete image;
            image = nullptr;
        }
}

int CTransparentButton::SharedBufferCount() { return shared().count; }

const QImage* CTransparentButton::SharedWorkImage(int index) { return shared().images[index]; }

void CTransparentButton::SetColors(int state, COLORREF face, COLORREF text, COLORREF frame) {
    if (state < 0 || state >= static_cast<int>(colors_.size())) return;
    colors_[state] = {face, text, frame};
    update();
}

void CTransparentButton::SetContent(int flags) {
    contentFlags_ = flags;
    update();
}

void CTransparentButton::SetImagePosition(int position) {
    imagePosition_ = position;
    update();
}

bool CTransparentButton::SetImage(const QImage* image) {
    image_ = image;
    update();
    return true;
}

// The order is the precedence: a disabled button never looks hot, and a pressed one looks pressed
// even under the pointer. DrawItem applies the same order to its record.
int CTransparentButton::CurrentState() const {
    if (!isEnabled()) return kStateDisabled;
    if (isDown()) return kStatePressed;
    if (IsHot()) return kStateHot;
    if (hasFocus() && GetFocusRectFlag()) return kStateFocused;
    return kStateNormal;
}

QFont CTransparentButton::TextFont() const { return faceFont("ＭＳ Ｐゴシック", 12); }

void CTransparentButton::moveEvent(QMoveEvent* event) {
    CHoverButton::moveEvent(event);
    // The capture fits one place on the page only. It is just marked stale here and taken again at
    // the next paint, so several moves in a row cost one capture.
    recapture_ = true;
}

void CTransparentButton::resizeEvent(QResizeEvent* event) {
    CHoverButton::resizeEvent(event);
    recapture_ = true;
}

// The page under the button, as the page itself draws it, into the back buffer: the page's own
// background, then the controls below the button in stacking order. The button and what lies above
// it are left out, and so is anything that is being painted around this drawing (the button is
// not painted again from inside its own paint).
void CTransparentButton::captureBackground() {
    backBuffer_.fill(Qt::black);
    QWidget* parent = parentWidget();
    if (!parent) return;
    const QRect area(geometry().topLeft(), QSize(std::min(width(), kWorkImageWidth), std::min(height(), kWorkImageHeight)));
    // Rendering the page may reach this button again; the flag makes that nested paintEvent return
    // at once.
    capturing_ = true;
    parent->render(&backBuffer_, QPoint(0, 0), QRegion(area), QWidget::DrawWindowBackground);
    // Qt keeps child widgets in stacking order from the bottom up, so the loop can stop at this
    // button: what follows lies above it.
    for (QObject* child : parent->children()) {
        auto* below = qobject_cast<QWidget*>(child);
        if (!below) continue;
        if (below == this) break;
        if (below->isWindow() || below->isHidden()) continue;
        const QRect overlap = below->geometry() & area;
        if (overlap.isEmpty()) continue;
        // The target is relative to the button, the source to the sibling. For a button at (100,
        // 50) and a 40 × 30 sibling at (90, 40), the sibling's part from (10, 10), 30 × 20 in
        // size, lands at (0, 0) of the buffer.
        below->render(&backBuffer_, overlap.topLeft() - area.topLeft(), QRegion(overlap.translated(-below->pos())),
                      QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    capturing_ = false;
}

void CTransparentButton::paintEvent(QPaintEvent* event) {
    if (capturing_) return;
    // Without CreateBuffers the button is painted as an ordinary hover button.
    if (backBuffer_.isNull()) {
        CHoverButton::paintEvent(event);
        return;
    }
    if (recapture_) {
        captureBackground();
        recapture_ = false;
    }
    QPainter painter(this);
    DrawItem({.painter = &painter, .rect = rect(), .selected = isDown(), .focus = hasFocus(), .disabled = !isEnabled()});
}

void CTransparentButton::DrawItem(const DrawItemRecord& record) {
    SharedWork& work = shared();
    if (backBuffer_.isNull() || !work.images[0]) {
        CHoverButton::DrawItem(record);
        return;
    }
    // The state comes from the record, so a caller can draw a state the widget is not in; only
    // hovering and the focus flag are asked of the button itself.
    int state = kStateNormal;
    if (record.disabled)
        state = kStateDisabled;
    else if (record.selected)
        state = kStatePressed;
    else if (IsHot())
        state = kStateHot;
    else if (record.focus && GetFocusRectFlag())
        state = kStateFocused;
    QImage& back = *work.images[0];
    QImage& content = *work.images[1];
    // The blend overwrites its background, so it works on a copy. Blending into backBuffer_ itself
    // would add the button on top of its previous look at every repaint.
    for (int y = 0; y < kWorkImageHeight; ++y)
        std::copy_n(backBuffer_.constScanLine(y), kWorkImageWidth * 3, back.scanLine(y));
    DrawButtonContent(content, record.rect, text(), TextFont(), image_, imagePosition_, contentFlags_, state == kStatePressed);
    BlendTransparentButton(back, content, record.rect.width(), record.rect.height(), colors_[state]);
    // A button larger than the work image is drawn only in its top left 300 × 50 pixels.
    const int w = std::min(record.rect.width(), kWorkImageWidth), h = std::min(record.rect.height(), kWorkImageHeight);
    record.painter->drawImage(record.rect.topLeft(), back, QRect(0, 0, w, h));
}

}  // namespace navpilot
