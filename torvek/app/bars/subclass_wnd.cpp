#include "torvek/app/bars/subclass_wnd.h"

#include <QEvent>
#include <QWidget>

#include <map>

namespace torvek {

// One event filter per hooked widget: it hands each event to the newest hook of the widget, and
// takes every hook off when the widget goes.
class SubclassDispatcher : public QObject {
public:
    explicit SubclassDispatcher(QWidget* widget) : QObject(widget), widget_(widget) {
        widget->installEventFilter(this);
        connect(widget, &QObject::destroyed, this, [widget] { Forget(widget); });
    }

    static std::map<QWidget*, std::pair<SubclassDispatcher*, CSubclassWnd*>>& hooks() {
        static std::map<QWidget*, std::pair<SubclassDispatcher*, CSubclassWnd*>> map;
        return map;
    }

    static void Forget(QWidget* widget) {
        auto& map = hooks();
        const auto it = map.find(widget);
        if (it == map.end())
            return;
        for (CSubclassWnd* hook = it->second.second; hook;) {
            CSubclassWnd* next = hook->next_;
            hook->widget_ = nullptr;
            hook->next_ = nullptr;
            hook = next;
        }
        map.erase(it);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != widget_)
            return false;
        const auto it = hooks().find(widget_);
        if (it == hooks().end() || !it->second.second)
            return false;
        return it->second.second->WindowProc(event);
    }

private:
    QWidget* widget_;
};

CSubclassWnd::~CSubclassWnd() { HookWindow(nullptr); }

void CSubclassWnd::HookWindow(QWidget* widget) {
    auto& map = SubclassDispatcher::hooks();
    if (widget_) {
        // Off the chain: the newest hands its place to the next, an older one is unlinked.
        const auto it = map.find(widget_);
        if (it != map.end()) {
            if (it->second.second == this) {
                it->second.second = next_;
            } else {
                for (CSubclassWnd* hook = it->second.second; hook; hook = hook->next_) {
                    if (hook->next_ == this) {
                        hook->next_ = next_;
                        break;
                    }
                }
            }
            // The last hook gone: the widget is left to itself.
            if (!it->second.second) {
                delete it->second.first;
                map.erase(it);
            }
        }
        widget_ = nullptr;
        next_ = nullptr;
    }
    if (!widget)
        return;
    auto it = map.find(widget);
    if (it == map.end())
        it = map.emplace(widget, std::make_pair(new SubclassDispatcher(widget), nullptr)).first;
    next_ = it->second.second;
    it->second.second = this;
    widget_ = widget;
}

bool CSubclassWnd::WindowProc(QEvent* event) { return next_ ? next_->WindowProc(event) : false; }

}  // namespace torvek
