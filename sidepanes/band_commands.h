#pragma once
// What every band does with commands: its command map (handlers and update handlers by command
// id), the standard edit commands of the main frame translated to band commands, the bands'
// context menu with the status texts of its items, and the spot rules of the three view commands.
#include "platform/com/guid.h"
#include "platform/com/unknown.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QMenu;

namespace appservices {
struct IApplication;
}
namespace dirclient {
class ContextMenuTable;
}

namespace sidepanes {

// The state an update handler gives one command; what it leaves unset keeps its present state.
struct CommandUi {
    int id = 0;
    std::optional<bool> enabled;
    std::optional<bool> checked;
    void enable(bool on) { enabled = on; }
    void check(bool on) { checked = on; }
};

class CommandMap {
public:
    using Handler = std::function<void()>;
    using UpdateHandler = std::function<void(CommandUi&)>;

    void add(int id, Handler handler, UpdateHandler update = {});
    bool hasHandler(int id) const;
    // Runs the handler; false when there is none. An error raised inside is caught and logged
    // here: the command then has no effect and the caller never sees it.
    bool run(int id) const;
    // Asks the update handler; false when there is none (or it failed), leaving `ui` as it was.
    bool update(CommandUi& ui) const;
    // The items of a popup that is about to open: each one's id (a submenu's first item's id) is
    // offered to the update handlers, which enable, disable or check it.
    void updatePopup(QMenu* popup) const;

private:
    struct Entry {
        Handler handler;
        UpdateHandler update;
    };
    std::map<int, Entry> entries_;
};

// The band command id for a command of the host: the frame sends its edit commands as the
// standard OLE command ids without a group; every other id, and any id with a group, is taken
// as it comes.
uint32_t bandCommandOf(const com::GUID* group, uint32_t command);

// The bands' context menu: its four popups with their items.
std::unique_ptr<dirclient::ContextMenuTable> bandContextMenu();
// The status texts of a command id: the prompt and the tool tip; empty for an id without one.
QString commandPrompt(int id);
QString commandToolTip(int id);

// The enable rule of a view command (view::Map, view::Web, view::Card) for one spot object, read
// through its property bag; false for a null object, one without a bag, or a failing read.
bool spotViewEnabled(com::IUnknown* spot, int32_t viewType);
// Opens an object in the main application: a folder (a spot container) opens nothing; anything
// else goes to Navigate with the main application's choice of view.
void openSpot(appservices::IApplication* app, com::IUnknown* object);

}  // namespace sidepanes
