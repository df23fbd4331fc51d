/*
 * Turns registry entries into what the frame's plug-ins need (key paths, subkey names, COM
 * objects, icons) and offers edit commands to the explorer band that has the focus. The registry
 * and image helpers keep no state and report failure as an empty result, so a caller can skip one
 * bad entry and go on. The router asks its CurrentBand callback again for each edit command or
 * update and keeps no band between calls. False from either router method means the band did not
 * handle it.
 */
#include "torvek/app/bars/frame_plugins.h"

#include "platform/com/class_registry.h"
#include "platform/com/command_target.h"
#include "platform/com/input_object.h"
#include "programkit/registry_text.h"
#include "torvek/app/bars/explorer_bar.h"

#include <QImageReader>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <QMenu>
#include <QPixmap>
#include <QToolBar>

namespace torvek {
namespace {

// In-process server, in-process handler or local server.
constexpr uint32_t kPluginContext = com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER | com::CLSCTX_LOCAL_SERVER;

struct EditCommand {
    unsigned command;
    uint32_t oleCommand;
};
constexpr EditCommand kEditCommands[] = {
    {kCmdEditCopy, com::OLECMDID_COPY},         {kCmdEditCut, com::OLECMDID_CUT},
    {kCmdEditPaste, com::OLECMDID_PASTE},       {kCmdEditUndo, com::OLECMDID_UNDO},
    {kCmdEditClear, com::OLECMDID_CLEARSELECTION}, {kCmdEditSelectAll, com::OLECMDID_SELECTALL},
};

}  // namespace

std::string FramePluginKeyPath(std::string_view list) {
    return BuildProductSubkeyPath("Torvek") + "\\" + std::string(list);
}

std::vector<std::string> CollectSubkeyNames(registry::Root root, std::string_view listKeyPath) {
    registry::Key key;
    // Creating with full access fails for a user without write rights, as is usual under HKLM; the
    // read-only open then still reaches a list that already exists.
    if (registry::createKey(root, listKeyPath, registry::KEY_ALL_ACCESS, key) != registry::ERROR_SUCCESS &&
        registry::openKey(root, listKeyPath, registry::KEY_READ, key) != registry::ERROR_SUCCESS)
        return {};
    std::vector<std::string> names;
    if (key.subKeyNames(names) != registry::ERROR_SUCCESS)
        return {};
    return names;
}

com::Ptr<com::IUnknown> CreatePluginObject(const std::string& name) {
    com::CLSID clsid{};
    com::Ptr<com::IUnknown> object;
    // Only classes of the component registry are made: a registered class whose module is loaded
    // from its absolute registered path.
    if (com::FAILED(com::CLSIDFromProgIDOrString(name, &clsid)))
        return {};
    if (com::FAILED(com::CoCreateInstance(clsid, nullptr, kPluginContext, com::IUnknown::iid, object.putVoid())))
        return {};
    return object;
}

QIcon LoadImageFromModule(const std::string& specification) {
    std::string file = specification;
    int index = -1;
    // The last comma decides, and only digits after it count as an index: "a,b.ico,2" gives file
    // "a,b.ico" and index 2, while "a,b.ico" stays whole because "b.ico" is no number.
    const size_t comma = specification.rfind(',');
    if (comma != std::string::npos) {
        const std::string number = specification.substr(comma + 1);
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) {
            file = specification.substr(0, comma);
            // The index comes from the extension's registry entry: one too long for a number is
            // refused with the picture, not thrown through the frame's start.
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
            if (error != std::errc{} || end != number.data() + number.size()) {
                std::fprintf(stderr, "Torvek: an extension's picture index \"%s\" is out of range; it shows no picture\n",
                             number.c_str());
                return {};
            }
        }
    }
    // Done after the index is split off, so that in "\"a.ico\",2" the closing quote is the last
    // character by now. The size test keeps a lone quote from counting as both ends.
    if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
        file = file.substr(1, file.size() - 2);
    if (file.empty())
        return {};
    QImageReader reader(QString::fromStdString(file));
    // Index 0 and a missing index (-1) both read the first image without a jump, which a format
    // without image lists would refuse.
    if (index > 0 && !reader.jumpToImage(index))
        return {};
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return QIcon(QPixmap::fromImage(image));
}

// 0 can stand for "no match" because no OLE command in the table has that value; both router
// methods rely on it to leave other commands alone.
uint32_t BandEditCommandOf(unsigned command) {
    for (const EditCommand& e : kEditCommands) {
        if (e.command == command)
            return e.oleCommand;
    }
    return 0;
}

namespace {

// The focused band's command target, when the current band has the focus and takes commands.
com::Ptr<com::IOleCommandTarget> focusedBandTarget(const CurrentBand& currentBand) {
    const com::Ptr<com::IUnknown> band = currentBand();
    if (!band)
        return {};
    com::Ptr<com::IInputObject> input;
    // Compared with S_OK because S_FALSE, the answer for "no focus", also counts as success and
    // would pass a SUCCEEDED test.
    if (com::FAILED(band->QueryInterface(com::IInputObject::iid, input.putVoid())) || !input ||
        input->HasFocusIO() != com::S_OK)
        return {};
    com::Ptr<com::IOleCommandTarget> target;
    if (com::FAILED(band->QueryInterface(com::IOleCommandTarget::iid, target.putVoid())))
        return {};
    return target;
}

}  // namespace

bool CBandCommandRouter::OnCmdMsg(unsigned id) {
    const uint32_t oleCommand = BandEditCommandOf(id);
    if (oleCommand == 0)
        return false;
    try {
        const com::Ptr<com::IOleCommandTarget> target = focusedBandTarget(currentBand_);
        // Handled only if Exec succeeds; a band that refuses the command yields false, as does
        // having no focused band.
        return target && com::SUCCEEDED(target->Exec(nullptr, oleCommand, com::OLECMDEXECOPT_DODEFAULT, nullptr, nullptr));
    } catch (...) {
        return false;
    }
}

bool CBandCommandRouter::OnUpdateCmdUi(docview::CommandUi& ui) {
    const uint32_t oleCommand = BandEditCommandOf(ui.id());
    if (oleCommand == 0)
        return false;
    try {
        const com::Ptr<com::IOleCommandTarget> target = focusedBandTarget(currentBand_);
        if (!target)
            return false;
        // The flags start at 0, so a command the band does not mark as enabled is shown disabled.
        com::OLECMD command{oleCommand, 0};
        if (com::FAILED(target->QueryStatus(nullptr, 1, &command, nullptr)))
            return false;
        // Edit commands are never toggles: a check state would turn their menu items into check
        // boxes for good.
        ui.Enable((command.cmdf & com::OLECMDF_ENABLED) != 0);
        // Also true when the item was just disabled: the focused band's answer settles the state.
        return true;
    } catch (...) {
        return false;
    }
}

CFramePlugins::CFramePlugins(CurrentBand currentBand) : router(std::move(currentBand)) {}

// Defined here because destroying the bars needs the complete CExplorerBar, which the header only
// declares. Members go in reverse order of declaration, keyFilter first and bars last.
CFramePlugins::~CFramePlugins() = default;

}  // namespace torvek
