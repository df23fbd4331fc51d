#include "navpilot/pages/navigation/page_background.h"

#include "geostore/gdi/colorref.h"
#include "navpilot/shell/loaded_picture.h"
#include "navpilot/shell/page_view.h"
#include "navpilot/shell/skin_table.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace navpilot {

namespace {

QColor colorOf(COLORREF c) {
    return QColor(geostore::gdi::redOf(c), geostore::gdi::greenOf(c), geostore::gdi::blueOf(c));
}

}  // namespace

bool DrawPageBackground(QPainter& painter, const QRect& rect, CSkinTable& skin, int kind) {
    const CLoadedPicture* strip = skin.GetFrameBitmap(1);
    if (!strip) return false;
    const QPaintDevice& device = *painter.device();
    const QSize stripSize = strip->GetSize(device);
    // A picture without size would never step on: one tile, then stop.
    const int stripStep = std::max(1, stripSize.width());
    for (int x = 0; x < rect.width(); x += stripStep)
        strip->Draw(painter, QRect(QPoint(rect.left() + x, rect.top()), stripSize), false);
    const int stripHeight = stripSize.height();

    const CLoadedPicture* tile = skin.GetBackgroundBitmap(kind);
    if (!tile) return false;
    const QColor fill = colorOf(skin.GetBackgroundValue(kind));
    const QSize tileSize = tile->GetSize(device);
    const int columnStep = std::max(1, tileSize.width());
    const int rowStep = std::max(1, tileSize.height());
    for (int row = 0; row < rect.height(); row += rowStep) {
        for (int column = 0; column < rect.width(); column += columnStep) {
            const QRect at(QPoint(rect.left() + column, rect.top() + row + stripHeight), tileSize);
            if (row == 0) tile->Draw(painter, at, false);
            else painter.fillRect(at, fill);
        }
    }
    return true;
}

bool DrawPageBackground(const CPageView& page, QPainter& painter, CSkinTable& skin, int kind) {
    const QWidget* surface = page.GetSurface();
    if (!surface) return false;
    // The surface is the page scrolled: its rectangle starts at the page's scrolled origin.
    return DrawPageBackground(painter, surface->rect(), skin, kind);
}

CPageSkin::CPageSkin(CSkinTable* skin, EraseHandler erase, TextColorChooser chooser)
    : skin_(skin), erase_(std::move(erase)), chooser_(std::move(chooser)) {}

void CPageSkin::Attach(CPageView& page) {
    page_ = &page;
    if (QWidget* surface = page.GetSurface()) surface->installEventFilter(this);
    ApplyTextColor(page);
}

void CPageSkin::ApplyTextColor(CPageView& page) {
    if (!skin_) return;
    const QColor colors[] = {colorOf(skin_->GetColor(0)), colorOf(skin_->GetColor(1))};
    // Push buttons wear the skin's button colours: their own face under their text, so that a
    // button reads on every background, and a face and text of their own when disabled, so that a
    // disabled "次へ" is told from an enabled one at a glance.
    const QColor face = colorOf(skin_->GetButtonColor(0)), faceText = colorOf(skin_->GetButtonColor(5));
    const QColor disabledFace = colorOf(skin_->GetButtonColor(4)), disabledText = colorOf(skin_->GetButtonColor(9));
    constexpr QPalette::ColorGroup kEnabledGroups[] = {QPalette::Active, QPalette::Inactive};
    for (const PageItem& item : page.GetTemplate().items) {
        if (item.kind != PageItemKind::Static && item.kind != PageItemKind::Button) continue;
        QWidget* w = page.GetItem(item.id);
        if (!w) continue;
        const QColor& text = colors[chooser_ && chooser_(item.id) == 1 ? 1 : 0];
        QPalette palette = w->palette();
        auto* push = qobject_cast<QPushButton*>(w);
        if (push && !push->isCheckable()) {
            const bool same = palette.color(QPalette::Active, QPalette::Button) == face &&
                              palette.color(QPalette::Active, QPalette::ButtonText) == faceText &&
                              palette.color(QPalette::Disabled, QPalette::Button) == disabledFace &&
                              palette.color(QPalette::Disabled, QPalette::ButtonText) == disabledText;
            if (same) continue;  // unchanged colours leave the palette alone: setting one repaints
            for (const QPalette::ColorGroup group : kEnabledGroups) {
                palette.setColor(group, QPalette::Button, face);
                palette.setColor(group, QPalette::ButtonText, faceText);
                palette.setColor(group, QPalette::WindowText, faceText);
                palette.setColor(group, QPalette::Highlight, colorOf(skin_->GetButtonColor(8)));  // under the pointer
            }
            palette.setColor(QPalette::Disabled, QPalette::Button, disabledFace);
            palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
            palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
            w->setPalette(palette);
            continue;
        }
        // Statics and choices lie on the page: the page's text colour. Radio buttons draw their text
        // in the window text colour, push buttons theirs in the button text colour: a button item
        // takes both. A disabled one keeps the style's greyed text.
        const bool button = item.kind == PageItemKind::Button;
        if (palette.color(QPalette::WindowText) == text && (!button || palette.color(QPalette::ButtonText) == text))
            continue;
        for (const QPalette::ColorGroup group : kEnabledGroups) {
            palette.setColor(group, QPalette::WindowText, text);
            if (button) palette.setColor(group, QPalette::ButtonText, text);
        }
        w->setPalette(palette);
    }
}

bool CPageSkin::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint || !page_ || watched != page_->GetSurface()) return false;
    // The scheme may have changed since the last paint (day and night).
    ApplyTextColor(*page_);
    auto* surface = static_cast<QWidget*>(watched);
    QPainter painter(surface);
    lastErase_ = erase_ ? erase_(painter) : false;
    // Whatever the skin left unpainted shows the pane beneath, as an unerased window would.
    return true;
}

}  // namespace navpilot
