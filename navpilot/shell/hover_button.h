#pragma once
// CHoverButton: a flat push button that raises itself while the mouse is over it and sinks while it
// is pressed. The page buttons derive from it for its mouse tracking and default look. The drawing
// goes through DrawItem with an owner-draw record, so derived buttons replace only the picture.
#include <QPushButton>

#include <cstdint>

class QPainter;

namespace navpilot {

// What the owner-draw step hands to DrawItem: where to draw and in which state.
struct DrawItemRecord {
    QPainter* painter = nullptr;
    QRect rect;             // the client rectangle
    bool selected = false;  // the button is drawn pushed in
    bool focus = false;     // the button has the keyboard focus
    bool disabled = false;
};

// A one-pixel frame just inside rect: right and bottom edges in rightBottom, left and top in
// leftTop. The painter's pen is restored.
void DrawEdgeLines(QPainter& painter, const QRect& rect, const QColor& rightBottom, const QColor& leftTop);

class CHoverButton : public QPushButton {
public:
    explicit CHoverButton(QWidget* parent = nullptr);
    ~CHoverButton() override;

    virtual void DrawItem(const DrawItemRecord& record);

    bool IsHot() const { return hot_; }
    bool IsPressed() const { return pressed_; }
    // Whether the button holds the mouse (it keeps it while the pointer is over it or pressed).
    bool HasCapture() const { return capture_; }
    bool GetFocusRectFlag() const { return focusRect_; }
    void SetFocusRectFlag(bool on) { focusRect_ = on; }
    bool GetIdleBorderFlag() const { return idleBorder_; }
    void SetIdleBorderFlag(bool on) { idleBorder_ = on; }
    // DrawText flags of the text: centred on a single line.
    uint32_t GetTextFormat() const { return textFormat_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void pointerAt(const QPoint& pos);
    void setCapture(bool on);

    bool idleBorder_ = true;
    bool focusRect_ = true;
    uint32_t textFormat_ = 0x25;  // DT_CENTER | DT_VCENTER | DT_SINGLELINE
    bool hot_ = false;
    bool pressed_ = false;
    bool capture_ = false;
};

}  // namespace navpilot
