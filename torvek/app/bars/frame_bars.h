#pragma once
// The frame's toolbars and the controls that sit in them: toolbars with drop-down buttons and
// labels, the address bar, the zoom slider, the thin spacer bars, the throbber's size rule, and the
// frame's command strings and menus as data.
#include "torvek/app/viewhost/command_pictures.h"
#include "torvek/app/viewhost/frame_commands.h"
#include "torvek/app/viewhost/text_faces.h"
#include "torvek/app/viewhost/zoom_slider.h"

#include <QComboBox>
#include <QSlider>
#include <QToolBar>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QByteArray;
class QLabel;
class QMenu;
class QMovie;
class QPixmap;
class QToolButton;

namespace torvek {

// The frame's own commands (those views name too are in frame_commands.h).
inline constexpr unsigned kCmdHome = 32827;
inline constexpr unsigned kCmdStartPage = 32829;
inline constexpr unsigned kCmdShowStartPage = 32958;
inline constexpr unsigned kCmdViewToolBar = 32812;
inline constexpr unsigned kCmdViewAddressBar = 32813;
inline constexpr unsigned kCmdViewLinksBar = 32939;
inline constexpr unsigned kCmdLabelsAll = 32848;
inline constexpr unsigned kCmdLabelsSome = 32880;
inline constexpr unsigned kCmdInfoChip = 32998;
inline constexpr unsigned kCmdOrganizeFavorites = 32832;
inline constexpr unsigned kCmdFirstLink = 32923;
inline constexpr unsigned kLinkCommandCount = 10;
inline constexpr unsigned kCmdFirstLaunch = 32834;
inline constexpr unsigned kCmdLastLaunch = 32841;
inline constexpr unsigned kCmdMakerHome = 32851;
inline constexpr unsigned kCmdMakerProducts = 32852;
inline constexpr unsigned kCmdMakerSupport = 32853;
inline constexpr unsigned kCmdInternetOptions = 32952;

// Object names of the top bars and controls (the bottom bars' are in view_bars.h).
inline constexpr const char* kMainToolBarName = "MainToolBar";
inline constexpr const char* kAddressBarName = "AddressBar";
inline constexpr const char* kLinksBarName = "LinksBar";
inline constexpr const char* kThrobberName = "Throbber";
inline constexpr const char* kTopSpacerName = "TopSpacer";
inline constexpr const char* kLinksFolderName = "リンク";

// A command's string: the status-bar text, then after the last line feed its short label.
std::string CommandString(unsigned id);
// The label of a command string: its last line (the whole string without line feeds).
std::string LabelOfCommandString(const std::string& text);

// A command's menu text (with its mnemonic and accelerator).
std::string CommandMenuText(unsigned id);

// A menu of the frame's resources as a new QMenu whose items are its top-level popups (items carry
// their "commandId"); null for an id the program has no menu for. Places the frame fills carry a
// "slot" property: an empty popup for the explorer bars, a separator the extensions follow.
QMenu* LoadMenuResource(unsigned menuId, QWidget* parent);
inline constexpr const char* kExplorerBarsSlot = "explorerBars";
inline constexpr const char* kExtensionsSlot = "extensions";
// The menu a drop-down or the menu bar shows: the drop-downs' menus (135, 144, 145, 149, 152) are
// their first popup, the menu bar's (128, 130, 133, 134) the whole resource.
QMenu* LoadFrameMenu(unsigned menuId, QWidget* parent);

// ---- the throbber (frame_pictures.cpp)

// The GIF file of the throbber's animation 182 (38 x 22) or 183 (38 x 38): eight frames of its ring
// of dots, the lit one a step further round each; empty for another id.
QByteArray ThrobberAnimation(int id);

// The throbber's animation for a first row of the given height: 182 at 38 x 22 below 30 pixels,
// else 183 at 38 x 38.
struct ThrobberChoice {
    int animation;
    int width;
    int height;
};
ThrobberChoice ThrobberFor(int firstRowHeight);

// A disabled button's picture: its shape in the palette's disabled text colour over a light shadow.
QPixmap DisabledButtonImage(const QPixmap& image, const QPalette& palette);

// A toolbar whose buttons are the frame's commands: each button an action with its "commandId".
class CFrameToolBar : public QToolBar {
public:
    explicit CFrameToolBar(const QString& title, QWidget* parent = nullptr);

