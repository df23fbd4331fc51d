#pragma once
// The frame's menu bar: the top-level popups of one of the frame's menus, loaded again whenever the
// frame shows another kind of view.
#include <QMenuBar>

#include <functional>

class QKeyEvent;

namespace torvek {

class CMenuBar : public QMenuBar {
public:
    explicit CMenuBar(QWidget* parent = nullptr);
    ~CMenuBar() override;

    // The menu's top-level popups become the bar's buttons. A popup with an empty text gives no
    // button; the others keep their menu positions (the "menuPosition" of their actions). False
    // for a menu the program does not have (the bar keeps its buttons).
    bool LoadMenuResource(unsigned menuId);
    unsigned MenuId() const { return menuId_; }
    // The button of a menu position; null when that position has none.
    QAction* ButtonAt(int position) const;
    // Each popup of a newly loaded menu, submenus included, goes through this before it is shown
    // first (the frame binds its commands and fills its slots there).
    void SetPopupPreparer(std::function<void(QMenu*)> prepare) { prepare_ = std::move(prepare); }

    // Hot: a button is highlighted for the keyboard, no popup open.
    bool IsHot() const;
    // The open popup's button position; -1 when none is open.
    int OpenPosition() const;
    // The menu font: the desktop's, taken again when it changes.
    void RefreshMenuFont();
    // Idle becomes hot with the first button highlighted, hot becomes idle; as a lone Alt does.
    void ToggleHotMode();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    class ApplicationWatcher;
    // Every event of the program passes here first: F10 in the bar's window toggles hot mode; while
    // a popup is open, the mouse moved over another button switches to its popup; a click outside
    // the bar ends hot mode. True when the event is consumed.
    bool watchApplication(QObject* watched, QEvent* event);

    ApplicationWatcher* watcher_ = nullptr;
    QPoint lastMouse_;
    unsigned menuId_ = 0;
    std::function<void(QMenu*)> prepare_;
};

}  // namespace torvek
