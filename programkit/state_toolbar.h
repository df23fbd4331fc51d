#pragma once
// CStateToolBar: a toolbar whose buttons carry their commands' texts and follow the command states
// of the window that owns it. Its buttons come from a toolbar table (commands in order, 0 for a
// separator); each button's text is the last part (after "\n") of the string of its command; the
// buttons share the size of the largest one, with 24 × 24 images. While the toolbar is visible the
// owner's update handlers enable and check the buttons; a disabled toolbar disables every button.
#include "programkit_export.h"

#include <QImage>
#include <QToolBar>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QToolButton;

namespace docview {
class CommandTarget;
}

namespace torvek {

struct ToolBarTable {
    std::vector<unsigned> commands;  // 0: a separator
    QImage images;                   // one image per command button, side by side (may be null)
    int imageWidth = 0, imageHeight = 0;
};

// The program's string of an id (a command's "prompt\ntext"); none when it has none.
using StringTable = std::function<std::optional<std::string>(unsigned id)>;
// The targets the toolbar's commands visit (the owner window's chain).
using CommandChain = std::function<std::vector<docview::CommandTarget*>()>;

class PROGRAMKIT_EXPORT CStateToolBar : public QToolBar {
public:
    CStateToolBar(QWidget* parent, CommandChain chain, StringTable strings);

    // Builds the buttons, their texts and the common button size; false for an empty table.
    bool LoadToolBar(const ToolBarTable& table);
    // The idle update: while visible, each command button is enabled and checked as the owner's
    // update handlers say; disableIfNoHandler disables commands that no target handles.
    void OnIdleUpdateCmdUI(bool disableIfNoHandler);

    // The button of a command (null when none), and the command of each entry (0 for separators).
    QToolButton* ButtonOf(unsigned command) const;
    const std::vector<unsigned>& Commands() const { return commands_; }
    QSize ButtonSize() const { return buttonSize_; }

    // The text a command's string gives its button: the part after the last "\n", or the whole.
    static std::string ButtonTextOf(const std::string& commandString);

protected:
    void changeEvent(QEvent* event) override;

private:
    CommandChain chain_;
    StringTable strings_;
    std::vector<unsigned> commands_;
    std::vector<QAction*> actions_;
    QSize buttonSize_;
};

}  // namespace torvek
