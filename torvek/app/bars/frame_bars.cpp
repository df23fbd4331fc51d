/*
 * Implements the frame's bars: command toolbars with pictures, drop-down menus and labels, an
 * address box, a scale slider and a thin pane strip. Toolbar actions carry their command number in
 * the "commandId" property, by which buttons are found again. The label functions share state
 * through "buttonLabel" on the action and "listStyle" on the toolbar. Icons are made when a
 * command is added, so SetImages has to come before LoadToolBar, and SetDropDown after it, since
 * it needs an existing button.
 */
#include "torvek/app/bars/frame_bars.h"

#include "torvek/app/dialogs/scale_names.h"

#include <QApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>
#include <QPixmap>
#include <QToolButton>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace torvek {

// The limit is exclusive: a row of 29 gets the first choice, a row of 30 the second.
ThrobberChoice ThrobberFor(int firstRowHeight) {
    if (firstRowHeight < 30)
        return {182, 38, 22};
    return {183, 38, 38};
}

// ---- CFrameToolBar

namespace {

// The picture's shape in one colour, its edges as soft as the picture's.
QPixmap shapeIn(const QPixmap& image, const QColor& colour) {
    QPixmap out(image.size());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.drawPixmap(0, 0, image);
    // SourceIn keeps the fill only where the picture already has coverage, scaled by its alpha, so
    // a half-transparent edge pixel stays half-transparent. The picture must therefore be drawn
    // before the mode changes.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), colour);
    return out;
}

}  // namespace

QPixmap DisabledButtonImage(const QPixmap& image, const QPalette& palette) {
    if (image.isNull()) return {};
    // Greyed as a disabled button's label is, over its light shadow one pixel down and right; the
    // desktop style's own greying of these dark pictures stays darker than the label and reads as
    // enabled next to it.
    QPixmap out(image.size());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    // The shadow goes first so that the grey shape covers it where they overlap. The result has
    // the picture's own size, so the shifted shadow loses its last row and column.
    painter.drawPixmap(1, 1, shapeIn(image, palette.color(QPalette::Active, QPalette::Light)));
    painter.drawPixmap(0, 0, shapeIn(image, palette.color(QPalette::Disabled, QPalette::ButtonText)));
    return out;
}

CFrameToolBar::CFrameToolBar(const QString& title, QWidget* parent) : QToolBar(title, parent) {
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

// Pictures come from the strips when both are loaded and image is not negative; otherwise, or when
// the resting picture is null, CommandIcon supplies the icon. A missing hot picture is replaced by
// the resting one.
QAction* CFrameToolBar::AddCommand(unsigned id, int image) {
    QIcon icon;
    const QSize size = iconSize().isValid() ? iconSize() : QSize(22, 20);
    if (icon.isNull() && image >= 0 && strips_.size() == 2) {
        const QPixmap resting = StripImage(strips_[0], image, size);
        const QPixmap hot = StripImage(strips_[1], image, size);
        if (!resting.isNull()) {
            icon.addPixmap(resting, QIcon::Normal);
            icon.addPixmap(hot.isNull() ? resting : hot, QIcon::Active);
            icon.addPixmap(DisabledButtonImage(resting, palette()), QIcon::Disabled);
        }
    }
    if (icon.isNull())
        icon = CommandIcon(id, size);
    const std::string string = CommandString(id);
    const QString label = QString::fromStdString(LabelOfCommandString(string));
    auto* action = addAction(icon, label);
    action->setProperty("commandId", id);
    action->setToolTip(label);
    // The status text is the part before the first newline, or the whole string when there is
    // none.
    action->setStatusTip(QString::fromStdString(string.substr(0, string.find('\n'))));
    // No label until a label mode asks for one.
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action)))
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return action;
}

bool CFrameToolBar::LoadToolBar(unsigned resourceId) {
    const std::vector<unsigned>& buttons = ToolbarResource(resourceId);
    if (buttons.empty())
        return false;
    // Counts buttons only, as separators have no picture: for the ids 7, 0, 9 the pictures are 0
    // for 7 and 1 for 9.
    int image = 0;
    for (unsigned id : buttons) {
        if (id == 0) {
            addSeparator();
            continue;
        }
        AddCommand(id, image++);
    }
    return true;
}

// Affects commands added later; buttons already there keep the icons they were built with.
void CFrameToolBar::SetImages(int width, int height, unsigned normalId, unsigned hotId) {
    strips_ = {ToolbarBitmap(normalId), ToolbarBitmap(hotId)};
    setIconSize(QSize(width, height));
}

QAction* CFrameToolBar::FindCommand(unsigned id) const {
    for (QAction* action : actions()) {
        // A missing property reads as 0, so without the separator test a search for 0 could return
        // a separator.
        if (action->property("commandId").toUInt() == id && !action->isSeparator())
            return action;
    }
    return nullptr;
}

QToolButton* CFrameToolBar::ButtonOf(unsigned id) const {
    QAction* action = FindCommand(id);
    return action ? qobject_cast<QToolButton*>(widgetForAction(action)) : nullptr;
}

