/*
 * Paints a flat frame over a combo box, keeps a list of recent texts in it and turns the Enter key
 * into a posted event. The mouse handlers only choose a frame state; the next paint draws it over
 * what the base class painted. The search text box joins the pieces: its edit field posts the
 * notification, and its history goes to the profile and comes back through AddHistory(). Field and
 * box share two members of the field to recognise a key that passes through both.
 */
#include "desktop/glance/combo_boxes.h"

#include "desktop/glance/frame_3d.h"

#include "platform/profile/app_profile.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <string>

namespace glance {
namespace {

constexpr int kDefaultButtonWidth = 16;

}  // namespace

// ---- FlatComboBox

FlatComboBox::FlatComboBox(QWidget* parent) : FilterComboBox(parent) { setAttribute(Qt::WA_Hover); }

int FlatComboBox::ButtonWidth() {
    if (const QLineEdit* edit = lineEdit()) {
        // Takes the frame to be as thick across as it is down: a box of 118 by 22 with a field of
        // 96 by 18 gives 22 - 4 = 18. The result is kept for a time when the box has no field.
        buttonWidth_ = (width() - edit->width()) - (height() - edit->height());
        return buttonWidth_;
    }
    if (buttonWidth_ == 0)
        buttonWidth_ = kDefaultButtonWidth;
    return buttonWidth_;
}

void FlatComboBox::DrawFrame(QPainter& p, FrameState state) {
    const QColor face = palette().color(QPalette::Button);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    QRect r = rect();

    if (state == FrameState::Flat)
        Draw3dRect(p, r, face, face);
    else
        Draw3dRect(p, r, shadow, light);
    r.adjust(1, 1, -1, -1);
    const QColor second = isEnabled() ? face : light;
    Draw3dRect(p, r, second, second);
    r.adjust(1, 1, -1, -1);

    // Moves the left edge only. In a box of 100 by 20 with a 16 pixel button, r now spans x 2 to
    // 97, so the left edge goes to 2 + 96 - 16 = 82.
    r.setLeft(r.left() + r.width() - ButtonWidth());
    Draw3dRect(p, r, face, face);
    r.adjust(1, 1, -1, -1);
    Draw3dRect(p, r, face, face);

    if (!isEnabled())
        return;
    r.adjust(0, -1, 0, 1);
    switch (state) {
    case FrameState::Flat:
        Draw3dRect(p, r, light, light);
        r.setLeft(r.left() - 1);
        Draw3dRect(p, r, light, light);
        break;
    case FrameState::Hot: Draw3dRect(p, r, light, shadow); break;
    case FrameState::Pressed:
        r.translate(1, 1);
        Draw3dRect(p, r, shadow, light);
        break;
    }
}

void FlatComboBox::paintEvent(QPaintEvent* event) {
    FilterComboBox::paintEvent(event);
    // Made after the base class has finished, as only one painter may be active on a widget at a
    // time.
    QPainter p(this);
    DrawFrame(p, state_);
}

void FlatComboBox::setState(FrameState state) {
    if (state_ == state)
        return;
    state_ = state;
    update();
}

void FlatComboBox::enterEvent(QEnterEvent* event) {
    // While the left button is held the pressed look stays, wherever the pointer goes; the release
    // picks the next state.
    if (!pressed_)
        setState(FrameState::Hot);
    FilterComboBox::enterEvent(event);
}

void FlatComboBox::leaveEvent(QEvent* event) {
    if (!pressed_)
        setState(FrameState::Flat);
    FilterComboBox::leaveEvent(event);
}

void FlatComboBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        setState(FrameState::Pressed);
    }
    FilterComboBox::mousePressEvent(event);
}

void FlatComboBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
        setState(underMouse() ? FrameState::Hot : FrameState::Flat);
    }
    FilterComboBox::mouseReleaseEvent(event);
}

// ---- HistoryComboBox

