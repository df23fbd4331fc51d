/*
 * Builds a toolbar from a table of commands and keeps its buttons in step with the command chain.
 * LoadToolBar fills two parallel lists, commands_ and actions_, in which index i means the same
 * entry and a separator has command 0. The other methods walk these lists together, so both must
 * change together. The chain is asked for anew at each click and each idle update instead of being
 * stored.
 */
#include "programkit/state_toolbar.h"

#include "platform/docview/command.h"

#include <QAction>
#include <QEvent>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>

namespace torvek {

namespace {
constexpr int kImageSize = 24;
}

CStateToolBar::CStateToolBar(QWidget* parent, CommandChain chain, StringTable strings)
    : QToolBar(parent), chain_(std::move(chain)), strings_(std::move(strings)) {
    setMovable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

std::string CStateToolBar::ButtonTextOf(const std::string& commandString) {
    // "Open a file\nOpen" gives "Open"; a string that ends in "\n" gives an empty text.
    const auto cut = commandString.rfind('\n');
    return cut == std::string::npos ? commandString : commandString.substr(cut + 1);
}

bool CStateToolBar::LoadToolBar(const ToolBarTable& table) {
    // Leaves before anything is cleared, so an empty table keeps the existing buttons.
    if (table.commands.empty()) return false;
    clear();
    commands_.clear();
    actions_.clear();
    setIconSize(QSize(kImageSize, kImageSize));
    int image = 0;
    for (unsigned command : table.commands) {
        if (command == 0) {
            actions_.push_back(addSeparator());
            commands_.push_back(0);
            continue;
        }
        QAction* action = addAction(QString());
        action->setData(command);
        if (!table.images.isNull() && table.imageWidth > 0) {
            const QImage part = table.images.copy(image * table.imageWidth, 0, table.imageWidth, table.imageHeight);
            action->setIcon(QIcon(QPixmap::fromImage(part)));
        }
        // Separators skip this step because they have no image: with commands 10, 0, 20 and a
        // width of 24, command 20 takes the image at x = 24.
        ++image;
        // Commands leave through the owner's chain, as its menus' do.
        connect(action, &QAction::triggered, this, [this, command] {
            if (chain_) docview::routeCommand(chain_(), command);
        });
        actions_.push_back(action);
        commands_.push_back(command);
    }
    // Texts from the last button to the first; a command without a string leaves its button bare.
    for (size_t i = actions_.size(); i-- > 0;) {
        if (commands_[i] == 0) continue;
        const std::optional<std::string> text = strings_ ? strings_(commands_[i]) : std::nullopt;
        actions_[i]->setText(QString::fromStdString(text ? ButtonTextOf(*text) : std::string()));
    }
    // Every button as large as the largest.
    buttonSize_ = QSize();
    // Runs after the texts and icons are set, since the size hints depend on them. A second pass
    // is needed because the largest size is known only once each button has been measured.
    for (size_t i = 0; i < actions_.size(); ++i) {
        if (commands_[i] == 0) continue;
        if (QWidget* w = widgetForAction(actions_[i])) buttonSize_ = buttonSize_.expandedTo(w->sizeHint());
    }
    for (size_t i = 0; i < actions_.size(); ++i) {
        if (commands_[i] == 0) continue;
        if (QWidget* w = widgetForAction(actions_[i])) w->setFixedSize(buttonSize_);
    }
    return true;
}

QToolButton* CStateToolBar::ButtonOf(unsigned command) const {
    // If a command occurs twice, its first button is returned; 0 is refused so that a separator
    // never matches.
    for (size_t i = 0; i < actions_.size(); ++i)
        if (commands_[i] == command && command != 0) return qobject_cast<QToolButton*>(widgetForAction(actions_[i]));
    return nullptr;
}

void CStateToolBar::OnIdleUpdateCmdUI(bool disableIfNoHandler) {
    if (!isVisible() || !chain_) return;
    const docview::RouteChain chain = chain_();
    for (size_t i = 0; i < actions_.size(); ++i) {
        if (commands_[i] == 0) continue;
        docview::CommandUi ui(commands_[i]);
        const docview::UpdateAnswer answer = docview::updateCommand(chain, ui);
        QAction* action = actions_[i];
        // Without a handler, and with disableIfNoHandler false, the button keeps its present
        // state.
        if (answer.hasUpdateHandler || disableIfNoHandler) action->setEnabled(answer.enabled);
        // Only a command whose update set a check state becomes checkable. 0 unchecks it and any
        // other value checks it.
        if (ui.checked()) {
            action->setCheckable(true);
            action->setChecked(*ui.checked() != 0);
        }
    }
}

void CStateToolBar::changeEvent(QEvent* event) {
    QToolBar::changeEvent(event);
    // A disabled toolbar leaves no button enabled, whatever the next idle update would say.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        // Nothing here enables the buttons again; that is left to OnIdleUpdateCmdUI.
        for (size_t i = 0; i < actions_.size(); ++i)
            if (commands_[i] != 0 && actions_[i]->isEnabled()) actions_[i]->setEnabled(false);
    }
}

}  // namespace torvek
