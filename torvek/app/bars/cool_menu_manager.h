#pragma once
// Pictures in menus: each menu item shows the picture of the toolbar button with its command, while
// its menu is open. Toolbars are taken in order; a command keeps the first picture it gets, and a
// toolbar whose pictures have another size than the first one's adds nothing. The pictures are
// made again when the desktop's colours change. A proxy style draws checked items with a picture
// in a sunken square and disabled ones embossed.
#include "torvek/app/bars/subclass_wnd.h"

#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QSize>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QStyle;

namespace torvek {

struct ToolbarImages;

class CCoolMenuManager : public CSubclassWnd {
public:
    CCoolMenuManager();
    ~CCoolMenuManager() override;

    // Hooks the frame (or nothing); the frame's menus take their pictures from here.
    void Attach(QWidget* frame);
    // Where the toolbars come from (the program's own by default).
    void SetToolbarSource(std::function<ToolbarImages(unsigned id)> source) { source_ = std::move(source); }
    // The frame's own answer for an item's picture, asked before the toolbars.
    void SetImageHook(std::function<QIcon(unsigned id)> hook) { hook_ = std::move(hook); }
    // Whether an open menu shows pictures (the frame keeps them out of some of its drop-downs).
    void SetMenuFilter(std::function<bool(const QMenu*)> showsImages) { showsImages_ = std::move(showsImages); }

    bool AddToolbarImages(const std::vector<unsigned>& ids);
    // False for a toolbar the source does not have or whose picture size differs.
    bool AddToolbarImage(unsigned id);
    void Reset();
    void Reload();

    // The picture of a command's items; null when it has none.
    QPixmap ImageOf(unsigned commandId) const;
    QSize ImageSize() const { return imageSize_; }
    const std::vector<unsigned>& Toolbars() const { return toolbars_; }

    // The command of a menu item: its "commandId", else a number in its data; 0 for none.
    static unsigned CommandIdOf(const QAction* item);

    // A menu about to show: its items take their pictures (or none); undone when it closes.
    void OnMenuPopup(QMenu* menu);
    void OnMenuClosed(QMenu* menu);

    // The style menus are drawn with while the manager serves them.
    static QStyle* MenuStyle();
    // A picture as a disabled item shows it: its shape in the light colour one pixel down and
    // right, then in the shadow colour in place.
    static QPixmap Embossed(const QPixmap& image, const QPalette& palette);

    bool WindowProc(QEvent* event) override;

private:
    class Watcher;
    std::function<ToolbarImages(unsigned)> source_;
    std::function<QIcon(unsigned)> hook_;
    std::function<bool(const QMenu*)> showsImages_;
    QSize imageSize_;
    std::vector<QPixmap> images_;
    std::map<unsigned, int> imageOf_;
    std::vector<unsigned> toolbars_;
    std::vector<QPointer<QMenu>> converted_;
    Watcher* watcher_ = nullptr;
};

}  // namespace torvek