HistoryComboBox::HistoryComboBox(QWidget* parent) : FlatComboBox(parent) {
    // The list changes only through AddHistory.
    setInsertPolicy(QComboBox::NoInsert);
}

void HistoryComboBox::AddHistory(const QString& text) {
    if (text.isEmpty())
        return;
    // A match is removed and inserted anew, so the latest spelling replaces the old one. With 21
    // different texts a new one first drops index 20, the oldest, and the count is 21 again.
    const int found = findText(text, Qt::MatchFixedString);
    if (found >= 0)
        removeItem(found);
    else if (count() > limit_)
        removeItem(limit_);
    insertItem(0, text);
    setCurrentIndex(0);
}

// ---- CReturnKeyEdit

QEvent::Type PostedNotification::EventType() {
    // Registered once, on the first call; a second registration would give a type that receivers
    // do not compare equal.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void CReturnKeyEdit::PostNotifyMessage() {
    if (!receiver_ || message_ == 0)
        return;
    // The event queue takes ownership of the event, and the receiver handles it after the key
    // press has returned. receiver_ becomes null by itself when the receiver is destroyed.
    QCoreApplication::postEvent(receiver_.data(), new PostedNotification(message_, wParam_, lParam_));
}

void CReturnKeyEdit::SetNotifyMessage(QObject* receiver, uint32_t message, intptr_t wParam, intptr_t lParam) {
    receiver_ = receiver;
    message_ = message;
    wParam_ = wParam;
    lParam_ = lParam;
}

void CReturnKeyEdit::keyPressEvent(QKeyEvent* event) {
    // Compares addresses only, which works because Qt passes the same event object from the field
    // on to the box.
    const bool handedBack = inBox_ && event == leftToBox_;
    if (!inBox_)
        leftToBox_ = nullptr;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !handedBack)
        PostNotifyMessage();
    QLineEdit::keyPressEvent(event);
    // Must follow the base call, which decides whether the key is accepted or left to the parent.
    if (!inBox_ && !event->isAccepted())
        leftToBox_ = event;
}

// ---- SearchTextComboBox

SearchTextComboBox::SearchTextComboBox(QWidget* parent) : HistoryComboBox(parent) {
    setEditable(true);
    edit_ = new CReturnKeyEdit(this);
    // The box takes ownership of this field and deletes the one setEditable() made.
    setLineEdit(edit_);
    setInsertPolicy(QComboBox::NoInsert);
}

void SearchTextComboBox::SetEnterNotify(QObject* receiver, uint32_t message, intptr_t wParam, intptr_t lParam) {
    edit_->SetNotifyMessage(receiver, message, wParam, lParam);
}

void SearchTextComboBox::keyPressEvent(QKeyEvent* event) {
    edit_->inBox_ = true;
    HistoryComboBox::keyPressEvent(event);
    edit_->inBox_ = false;
    // The key has been through both; the next one may be made at the same address.
    edit_->leftToBox_ = nullptr;
}

void SearchTextComboBox::Save() {
    const int n = count();
    profile::WriteProfileInt(Name(), "History.Count", n);
    // Written from the bottom up, because Load() puts each text on top. A list c, b, a with c
    // newest is stored as a, b, c, and adding them in that order gives c, b, a again.
    for (int i = 0; i < n; ++i)
        profile::WriteProfileString(Name(), "History.Text-" + std::to_string(i), itemText(n - 1 - i).toStdString());
}

void SearchTextComboBox::Load() {
    const int32_t n = profile::GetProfileInt(Name(), "History.Count", 0);
    // Stops at the stored count, so entries left by a longer list are not read; a count of 0 or
    // less loads nothing.
    for (int32_t i = 0; i < n; ++i) {
        const std::string text = profile::GetProfileString(Name(), "History.Text-" + std::to_string(i));
        if (!text.empty())
            AddHistory(QString::fromStdString(text));
    }
}

}  // namespace glance