    // A button for the command; its picture is picture `image` of the strips, or the command's
    // own picture (CommandIcon) without strips.
    QAction* AddCommand(unsigned id, int image = -1);
    // The buttons of a toolbar resource, pictures in order from the strips; false when the program
    // has no such toolbar.
    bool LoadToolBar(unsigned resourceId);
    QAction* FindCommand(unsigned id) const;
    QToolButton* ButtonOf(unsigned id) const;
    // The button shows submenu 0 of the menu (through the loader) under itself, and stays pressed
    // while the menu is open; arrows: the button carries a drop-down arrow.
    void SetDropDown(unsigned id, unsigned menuId, bool arrows);
    void SetMenuLoader(std::function<QMenu*(unsigned menuId, QWidget* parent)> loader) { loader_ = std::move(loader); }
    // The menu of the drop-down now open; null when none is.
    QMenu* OpenDropDown() const { return openMenu_; }
    // Opens the drop-down of the command's button as a click on its arrow would; returns when the
    // menu closes.
    void ShowDropDown(unsigned id);
    std::optional<unsigned> DropDownMenuOf(unsigned id) const;
    // Pictures of width x height from the resting and the hot strip.
    void SetImages(int width, int height, unsigned normalId, unsigned hotId);
    QSize ImageSize() const { return iconSize(); }

protected:
    // The rebar's look: an etched edge around the bar.
    void paintEvent(QPaintEvent* event) override;

private:
    std::map<unsigned, unsigned> dropDowns_;
    std::vector<QPixmap> strips_;  // resting, hot
    std::function<QMenu*(unsigned, QWidget*)> loader_;
    QMenu* openMenu_ = nullptr;
};

// Labels right of the icons (on) or icons only.
void ShowButtonLabels(QToolBar* toolbar, bool on);
// One button's label; an empty text removes it.
void SetButtonLabel(QToolBar* toolbar, int index, const std::string& text);
void SetCommandLabel(QToolBar* toolbar, unsigned id, const std::string& text);
// Every command button labelled from its command string (under its icon), or no labels at all.
void ApplyResourceLabels(QToolBar* toolbar, bool on);
// The label a button shows now; empty when it shows none.
std::string ButtonLabel(QToolBar* toolbar, unsigned id);

// The editable address box: Enter and a choice from the list post the frame's "go" command; Tab and
// Shift+Tab move within the bar.
class CAddressBar : public QComboBox {
public:
    explicit CAddressBar(std::function<void()> go, QWidget* parent = nullptr);
    void SetGo(std::function<void()> go) { go_ = std::move(go); }
    void showPopup() override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::function<void()> go_;
    // Only a choice from the open list goes: the box also reports a listed text on losing focus.
    bool fromList_ = false;
};

// The zoom slider: levels 0 to 11, each named in its tooltip. The map view reads it at idle time:
// a position the user chose goes to the map, else the slider follows the map.
class CToolbarSlider : public QSlider, public ZoomSlider {
public:
    explicit CToolbarSlider(QWidget* parent = nullptr);
    bool released() const override { return released_; }
    void clearReleased() override { released_ = false; }
    bool dragging() const override { return dragging_; }
    QString toolTipText() const;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool released_ = false;
    bool dragging_ = false;
};

// A thin strip of the window colour between the bars and the views.
class CPaneBar : public QToolBar {
public:
    CPaneBar(const char* objectName, QWidget* parent);
};

}  // namespace torvek
