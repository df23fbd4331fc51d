/*
 * Lets COM callers drive the main frame: navigation, the state of the current view, the suite's
 * shared objects, the user interface lock and command dispatch. The calls hold no state of their
 * own but work on frame_, and fail while it is null. Most run inside guarded, which turns
 * exceptions into a result code. QueryStatus and Exec first translate a group and command into a
 * frame command id through the two tables, then ask the frame for that command's state; Exec
 * routes it only when that state allows.
 */
#include "torvek/app/frame/application_object.h"

#include "platform/com/bstr.h"
#include "platform/docview/command.h"
#include "platform/ui/widget_ids.h"
#include "programkit/object_model.h"
#include "torvek/app/frame/main_frame.h"
#include "webconnect/webconnect_interfaces.h"

#include <QString>

#include <array>
#include <utility>

namespace torvek {
namespace {

struct CommandEntry {
    uint32_t command;
    unsigned frameCommand;
};

// The standard group's commands and the frame's framework commands they stand for.
constexpr std::array kStandardCommands{
    CommandEntry{com::OLECMDID_PAGESETUP, 57605},      CommandEntry{com::OLECMDID_PRINT, 57607},
    CommandEntry{com::OLECMDID_PRINTPREVIEW, 57609},   CommandEntry{com::OLECMDID_UNDO, 57643},
    CommandEntry{com::OLECMDID_CUT, 57635},            CommandEntry{com::OLECMDID_COPY, 57634},
    CommandEntry{com::OLECMDID_PASTE, 57637},          CommandEntry{com::OLECMDID_CLEARSELECTION, 57632},
    CommandEntry{com::OLECMDID_SELECTALL, 57642},
};

// Commands of the CGID_Torvek group. The same number may stand in both tables with different
// meanings, since the group picks the table before the search.
constexpr std::array kProgramCommands{
    CommandEntry{tkcmd::NewDatabase, 32769},       CommandEntry{tkcmd::OpenDatabase, 32770},
    CommandEntry{tkcmd::CloseDatabase, 32771},     CommandEntry{tkcmd::CompactDatabase, 32772},
    CommandEntry{tkcmd::ImportDatabase, 32773},    CommandEntry{tkcmd::ExportDatabase, 32774},
    CommandEntry{tkcmd::DatabaseProperties, 32937}, CommandEntry{tkcmd::GoBack, 32825},
    CommandEntry{tkcmd::GoForward, 32826},         CommandEntry{tkcmd::GoHome, 32827},
    CommandEntry{tkcmd::SetHome, 32828},           CommandEntry{tkcmd::GoStartPage, 32829},
    CommandEntry{tkcmd::AddToFavorites, 32831},    CommandEntry{tkcmd::OrganizeFavorites, 32832},
    CommandEntry{tkcmd::Help, kCmdHelp},
};

// 0 is the answer for "not in the table", and both QueryStatus and Exec test for it, so no row may
// use 0 as its frame command.
template <std::size_t N>
unsigned lookUp(const std::array<CommandEntry, N>& table, uint32_t command) {
    for (const CommandEntry& e : table)
        if (e.command == command)
            return e.frameCommand;
    return 0;
}

}  // namespace

// A null group means the standard OLE commands, as in IOleCommandTarget. A group that is neither
// null nor CGID_Torvek gives 0, just like an unknown command.
unsigned FrameCommandOf(const com::GUID* group, uint32_t command) {
    if (!group)
        return lookUp(kStandardCommands, command);
    if (*group == CGID_Torvek)
        return lookUp(kProgramCommands, command);
    return 0;
}

// Runs the body of a call on a live frame. The frame is tested before the body, so bodies may use
// frame_ unchecked, and a null argument passed while there is no frame answers E_FAIL, not
// E_POINTER. Exceptions must not cross a COM interface, hence the catch-all and noexcept.
template <class F>
com::HRESULT CApplicationObject::guarded(F&& f) noexcept {
    if (!frame_)
        return com::E_FAIL;
    try {
        return std::forward<F>(f)();
    } catch (...) {
        return com::E_FAIL;
    }
}

com::HRESULT CApplicationObject::objectOut(com::IUnknown* object, com::IUnknown** out) {
    if (!out)
        return com::E_POINTER;
    *out = nullptr;
    // An object the frame does not have is no error: the caller gets S_OK and a null pointer, and
    // must test the pointer as well as the result.
    if (!object)
        return com::S_OK;
    // QueryInterface adds the reference the caller receives and has to release.
    return object->QueryInterface(com::IUnknown::iid, reinterpret_cast<void**>(out));
}

com::HRESULT CApplicationObject::GoBack() {
    return guarded([&] {
        frame_->Navigation().GoBack();
        return com::S_OK;
    });
}

com::HRESULT CApplicationObject::GoForward() {
    return guarded([&] {
        frame_->Navigation().GoForward();
        return com::S_OK;
    });
}

com::HRESULT CApplicationObject::GoHome() {
    return guarded([&] {
        frame_->Navigation().GoHome();
        return com::S_OK;
    });
}

// The answer of routeCommand is dropped here, as in Refresh, Stop and Quit: S_OK says the command
// was passed on, not that anything handled it. Exec does report that difference.
com::HRESULT CApplicationObject::GoSearch() {
    return guarded([&] {
        frame_->routeCommand(kCmdSearchBand);
        return com::S_OK;
    });
}

com::HRESULT CApplicationObject::Refresh() {
    return guarded([&] {
        frame_->routeCommand(kCmdRefresh);
        return com::S_OK;
    });
}

com::HRESULT CApplicationObject::Stop() {
    return guarded([&] {
        frame_->routeCommand(kCmdStop);
        return com::S_OK;
    });
}

com::HRESULT CApplicationObject::get_LocationName(com::BSTR* out) {
    return guarded([&] {
        if (!out)
            return com::E_POINTER;
        // The current view answers for itself, its result code included. With no view the call
        // still succeeds; get_LocationURL and get_Busy follow the same pattern.
        if (com::Ptr<ITKView> view = frame_->GetCurrentViewObject())
            return view->get_LocationName(out);
        *out = com::Bstr("").detach();
        return com::S_OK;
    });
}

com::HRESULT CApplicationObject::get_LocationURL(com::BSTR* out) {
    return guarded([&] {
        if (!out)
            return com::E_POINTER;
        if (com::Ptr<ITKView> view = frame_->GetCurrentViewObject())
            return view->get_LocationURL(out);
        *out = com::Bstr("").detach();
        return com::S_OK;
    });
}

com::HRESULT CApplicationObject::get_Busy(com::VARIANT_BOOL* out) {
    return guarded([&] {
        if (!out)
            return com::E_POINTER;
        if (com::Ptr<ITKView> view = frame_->GetCurrentViewObject())
            return view->get_Busy(out);
        *out = com::VARIANT_FALSE;
        return com::S_OK;
    });
}

com::HRESULT CApplicationObject::Quit() {
    return guarded([&] {
        frame_->routeCommand(kCmdAppExit);
        return com::S_OK;
    });
}

com::HRESULT CApplicationObject::get_Name(com::BSTR* out) {
    return guarded([&] {
        if (!out)
            return com::E_POINTER;
        *out = com::Bstr(kMainWindowClass).detach();
        return com::S_OK;
    });
}

// Tests the argument before the frame, the reverse of the guarded calls. The number is the widget
// id of the ui layer, the kind of value UILock turns back into a widget.
com::HRESULT CApplicationObject::get_HWND(int32_t* out) {
    if (!out)
        return com::E_POINTER;
    if (!frame_)
        return com::E_FAIL;
    *out = static_cast<int32_t>(ui::widgetId(frame_));
    return com::S_OK;
}

com::HRESULT CApplicationObject::Navigate(com::IUnknown* spotObject, int32_t viewType) {
    return guarded([&] {
        if (!spotObject)
            return com::E_POINTER;
        frame_->Navigation().NavigateSpot(spotObject, viewType, 1);
        return com::S_OK;
    });
}

com::HRESULT CApplicationObject::get_CommonSettingsObject(com::IUnknown** out) {
    return guarded([&] { return objectOut(frame_->CommonSettings(), out); });
}

com::HRESULT CApplicationObject::get_DatabaseEngine(com::IUnknown** out) {
    return guarded([&] { return objectOut(frame_->Engine(), out); });
}

com::HRESULT CApplicationObject::get_TorvekFolder(com::IUnknown** out) {
    return guarded([&] { return objectOut(frame_->Folders(), out); });
}

com::HRESULT CApplicationObject::get_INetConnectObject(com::IUnknown** out) {
    return guarded([&] { return objectOut(frame_->Connection(), out); });
}

com::HRESULT CApplicationObject::get_CurrentView(com::IUnknown** out) {
    // The temporary pointer lives until the whole return expression is done, so the view is still
    // held while objectOut takes the caller's own reference. The band below relies on the same.
    return guarded([&] { return objectOut(frame_->GetCurrentViewObject().get(), out); });
}

com::HRESULT CApplicationObject::get_CurrentExplorerBand(com::IUnknown** out) {
    return guarded([&] { return objectOut(frame_->GetCurrentBand().get(), out); });
}

// The lock is a single state, not a count. A second UILock answers S_FALSE and leaves the first
// caller's window in place, and one UIUnlock then frees the interface however many locks were
// tried.
com::HRESULT CApplicationObject::UILock(int32_t hwnd) {
    return guarded([&] {
        if (frame_->IsUILocked())
            return com::S_FALSE;
        frame_->SetUILock(true, ui::widgetOfId(static_cast<uint32_t>(hwnd)));
        return com::S_OK;
    });
}

com::HRESULT CApplicationObject::UIUnlock() {
    return guarded([&] {
        if (!frame_->IsUILocked())
            return com::S_FALSE;
        frame_->SetUILock(false);
        return com::S_OK;
    });
}

com::HRESULT CApplicationObject::DatabaseRefresh() {
    return guarded([&] {
        frame_->Databases().DatabaseRefresh();
        return com::S_OK;
    });
}

// Fills in the state of every command in the array and, if asked, one text. An unknown command
// does not fail the call: its flags stay 0 and the result is still S_OK.
com::HRESULT CApplicationObject::QueryStatus(const com::GUID* group, uint32_t count, com::OLECMD* commands,
                                             com::OLECMDTEXT* text) {
    if (!commands)
        return com::E_POINTER;
    if (!frame_)
        return com::E_FAIL;
    std::optional<std::string> lastText;
    for (uint32_t i = 0; i < count; ++i) {
        com::OLECMD& c = commands[i];
        c.cmdf = 0;
        const unsigned id = FrameCommandOf(group, c.cmdID);
        if (!id)
            continue;
        docview::CommandUi ui(id);
        const docview::UpdateAnswer answer = frame_->updateCommand(ui);
        // An enabled command counts as supported even without an update handler; Exec is stricter
        // and refuses it.
        if (answer.hasUpdateHandler || answer.enabled)
            c.cmdf |= com::OLECMDF_SUPPORTED;
        if (answer.enabled)
            c.cmdf |= com::OLECMDF_ENABLED;
        // Only check state 1 is reported as latched; a command that set no check state, or another
        // one, is not.
        if (ui.checked() && *ui.checked() == 1)
            c.cmdf |= com::OLECMDF_LATCHED;
        // Each recognised command overwrites the text, so the answer belongs to the last
        // recognised one in the array; unknown commands after it do not clear it.
        lastText = ui.text();
    }
    if (text && text->cmdtextf != com::OLECMDTEXTF_NONE) {
        const std::u16string whole = lastText ? QString::fromStdString(*lastText).toStdU16String() : std::u16string();
        text->cwActual = 0;
        // With a length of 0 there is no room even for the terminator, and the unsigned
        // subtraction below would wrap around.
        if (text->cwBuf > 0) {
            // The buffer takes the text's last (length - 1) units and the terminating zero.
            const std::size_t room = text->cwBuf - 1;
            // With a buffer of 5 and a text of 7 units, room is 4 and the copy starts at unit 3,
            // so the last 4 units are kept. cwActual becomes 4, without the terminator.
            const std::u16string part = whole.size() > room ? whole.substr(whole.size() - room) : whole;
            std::copy(part.begin(), part.end(), text->rgwz);
            text->rgwz[part.size()] = u'\0';
            text->cwActual = static_cast<uint32_t>(part.size());
        }
    }
    return com::S_OK;
}

// Both VARIANT arguments are ignored, and of the options only the help request is treated apart;
// the others run the command alike.
com::HRESULT CApplicationObject::Exec(const com::GUID* group, uint32_t command, uint32_t option, com::VARIANT*,
                                      com::VARIANT*) {
    if (!frame_)
        return com::E_FAIL;
    if (option == com::OLECMDEXECOPT_SHOWHELP)
        return com::OLECMDERR_E_DISABLED;
    const unsigned id = FrameCommandOf(group, command);
    if (!id)
        return com::OLECMDERR_E_NOTSUPPORTED;
    // The state is asked for afresh on each call, so a caller cannot run a command the frame has
    // disabled since an earlier QueryStatus.
    docview::CommandUi ui(id);
    const docview::UpdateAnswer answer = frame_->updateCommand(ui);
    if (!answer.hasUpdateHandler)
        return com::OLECMDERR_E_NOTSUPPORTED;
    if (!answer.enabled)
        return com::OLECMDERR_E_DISABLED;
    return frame_->routeCommand(id) ? com::S_OK : com::E_FAIL;
}

}  // namespace torvek