// Does nothing when the command has no button yet. The menu number is looked up at each opening,
// not captured, so the table's current value decides what is loaded.
void CFrameToolBar::SetDropDown(unsigned id, unsigned menuId, bool arrows) {
    QToolButton* button = ButtonOf(id);
    if (!button)
        return;
    dropDowns_[id] = menuId;
    // The button's own menu is only a frame: its items come from the loader each time it opens.
    auto* holder = new QMenu(button);
    connect(holder, &QMenu::aboutToShow, this, [this, holder, button, id] {
        // The whole button stays pressed while its menu is open, not only its arrow.
        button->setDown(true);
        holder->clear();
        const auto entry = dropDowns_.find(id);
        QMenu* loaded = entry != dropDowns_.end() && loader_ ? loader_(entry->second, holder) : nullptr;
        if (loaded) {
            // The items change parent before the loaded menu is deleted, or they would be
            // destroyed with it. Being owned by holder, they are deleted by the clear at the next
            // opening.
            for (QAction* item : loaded->actions())
                item->setParent(holder), holder->addAction(item);
            delete loaded;
        }
        openMenu_ = holder;
    });
    connect(holder, &QMenu::aboutToHide, this, [this, button] {
        button->setDown(false);
        openMenu_ = nullptr;
    });
    button->setMenu(holder);
    // With arrows, a click on the button still runs its command and only the arrow opens the menu;
    // without them the whole button opens it.
    button->setPopupMode(arrows ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
}

// showMenu returns only once the menu has closed, so the caller waits here.
void CFrameToolBar::ShowDropDown(unsigned id) {
    if (QToolButton* button = ButtonOf(id); button && button->menu())
        button->showMenu();
}

// An empty result means no drop-down was set, which keeps it distinct from a stored menu number of
// 0.
std::optional<unsigned> CFrameToolBar::DropDownMenuOf(unsigned id) const {
    const auto it = dropDowns_.find(id);
    if (it == dropDowns_.end())
        return std::nullopt;
    return it->second;
}

void CFrameToolBar::paintEvent(QPaintEvent* event) {
    QToolBar::paintEvent(event);
    QPainter painter(this);
    // Drawn after the base class so that the sunken one-pixel frame lies on top of the bar's own
    // background.
    qDrawShadeRect(&painter, rect(), palette(), true, 1, 0);
}

// ---- labels

namespace {

QToolButton* buttonAt(QToolBar* toolbar, QAction* action) {
    return qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
}

// Actions without a command number read as 0 and are left out, so the label functions pass over
// foreign widgets and separators.
bool isCommandButton(QAction* action) {
    return !action->isSeparator() && action->property("commandId").toUInt() != 0;
}

}  // namespace

void ShowButtonLabels(QToolBar* toolbar, bool on) {
    // List style: a labelled button shows its text right of its icon; unlabelled ones stay narrow.
    toolbar->setProperty("listStyle", on);
    for (QAction* action : toolbar->actions()) {
        if (!isCommandButton(action))
            continue;
        QToolButton* button = buttonAt(toolbar, action);
        if (!button)
            continue;
        const bool labelled = action->property("buttonLabel").isValid();
        if (!labelled)
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        else
            button->setToolButtonStyle(on ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon);
    }
}

// The index is a position among all the toolbar's actions, separators included. An index out of
// range is ignored.
void SetButtonLabel(QToolBar* toolbar, int index, const std::string& text) {
    const QList<QAction*> actions = toolbar->actions();
    if (index < 0 || index >= actions.size())
        return;
    QAction* action = actions[index];
    QToolButton* button = buttonAt(toolbar, action);
    if (text.empty()) {
        // Setting an invalid QVariant removes the property, and ShowButtonLabels relies on that to
        // tell unlabelled buttons apart.
        action->setProperty("buttonLabel", QVariant());
        if (button)
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        return;
    }
    action->setProperty("buttonLabel", QString::fromStdString(text));
    // A tool button shows its action's icon text, so the label can differ from the action's text
    // and tooltip.
    action->setIconText(QString::fromStdString(text));
    if (button) {
        const bool list = toolbar->property("listStyle").toBool();
        button->setToolButtonStyle(list ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon);
    }
}

void SetCommandLabel(QToolBar* toolbar, unsigned id, const std::string& text) {
    const QList<QAction*> actions = toolbar->actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (isCommandButton(actions[i]) && actions[i]->property("commandId").toUInt() == id) {
            SetButtonLabel(toolbar, static_cast<int>(i), text);
            return;
        }
    }
}

// Switching off passes an empty text for each command, which removes labels set by SetCommandLabel
// as well.
void ApplyResourceLabels(QToolBar* toolbar, bool on) {
    const QList<QAction*> actions = toolbar->actions();
    for (qsizetype i = actions.size() - 1; i >= 0; --i) {
        if (!isCommandButton(actions[i]))
            continue;
        const std::string label =
            on ? LabelOfCommandString(CommandString(actions[i]->property("commandId").toUInt())) : std::string();
        SetButtonLabel(toolbar, static_cast<int>(i), label);
    }
}

