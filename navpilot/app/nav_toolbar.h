#pragma once
// CNavToolBar: NavPilot's main toolbar: text-and-picture buttons for the four modes, the disc, the
// scale (with its drop-down list of scales) and help. Pictures come as strips of equal images with
// magenta as the transparent colour, a normal strip and a hot one (shown under the mouse). Every
// command, a chosen drop-down entry included, goes to the main window through the command sink.
// The free helpers work on any toolbar whose buttons carry their commands.
#include <QToolBar>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMainWindow;
class QToolButton;

namespace docview {
class CommandUi;
}

namespace navpilot {

using CommandSink = std::function<void(unsigned command)>;
// Fills in whether a command may run now and its check mark (the frame's update handlers).
using CommandUpdater = std::function<void(docview::CommandUi& ui)>;

class CNavToolBar : public QToolBar {
public:
    CNavToolBar(QWidget* parent, CommandSink sink);
    // Asked about every entry of a drop-down menu before it shows: disabled entries are greyed,
    // checked ones carry their mark.
    void SetCommandUpdater(CommandUpdater updater) { updater_ = std::move(updater); }
    ~CNavToolBar() override;

    // The buttons of a button table (0 for a separator); false for an unknown table.
    bool LoadToolBar(int resourceId);
    // Slices both bitmaps into images of that size, magenta transparent; the normal images show
    // by default, the hot ones under the mouse.
    bool SetImageLists(int imageWidth, int imageHeight, int normalBitmapId, int hotBitmapId);
    // At least the image size plus 7 × 6.
    void SetButtonSizes(int buttonWidth, int buttonHeight);
    // The button gets a drop-down of that menu; with arrows, a separate arrow shows it and the
    // button itself still sends its command.
    bool AddDropDownButton(unsigned command, int menuId, bool arrows);
    // The arrow of a drop-down button was pressed: the button looks pressed while its menu shows.
    void OnDropDown(QToolButton* button);
    // The button's menu below rect (global coordinates; above it when there is no room below);
    // the chosen command goes to the sink. Nothing without a menu.
    void ShowDropDownMenu(unsigned command, const QRect& rect);
    // Texts from the command strings (their last part after "\n"), or none.
    void SetTextsFromResources(bool on);

    QToolButton* ButtonOf(unsigned command) const;
    QSize ButtonSize() const { return buttonSize_; }
    QSize ImageSize() const { return imageSize_; }
    // The menu ShowDropDownMenu shows at the moment (for the program's tests and accessibility).
    class QMenu* OpenMenu() const {
        return openMenu_;
    }

    // Lays the buttons out again after a change of texts or style.
    void ApplyButtonSizes();

private:
    class Button;
    struct DropDown {
        unsigned command;
        int menuId;
    };
    CommandSink sink_;
    CommandUpdater updater_;
    std::vector<DropDown> dropDowns_;  // newest first
    QSize buttonSize_;
    QSize imageSize_;
    class QMenu* openMenu_ = nullptr;
};

// Text beside the pictures on or off; with it on, each command button is sized to its picture and
// text (separators keep their size).
void SetToolBarListStyle(QToolBar* toolBar, bool on);
// The text of the button of a command, or of the button at an index (counting separators); an
// empty text leaves the button without one. False for an unknown command or index.
bool SetToolBarButtonText(QToolBar* toolBar, unsigned command, const std::string& text);
bool SetToolBarButtonTextAt(QToolBar* toolBar, int index, const std::string& text);

// The main frame's toolbar, assembled: buttons, pictures, the scale drop-down, list style, texts
// and the 57 × 26 button size. Null when the button table cannot be loaded.
std::unique_ptr<CNavToolBar> CreateMainToolBar(QMainWindow* frame, CommandSink sink);

}  // namespace navpilot
