/*
 * Builds a Qt toolbar from a table of command numbers and sends each button click or menu choice
 * to one callback. Every button carries its command as a dynamic property, and entriesOf turns the
 * toolbar's actions into an indexed list that the picture, text, style and size steps walk.
 * Pressing a drop-down button leads from mousePressEvent through OnDropDown to ShowDropDownMenu,
 * which calls the same callback. Buttons must be loaded before anything is applied to them, and
 * the image size must be known before the button size is computed.
 */
#include "navpilot/app/nav_toolbar.h"

#include "navpilot/app/navpilot_resources.h"
#include "platform/docview/command.h"
#include "platform/ui/runners.h"
#include "programkit/state_toolbar.h"

#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include <algorithm>

namespace navpilot {

namespace {

constexpr const char* kCommandProperty = "command";
constexpr const char* kAutoSizeProperty = "autoSize";

// 0 stands for no command: a null widget and a button without the property both give it, so
// callers skip 0.
unsigned commandOf(const QWidget* w) { return w ? w->property(kCommandProperty).toUInt() : 0; }

// The toolbar's entries in order: a command button, or null for a separator.
std::vector<QToolButton*> entriesOf(const QToolBar* toolBar) {
    std::vector<QToolButton*> out;
    for (QAction* a : toolBar->actions()) {
        auto* b = qobject_cast<QToolButton*>(toolBar->widgetForAction(a));
        // The action's number is copied only while the button has none, so a later change of the
        // action's data is not picked up.
        if (b && !b->property(kCommandProperty).isValid() && a->data().isValid())
            b->setProperty(kCommandProperty, a->data().toUInt());  // a toolbar of plain actions
        // One slot is pushed per action, whatever it holds, so a position here is also the index
        // SetToolBarButtonTextAt expects.
        out.push_back(a->isSeparator() ? nullptr : b);
    }
    return out;
}

// The alpha byte is forced to opaque before comparing, so a mask pixel matches whatever alpha it
// had. A null image has no rows and comes back null, which SetImageLists tests for.
QImage withoutMask(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((row[x] | 0xFF000000u) == kToolBarMaskColour) row[x] = 0;
    }
    return out;
}

}  // namespace

// A toolbar button that tells its toolbar when its drop-down arrow is pressed.
class CNavToolBar::Button : public QToolButton {
public:
    Button(CNavToolBar& bar, unsigned command) : QToolButton(&bar), bar_(bar) {
        setProperty(kCommandProperty, command);
        setAutoRaise(true);
        setFocusPolicy(Qt::NoFocus);
        connect(this, &QToolButton::clicked, this, [this, command] {
            if (bar_.sink_) bar_.sink_(command);
        });
    }
    // True when only the arrow part opens the menu; false when a press anywhere on the button
    // does.
    bool arrows = false;

    QRect arrowRect() const {
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // The style is asked as if the button had a separate arrow part, so that it works out a
        // rectangle for it.
        option.features |= QStyleOptionToolButton::MenuButtonPopup;
        option.subControls |= QStyle::SC_ToolButtonMenu;
        return style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, this);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && hasDropDown() &&
            (!arrows || arrowRect().contains(e->position().toPoint()))) {
            // The base class does not see this press, so no click follows and the button's own
            // command is not sent.
            bar_.OnDropDown(this);
            e->accept();
            return;
        }
        QToolButton::mousePressEvent(e);
    }

private:
    bool hasDropDown() const {
        const unsigned command = commandOf(this);
        return std::any_of(bar_.dropDowns_.begin(), bar_.dropDowns_.end(),
                           [&](const DropDown& d) { return d.command == command; });
    }
    CNavToolBar& bar_;
};