// Answers with what is visible: a button in icon-only style gives an empty string even if its
// action holds a label.
std::string ButtonLabel(QToolBar* toolbar, unsigned id) {
    for (QAction* action : toolbar->actions()) {
        if (!isCommandButton(action) || action->property("commandId").toUInt() != id)
            continue;
        QToolButton* button = buttonAt(toolbar, action);
        if (!button || button->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
        return action->property("buttonLabel").toString().toStdString();
    }
    return {};
}

// ---- CAddressBar

CAddressBar::CAddressBar(std::function<void()> go, QWidget* parent) : QComboBox(parent), go_(std::move(go)) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMinimumWidth(200);
    // activated also fires when the arrow keys or the wheel step through a closed box. fromList_
    // lets through only a choice made from the opened list, and is reset before go_ runs so that
    // one opening leads to one call at most. go_ gets no argument, so the chosen text is put into
    // the edit line first.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!fromList_)
            return;
        fromList_ = false;
        setEditText(itemText(index));
        if (go_)
            go_();
    });
}

void CAddressBar::showPopup() {
    fromList_ = true;
    QComboBox::showPopup();
}

void CAddressBar::hidePopup() {
    QComboBox::hidePopup();
    // A choice is reported right after the list closes; a list closed without one goes nowhere.
    QTimer::singleShot(0, this, [this] { fromList_ = false; });
}

void CAddressBar::keyPressEvent(QKeyEvent* event) {
    // Covers both the main and the keypad key. The event stops here, so the combo box's own
    // handling of Enter does not run as well.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (go_)
            go_();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

bool CAddressBar::focusNextPrevChild(bool next) {
    // Tab stays within the bar's own row: the next (or previous) tab stop of its parent.
    QWidget* bar = parentWidget();
    if (!bar)
        return QComboBox::focusNextPrevChild(next);
    QList<QWidget*> stops;
    for (QWidget* w : bar->findChildren<QWidget*>()) {
        // The box's inner edit line is skipped, because it would count as a second stop for the
        // same control.
        if (w->focusPolicy() & Qt::TabFocus && w->isVisible() && w != lineEdit())
            stops.push_back(w);
    }
    const qsizetype at = stops.indexOf(this);
    // Returning true without moving tells Qt the key was handled, so focus stays here instead of
    // leaving the bar.
    if (stops.size() < 2 || at < 0)
        return true;
    // Going back is written as adding size - 1 to avoid a negative remainder: with 4 stops, back
    // from 0 gives 3, and forward from 3 gives 0.
    const qsizetype to = (at + (next ? 1 : stops.size() - 1)) % stops.size();
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// ---- CToolbarSlider

CToolbarSlider::CToolbarSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, kShortcutScaleLevelCount - 1);
    setTickPosition(QSlider::TicksBelow);
    setPageStep(1);
    connect(this, &QSlider::sliderReleased, this, [this] { released_ = true; });
    // Every step the user makes counts at once, not only a drag's end: the map follows the knob.
    // A position set by the program triggers no action and leaves the mark alone.
    connect(this, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderNoAction)
            released_ = true;
    });
    connect(this, &QSlider::valueChanged, this, [this] { setToolTip(toolTipText()); });
    // Set once by hand, since valueChanged does not fire for the starting value.
    setToolTip(toolTipText());
}

QString CToolbarSlider::toolTipText() const {
    // The length is passed explicitly, so the name need not end in a null character.
    return QString::fromUtf8(ScaleLevelName(value()).data(), static_cast<qsizetype>(ScaleLevelName(value()).size()));
}

bool CToolbarSlider::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), toolTipText(), this);
        return true;
    }
    return QSlider::event(event);
}

void CToolbarSlider::mousePressEvent(QMouseEvent* event) {
    // Set before the base class acts, so slots called while it handles the press already see a
    // drag in progress.
    if (event->button() == Qt::LeftButton)
        dragging_ = true;
    QSlider::mousePressEvent(event);
}

void CToolbarSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Both marks change before the base class emits sliderReleased, so its slots see the drag
        // as over. A left click that never caught the knob also sets released_.
        dragging_ = false;
        released_ = true;
    }
    QSlider::mouseReleaseEvent(event);
}

// ---- CPaneBar

CPaneBar::CPaneBar(const char* objectName, QWidget* parent) : QToolBar(parent) {
    setObjectName(QString::fromUtf8(objectName));
    setMovable(false);
    setFloatable(false);
    setFixedHeight(3);
    setStyleSheet(QStringLiteral("QToolBar { border: none; background: palette(button); }"));
    // The main window's context menu offers this action for hiding a toolbar; disabled, it cannot
    // be used to remove the strip.
    toggleViewAction()->setEnabled(false);
}

}  // namespace torvek
