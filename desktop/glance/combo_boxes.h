#pragma once
// The combo boxes of the desktop bar's quick search: FilterComboBox (its edit field known),
// FlatComboBox (a flat frame that rises while the pointer is over the box and sinks while the left
// button is held in it), HistoryComboBox (recent texts, newest first) and SearchTextComboBox (the
// history kept in the profile, and an edit field that reports the Enter key).
//
// The flat frame, drawn over the box's own painting ring by ring from the outside in
// (t = top and left colour, b = bottom and right; Button = face, Dark = shadow, Light = highlight):
//   | ring                       | flat            | hot           | pressed                 |
//   |----------------------------|-----------------|---------------|-------------------------|
//   | 1 outer                    | Button/Button   | Dark/Light    | Dark/Light              |
//   | 2 (Light/Light if disabled)| Button/Button   | Button/Button | Button/Button           |
//   | 3, 4 around the button     | Button/Button   | Button/Button | Button/Button           |
//   | 5 the button (enabled only)| Light/Light and | Light/Dark    | moved by (1, 1),        |
//   |  one pixel taller          | again 1 px left |               | Dark/Light              |
// The button is ButtonWidth() wide: the box's width beyond its edit field less its height beyond
// it; 16 for a box without an edit field until one was measured. Each box keeps its own state.
#include "desktop/glance/settings_section.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>

#include <cstdint>
#include <string>

class QPainter;

namespace glance {

class FilterComboBox : public QComboBox {
public:
    explicit FilterComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}
    // The box's edit field; null for a box without one.
    QLineEdit* EditField() const { return lineEdit(); }
};

class FlatComboBox : public FilterComboBox {
public:
    enum class FrameState { Flat, Hot, Pressed };

    explicit FlatComboBox(QWidget* parent = nullptr);

    FrameState State() const { return state_; }
    bool Pressed() const { return pressed_; }
    int ButtonWidth();
    // Draws the frame of that state over the box (its rectangle from 0, 0).
    void DrawFrame(QPainter& painter, FrameState state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setState(FrameState state);

    FrameState state_ = FrameState::Flat;
    bool pressed_ = false;
    int buttonWidth_ = 0;  // 0 until measured
};

class HistoryComboBox : public FlatComboBox {
public:
    static constexpr int kLimit = 20;

    explicit HistoryComboBox(QWidget* parent = nullptr);
    // Puts the text on top and selects it: a text already there (compared without regard to case)
    // moves up; a new one drops position kLimit when the list holds more than kLimit texts, so at
    // most kLimit + 1 remain. An empty text changes nothing.
    void AddHistory(const QString& text);
    int Limit() const { return limit_; }

private:
    int limit_ = kLimit;
};

// What the Enter key of a search text box posts to the receiver set by SetEnterNotify: a queued
// event of this type with the stored message and its two values.
class PostedNotification : public QEvent {
public:
    static QEvent::Type EventType();
    PostedNotification(uint32_t message, intptr_t wParam, intptr_t lParam)
        : QEvent(EventType()), message(message), wParam(wParam), lParam(lParam) {}
    uint32_t message;
    intptr_t wParam;
    intptr_t lParam;
};

class CReturnKeyEdit : public QLineEdit {
public:
    explicit CReturnKeyEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
    virtual ~CReturnKeyEdit() = default;

    // Posts the stored notification (nothing while its receiver or its message is unset).
    virtual void PostNotifyMessage();
    virtual void SetNotifyMessage(QObject* receiver, uint32_t message, intptr_t wParam, intptr_t lParam);

protected:
    // Enter posts the notification, then goes on to the box as any key does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QObject> receiver_;
    friend class SearchTextComboBox;
    // A key reaches the field two ways. Typed by the user it goes to the box, which has the focus
    // (the field is its focus proxy), and the box hands it to the field. Sent to the field itself it
    // is left to the box when the field ignores it (Enter always is), and the box hands that same
    // key back. One key, one notification: the field notifies for every Enter except the one it
    // already left to the box.
    bool inBox_ = false;                    // set while the box hands a key to the field
    const QKeyEvent* leftToBox_ = nullptr;  // the key sent to the field that it left to the box
    uint32_t message_ = 0;
    intptr_t wParam_ = 0;
    intptr_t lParam_ = 0;
};

// The history as "History.Count" and "History.Text-<n>" (oldest first) under the section's name.
class SearchTextComboBox : public HistoryComboBox, public SettingsSection {
public:
    explicit SearchTextComboBox(QWidget* parent = nullptr);

    CReturnKeyEdit* GetEditSubclass() const { return edit_; }
    void SetEnterNotify(QObject* receiver, uint32_t message, intptr_t wParam, intptr_t lParam);

    void Load() override;
    void Save() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CReturnKeyEdit* edit_ = nullptr;
};

}  // namespace glance