CNavToolBar::CNavToolBar(QWidget* parent, CommandSink sink) : QToolBar(parent), sink_(std::move(sink)) {
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

CNavToolBar::~CNavToolBar() = default;

bool CNavToolBar::LoadToolBar(int resourceId) {
    const std::vector<unsigned> commands = NavPilotToolBar(resourceId);
    // An unknown table returns before clear(), so the present buttons stay.
    if (commands.empty()) return false;
    clear();
    for (unsigned command : commands) {
        if (command == 0) {
            addSeparator();
            continue;
        }
        auto* button = new Button(*this, command);
        button->setToolButtonStyle(toolButtonStyle());
        addWidget(button);
    }
    return true;
}

// Command 0 is refused because commandOf also gives 0 for a button that carries no command.
QToolButton* CNavToolBar::ButtonOf(unsigned command) const {
    if (command == 0) return nullptr;
    for (QToolButton* b : entriesOf(this))
        if (b && commandOf(b) == command) return b;
    return nullptr;
}

bool CNavToolBar::SetImageLists(int imageWidth, int imageHeight, int normalBitmapId, int hotBitmapId) {
    const QImage normal = withoutMask(NavPilotBitmap(normalBitmapId));
    const QImage hot = withoutMask(NavPilotBitmap(hotBitmapId));
    int image = 0;
    for (QToolButton* b : entriesOf(this)) {
        if (!b || commandOf(b) == 0) continue;
        QIcon icon;
        // Only command buttons advance the image count, so separators use up no picture. With
        // 22-pixel images the third command button has image 2 and covers x 44 to 65; the strip
        // must be at least 66 wide, or the button gets no picture from it.
        const QRect cell(image * imageWidth, 0, imageWidth, imageHeight);
        if (!normal.isNull() && cell.right() < normal.width())
            icon.addPixmap(QPixmap::fromImage(normal.copy(cell)), QIcon::Normal);
        if (!hot.isNull() && cell.right() < hot.width())
            icon.addPixmap(QPixmap::fromImage(hot.copy(cell)), QIcon::Active);
        b->setIcon(icon);
        ++image;
    }
    imageSize_ = QSize(imageWidth, imageHeight);
    setIconSize(imageSize_);
    for (QToolButton* b : entriesOf(this))
        if (b) b->setIconSize(imageSize_);
    return true;
}

void CNavToolBar::SetButtonSizes(int buttonWidth, int buttonHeight) {
    // Uses the size SetImageLists stored. With 22 × 22 images, a request for 57 × 26 gives max(57,
    // 29) by max(26, 28), which is 57 × 28.
    buttonSize_ = QSize(std::max(buttonWidth, imageSize_.width() + 7), std::max(buttonHeight, imageSize_.height() + 6));
    ApplyButtonSizes();
}

void CNavToolBar::ApplyButtonSizes() {
    // Until SetButtonSizes has run the size is empty, so earlier changes of text or style lay
    // nothing out.
    if (buttonSize_.isEmpty()) return;
    for (QToolButton* b : entriesOf(this)) {
        if (!b) continue;
        // A sized-to-content button takes its picture and text; the others the common size.
        if (b->property(kAutoSizeProperty).toBool())
            b->setFixedSize(std::max(b->sizeHint().width(), 1), std::max(buttonSize_.height(), b->sizeHint().height()));
        else b->setFixedSize(buttonSize_);
    }
}

bool CNavToolBar::AddDropDownButton(unsigned command, int menuId, bool arrows) {
    auto it =
        std::find_if(dropDowns_.begin(), dropDowns_.end(), [&](const DropDown& d) { return d.command == command; });
    // A command has one entry at most: a second call replaces its menu. The entry is kept even
    // when no button has the command yet, but the arrow setting below reaches only a button that
    // exists.
    if (it == dropDowns_.end()) dropDowns_.insert(dropDowns_.begin(), DropDown{command, menuId});
    else it->menuId = menuId;
    // The cast relies on every command button of this bar having been made by LoadToolBar.
    if (auto* b = static_cast<Button*>(ButtonOf(command))) {
        b->arrows = arrows;
        // The arrow is drawn beside the button; the press goes through OnDropDown, not Qt's menu.
        b->setPopupMode(arrows ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    }
    return true;
}

void CNavToolBar::OnDropDown(QToolButton* button) {
    if (!button) return;
    const bool wasDown = button->isDown();
    button->setDown(true);
    // Returns only after the menu has closed and the chosen command has run, so that command must
    // leave the button alive for the line below.
    ShowDropDownMenu(commandOf(button), QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
    button->setDown(wasDown);
}

void CNavToolBar::ShowDropDownMenu(unsigned command, const QRect& rect) {
    auto it =
        std::find_if(dropDowns_.begin(), dropDowns_.end(), [&](const DropDown& d) { return d.command == command; });
    if (it == dropDowns_.end() || it->menuId == 0) return;
    const std::vector<MenuEntry> entries = NavPilotMenu(it->menuId);
    if (entries.empty()) return;
    QMenu menu(this);
    for (const MenuEntry& e : entries) {
        QAction* action = menu.addAction(QString::fromStdString(e.text));
        action->setData(e.command);
        // Without an updater the entries stay enabled and unmarked.
        if (!updater_) continue;
        docview::CommandUi state(e.command);
        updater_(state);
        action->setEnabled(state.enabled());
        // An entry becomes checkable only if the updater gave a check state; a state of 0 makes it
        // checkable but unmarked.
        if (state.checked()) {
            action->setCheckable(true);
            action->setChecked(*state.checked() != 0);
        }
    }
    openMenu_ = &menu;
    // QRect's bottom is its last row: a button at y 100 and 28 high ends at 127, so the menu opens
    // at 128. A negative left edge is moved to 0.
    const QAction* chosen = ui::runMenu(menu, QPoint(std::max(0, rect.left()), rect.bottom() + 1));
    // Cleared before the sink runs, so a command never sees a pointer to this local menu as open.
    openMenu_ = nullptr;
    if (chosen && sink_) sink_(chosen->data().toUInt());
}

void CNavToolBar::SetTextsFromResources(bool on) {
    const std::vector<QToolButton*> entries = entriesOf(this);
    // The unsigned index is tested before it is lowered, so three entries are visited as 2, 1, 0
    // and an empty list not at all.
    for (size_t i = entries.size(); i-- > 0;) {
        QToolButton* b = entries[i];
        if (!b || commandOf(b) == 0) continue;
        // A command without a string gets an empty text, the same as when texts are off.
        const std::optional<std::string> text = on ? NavPilotString(commandOf(b)) : std::nullopt;
        SetToolBarButtonTextAt(this, static_cast<int>(i),
                               text ? torvek::CStateToolBar::ButtonTextOf(*text) : std::string());
    }
}

void SetToolBarListStyle(QToolBar* toolBar, bool on) {
    if (!toolBar) return;
    toolBar->setToolButtonStyle(on ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon);
    for (QToolButton* b : entriesOf(toolBar)) {
        if (!b || commandOf(b) == 0) continue;
        b->setToolButtonStyle(toolBar->toolButtonStyle());
        b->setProperty(kAutoSizeProperty, on);
    }
    // Other toolbars get the style and the mark, but no fixed sizes.
    if (auto* nav = dynamic_cast<CNavToolBar*>(toolBar)) nav->ApplyButtonSizes();
}

bool SetToolBarButtonTextAt(QToolBar* toolBar, int index, const std::string& text) {
    if (!toolBar || index < 0) return false;
    const std::vector<QToolButton*> entries = entriesOf(toolBar);
    if (static_cast<size_t>(index) >= entries.size() || !entries[static_cast<size_t>(index)]) return false;
    QToolButton* b = entries[static_cast<size_t>(index)];
    b->setText(QString::fromStdString(text));
    // A button made from a plain action takes its text from that action again when the action
    // changes, so both must agree.
    if (QAction* a = b->defaultAction()) a->setText(b->text());
    if (auto* nav = dynamic_cast<CNavToolBar*>(toolBar)) nav->ApplyButtonSizes();
    return true;
}

bool SetToolBarButtonText(QToolBar* toolBar, unsigned command, const std::string& text) {
    if (!toolBar) return false;
    const std::vector<QToolButton*> entries = entriesOf(toolBar);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] && commandOf(entries[i]) == command)
            return SetToolBarButtonTextAt(toolBar, static_cast<int>(i), text);
    return false;
}

std::unique_ptr<CNavToolBar> CreateMainToolBar(QMainWindow* frame, CommandSink sink) {
    auto bar = std::make_unique<CNavToolBar>(frame, std::move(sink));
    bar->setObjectName("NavToolBar");
    if (!bar->LoadToolBar(IDR_MAINFRAME)) return nullptr;
    bar->SetImageLists(22, 22, IDB_TOOLBAR, IDB_TOOLBAR_HOT);
    bar->AddDropDownButton(ID_SCALE, IDR_SCALE_MENU, true);
    SetToolBarListStyle(bar.get(), true);
    bar->SetTextsFromResources(true);
    static const std::pair<unsigned, const char*> kTexts[] = {
        {ID_MODE_ROUTE, "ルート"}, {ID_MODE_NAVIGATION, "ナビゲーション"},
        {ID_MODE_RECORD, "記録"},  {ID_MODE_CONFIGURATION, "環境設定"},
        {ID_CHANGE_DISC, "更新"},  {ID_SCALE, "縮尺"},
        {ID_HELP_FINDER, "ヘルプ"}};
    // Runs after the resource texts so that these replace them.
    for (const auto& [command, text] : kTexts) SetToolBarButtonText(bar.get(), command, text);
    // Comes last, so the buttons are sized once with their final pictures and texts.
    bar->SetButtonSizes(57, 26);
    // The frame is the bar's Qt parent while the caller holds the owning pointer, so the bar must
    // be destroyed before the frame deletes its children.
    if (frame) frame->addToolBar(Qt::TopToolBarArea, bar.get());
    return bar;
}

}  // namespace navpilot
