#pragma once
// Hooks on a widget's events without deriving from its class: several independent hooks can watch
// one widget. The hooks of a widget form a chain from the newest to the oldest; each passes an
// event on to the next (the last to the widget's own handling) unless it takes it. Hooks can be
// removed in any order, and all of them come off when the widget is destroyed.
class QEvent;
class QObject;
class QWidget;

namespace torvek {

class CSubclassWnd {
public:
    CSubclassWnd() = default;
    virtual ~CSubclassWnd();
    CSubclassWnd(const CSubclassWnd&) = delete;
    CSubclassWnd& operator=(const CSubclassWnd&) = delete;

    // Hooks the widget (after unhooking from any other); null unhooks.
    void HookWindow(QWidget* widget);
    QWidget* HookedWindow() const { return widget_; }
    bool IsHooked() const { return widget_ != nullptr; }

    // An event of the hooked widget; true when it is taken (nothing after this hook sees it).
    // The default hands it on along the chain.
    virtual bool WindowProc(QEvent* event);

private:
    friend class SubclassDispatcher;
    QWidget* widget_ = nullptr;
    CSubclassWnd* next_ = nullptr;  // the next older hook of the same widget
};

}  // namespace torvek
