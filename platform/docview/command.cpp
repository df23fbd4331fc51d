// Command routing: a command visits the chain in order and stops at the first target that takes it.
#include "platform/docview/command.h"

namespace docview {

bool CommandTarget::OnCmdMsg(unsigned id) {
    auto it = handlers_.find(id);
    if (it == handlers_.end())
        return false;
    it->second();
    return true;
}

bool CommandTarget::OnUpdateCmdUi(CommandUi& ui) {
    auto it = updates_.find(ui.id());
    if (it == updates_.end())
        return false;
    it->second(ui);
    return true;
}

UpdateAnswer updateCommand(const RouteChain& chain, CommandUi& ui) {
    UpdateAnswer answer;
    for (CommandTarget* target : chain) {
        if (target && target->OnUpdateCmdUi(ui)) {
            answer.hasUpdateHandler = true;
            answer.enabled = ui.enabled();
            return answer;
        }
    }
    // No update handler: the command is available exactly when someone would run it.
    for (CommandTarget* target : chain) {
        if (target && target->hasCommandHandler(ui.id())) {
            answer.enabled = true;
            break;
        }
    }
    ui.Enable(answer.enabled);
    return answer;
}

bool routeCommand(const RouteChain& chain, unsigned id) {
    CommandUi ui(id);
    if (!updateCommand(chain, ui).enabled)
        return false;
    for (CommandTarget* target : chain) {
        if (target && target->OnCmdMsg(id))
            return true;
    }
    return false;
}

}  // namespace docview
