#pragma once
// The resources of the program's modules: an extension library lists its menus, strings and
// cursors here when it loads and takes them out when it unloads, and the host finds them by id
// through every listed module, the most recently added first.
#include "torvekdocview_export.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace docview {

// A command of a popup menu; id 0 is a separator.
struct MenuCommand {
    unsigned id = 0;
    std::string text;
};

struct MenuPopup {
    std::string title;
    std::vector<MenuCommand> commands;
};

struct ModuleResources {
    std::string module;                                 // the module's name
    std::map<int, std::vector<MenuPopup>> menus;        // menu id -> its popups
    std::map<int, std::string> strings;                 // string id -> text
    std::map<int, int> cursors;                         // cursor id -> a Qt::CursorShape
};

// Lists the module's resources (replacing an earlier listing of the same module name).
TORVEKDOCVIEW_EXPORT void addModuleResources(std::shared_ptr<const ModuleResources> resources);
// Takes the module's resources out again.
TORVEKDOCVIEW_EXPORT void removeModuleResources(const std::string& module);

// Look-ups through every listed module.
TORVEKDOCVIEW_EXPORT std::optional<std::vector<MenuPopup>> findMenuResource(int id);
TORVEKDOCVIEW_EXPORT std::optional<std::string> loadStringResource(int id);
TORVEKDOCVIEW_EXPORT std::optional<int> findCursorResource(int id);

}  // namespace docview
