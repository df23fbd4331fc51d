#pragma once
// Command routing of the document/view layer: command targets with command and update handlers, the
// update state a handler fills, and the router that walks a chain of targets (active view, its
// document, the frame, the application). Menus and toolbars are QActions bound to numbers by the
// frame; the numbers stay only where callers exchange them.
#include "torvekdocview_export.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace docview {

// What an update handler sets on a command's user interface. Anything left unset keeps the
// control as it is; a command whose handler sets nothing stays enabled.
class TORVEKDOCVIEW_EXPORT CommandUi {
public:
    explicit CommandUi(unsigned id) : id_(id) {}
    unsigned id() const { return id_; }

    void Enable(bool on = true) { enabled_ = on; }
    void SetCheck(int check = 1) { checked_ = check; }  // 0 clear, 1 checked, 2 indeterminate
    void SetRadio(bool on = true) { radio_ = on; }
    void SetText(const std::string& text) { text_ = text; }

    bool enabled() const { return enabled_.value_or(true); }
    const std::optional<bool>& enabledSet() const { return enabled_; }
    const std::optional<int>& checked() const { return checked_; }
    const std::optional<bool>& radio() const { return radio_; }
    const std::optional<std::string>& text() const { return text_; }

private:
    unsigned id_;
    std::optional<bool> enabled_;
    std::optional<int> checked_;
    std::optional<bool> radio_;
    std::optional<std::string> text_;
};

// An object that can take commands. Handlers are registered per command number.
class TORVEKDOCVIEW_EXPORT CommandTarget {
public:
    using Handler = std::function<void()>;
    using UpdateHandler = std::function<void(CommandUi&)>;

    virtual ~CommandTarget() = default;

    void onCommand(unsigned id, Handler handler) { handlers_[id] = std::move(handler); }
    void onUpdate(unsigned id, UpdateHandler handler) { updates_[id] = std::move(handler); }

    bool hasCommandHandler(unsigned id) const { return handlers_.count(id) != 0; }
    bool hasUpdateHandler(unsigned id) const { return updates_.count(id) != 0; }

    // Runs the command's handler when this target has one.
    virtual bool OnCmdMsg(unsigned id);
    // Runs the command's update handler when this target has one.
    virtual bool OnUpdateCmdUi(CommandUi& ui);

private:
    std::unordered_map<unsigned, Handler> handlers_;
    std::unordered_map<unsigned, UpdateHandler> updates_;
};

// The targets a command visits, first to last; null entries (no active view, no document) are skipped.
using RouteChain = std::vector<CommandTarget*>;

struct UpdateAnswer {
    bool hasUpdateHandler = false;  // some target of the chain has an update handler for it
    bool enabled = false;           // the command may run now
};

// Asks the chain's update handlers about the command; the first target with one answers. Without any
// update handler the command is enabled when some target handles it.
TORVEKDOCVIEW_EXPORT UpdateAnswer updateCommand(const RouteChain& chain, CommandUi& ui);
// Runs the command at the first target of the chain that handles it, unless an update handler disables
// it; true when a handler ran.
TORVEKDOCVIEW_EXPORT bool routeCommand(const RouteChain& chain, unsigned id);

}  // namespace docview
