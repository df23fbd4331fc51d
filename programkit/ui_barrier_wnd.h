#pragma once
// The input barrier a window lays over itself while a client of the object model holds the user
// interface locked: a click anywhere on the frame reaches no control and beeps, and the frame cannot
// be closed, while one window named by the client stays usable.
#include <QPointer>
#include <QWidget>

#include <cstdint>

namespace torvek {

class CUIBarrierWnd : public QWidget {
public:
    CUIBarrierWnd();
    ~CUIBarrierWnd() override;

    // Makes the (hidden) barrier over the owner; without an owner it is a window of its own over the
    // screen. The child id and extra data are kept for the callers' signature only.
    bool Create(QWidget* owner, int childId = 0, void* extra = nullptr);
    // Hides it, or shows it over the owner with the insert-after window above it and usable. Without
    // an owner it shows where it was last.
    void Show(bool show, QWidget* owner, QWidget* insertAfter);

    // The id that names the barrier across interfaces (platform/ui's window ids).
    uint32_t hWnd();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void watchOwner(QWidget* owner);
    void coverOwner();

    QPointer<QWidget> owner_;
    QPointer<QWidget> insertAfter_;
};

}  // namespace torvek
