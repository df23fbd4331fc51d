#include "torvek/app/program/torvek_app.h"

#include "appservices/appservices_interfaces.h"
#include "chartview/shared/lls.h"
#include "platform/art/art.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/com/registration.h"
#include "platform/docview/document.h"
#include "platform/docview/print.h"
#include "platform/docview/view.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/ipc/endpoint.h"
#include "platform/ipc/named_lock.h"
#include "platform/ipc/qt/endpoint_notifier.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ipc/single_instance.h"
#include "platform/ipc/window_connection.h"
#include "platform/paths/stored_path.h"
#include "platform/paths/system_folders.h"
#include "platform/profile/app_profile.h"
#include "platform/registry/registry.h"
#include "platform/text/ascii_case.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/test_report.h"
#include "platform/ui/url_opener.h"
#include "programkit/desktop_entry.h"
#include "programkit/file_extension.h"
#include "programkit/internet_shortcut.h"
#include "programkit/kept_work.h"
#include "programkit/object_model.h"
#include "programkit/product_identity.h"
#include "programkit/program_home.h"
#include "programkit/store_message.h"
#include "programkit/tk_url.h"
#include "programkit/window_placement.h"
#include "torvek/app/frame/application_object.h"
#include "torvek/app/frame/main_frame.h"
#include "torvek/app/frame/view_set.h"
#include "torvek/app/mapview/map_control_load_text.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace torvek {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAboutUrlsKey = "SOFTWARE\\Microsoft\\Internet Explorer\\AboutURLs";
constexpr const char* kProductKey = "SOFTWARE\\Quarrow Corporation\\Torvek\\5.0\\Torvek";
constexpr const char* kProductSubkeys[] = {"Browser Helper Objects", "Explorer Bars", "Extensions", "Toolbar"};

struct FileType {
    const char* extension;
    const char* className;
    const char* description;
    int icon;
    bool opens;         // double-clicking it opens it in the program
    bool neverShowExt;  // the desktop hides the extension
    const char* mimeType;
    const char* picture;  // the desktop's icon of the type, the picture of the program's icon
};
constexpr FileType kFileTypes[] = {
    {".dbm", "dbmFile", "Quarrow Torvek データベース", 4, true, false, "application/x-torvek-database",
     "torvek/file-database"},
    {".lls", "llsFile", "マップ ショートカット", 5, true, true, "application/x-torvek-map-shortcut",
     "torvek/file-map-shortcut"},
    {".pal", "palFile", "Quarrow Torvek 地図パレット", 8, false, false, "application/x-torvek-palette",
     "torvek/file-palette"},
    {".dbs", "dbsFile", "Quarrow Torvek 検索データ", 9, false, false, "application/x-torvek-search-data",
     "torvek/file-search-data"},
};
// The sizes the file types' icons are written in, for the desktop to pick from.
constexpr int kFileIconSides[] = {16, 32, 48, 128};

constexpr const char* kDesktopFileName = "torvek.desktop";
constexpr const char* kDesktopIconName = "torvek";
constexpr int kDesktopIconSide = 128;

fs::path desktopIconPath() {
    return paths::dataHomeDir() / "icons/hicolor/128x128/apps" / (std::string(kDesktopIconName) + ".png");
}

// The icon name of a MIME type as the desktop looks it up: its slash a hyphen.
std::string mimeIconName(const FileType& type) {
    std::string name = type.mimeType;
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

fs::path fileIconPath(const FileType& type, int side) {
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    return paths::dataHomeDir() / "icons/hicolor" / size / "mimetypes" / (mimeIconName(type) + ".png");
}
constexpr const char* kMimePackageName = "torvek-files.xml";

// What a registration run says when the store or the disk refused a write or a removal of it.
constexpr const char* kRegistrationNotWritten = "Torvekの登録を保存できませんでした。";
constexpr const char* kRegistrationNotRemoved = "Torvekの登録を削除できませんでした。";

bool isOk(registry::Status status) { return status == registry::ERROR_SUCCESS; }

// The first refusal of a run is the one told: the file and why.
void keepFirst(std::string* failure, const std::string& text) {
    if (failure && failure->empty()) *failure = text;
}

bool storeRefused(registry::Root root, registry::Status status, std::string* failure) {
    if (isOk(status)) return false;
    keepFirst(failure, StoreNotWrittenText(kRegistrationNotWritten, root, status));
    return true;
}

bool setText(registry::Root root, const std::string& subKey, std::string_view name, std::string_view text,
             std::string* failure) {
    registry::Key key;
    registry::Status status = registry::createKey(root, subKey, registry::KEY_WRITE, key);
    if (isOk(status)) status = key.setString(name, text);
    return !storeRefused(root, status, failure);
}

// A desktop file removed; one that is not there is no refusal.
void removeDesktopFile(const fs::path& file, std::string* failure) {
    std::error_code ec;
    // write-check remove: a desktop file of Torvek's registration; one that stays is told with the file and why
    fs::remove(file, ec);
    if (ec && ec.value() != ENOENT)
        keepFirst(failure, ipc::fileErrorMessage(kRegistrationNotRemoved, file.string(), ec.value()));
}

// A key as the registration makes it: its text values and its subkeys, nothing else.
struct MadeKey {
    std::string path;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> subKeys;
};

// Every key under the classes root holds what `made` says and nothing more.
bool registeredAsMade(const std::vector<MadeKey>& made) {
    for (const MadeKey& k : made) {
        registry::Key key;
        if (!isOk(registry::openKey(registry::HKEY_CLASSES_ROOT, k.path, registry::KEY_READ, key))) return false;
        std::vector<std::string> subKeys, names, wanted;
        if (!isOk(key.subKeyNames(subKeys)) || !isOk(key.valueNames(names))) return false;
        for (const auto& [name, text] : k.values) wanted.push_back(name);
        std::vector<std::string> wantedKeys = k.subKeys;
        for (std::vector<std::string>* list : {&subKeys, &names, &wanted, &wantedKeys})
            std::sort(list->begin(), list->end());
        if (subKeys != wantedKeys || names != wanted) return false;
        for (const auto& [name, text] : k.values) {
            std::string stored;
            if (!isOk(key.getString(name, stored)) || stored != text) return false;
        }
    }
    return true;
}

std::string withoutSwitchMark(const std::string& argument) {
    return !argument.empty() && argument[0] == '-' ? argument.substr(1) : argument;
}

bool isFileToHandOver(const std::string& argument) {
    return IsFileOfExtension(argument, ".dbm") || IsFileOfExtension(argument, ".lls") ||
           IsFileOfExtension(argument, ".url");
}

// The program's own file, for the open commands and the icons.
std::string programPath() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(kProgramName) : self.string();
}

// A test that waits on the event looks at the window as it is after the event: the window
// system's answers to a show or a state change are taken in first (no input, no other sender).
void reportEvent(const std::string& event) {
    if (!ui::testReportAsked())
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    ui::reportTestEvent(event, CMainFrame::Instance());
}

std::string xmlEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

HandOver PlanHandOver(const std::vector<std::string>& arguments) {
    HandOver plan;
    for (const std::string& argument : arguments) {
        const std::string bare = withoutSwitchMark(argument);
        if (bare.starts_with("tk:")) {
            plan.links.push_back(bare);
        } else if (!argument.starts_with('-') && isFileToHandOver(argument)) {
            std::error_code ec;
            const fs::path absolute = fs::absolute(argument, ec);
            plan.openCommands.push_back("[open(\"" + (ec ? argument : absolute.string()) + "\")]");
        }
    }
    return plan;
}

std::optional<std::string> ParseOpenCommand(std::string_view command) {
    constexpr std::string_view prefix = "[open(\"";
    if (!command.starts_with(prefix))
        return std::nullopt;
    const std::string_view rest = command.substr(prefix.size());
    // A file name may hold a double quote of its own: the name ends where the command closes, so
    // "/a\"b.dbm" opens that file rather than "/a".
    size_t end = rest.find("\")]");
    if (end == std::string_view::npos)
        end = rest.rfind('"');
    if (end == std::string_view::npos)
        return std::nullopt;
    return std::string(rest.substr(0, end));
}

std::optional<std::string> FirstFileArgument(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument.empty() || argument[0] == '-')
            continue;
        // "/" marks only the two registration switches: a path begins with it here.
        if (argument[0] == '/' && FindRegistrationSwitch({argument}) != RegistrationSwitch::None)
            continue;
        return argument;
    }
    return std::nullopt;
}

bool WriteRegistration(const RegistrationFolders& folders, const std::string& modulePath, std::string* failure) {
    using registry::HKEY_CLASSES_ROOT;
    using registry::HKEY_LOCAL_MACHINE;
    // Pages of the home are kept relative to it: a copied home whose store cannot be written shows
    // its own pages, never those of the home it was copied from.
    bool ok = setText(HKEY_LOCAL_MACHINE, kAboutUrlsKey, "Torvek.StartPage",
                      paths::storablePath(folders.web + "/start.html"), failure) &&
              setText(HKEY_LOCAL_MACHINE, kAboutUrlsKey, "Torvek.NavigateFailure",
                      paths::storablePath(folders.web + "/notfound.html"), failure);
    for (const char* name : kProductSubkeys) {
        registry::Key key;
        ok = !storeRefused(HKEY_LOCAL_MACHINE,
                           registry::createKey(HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\" + name,
                                               registry::KEY_WRITE, key),
                           failure) &&
             ok;
    }
    const std::string openCommand = "\"" + modulePath + "\" \"%1\"";
    for (const FileType& type : kFileTypes) {
        const std::string cls = type.className;
        const std::string icon = modulePath + "," + std::to_string(type.icon);
        // Every start comes here: a type registered as this makes it is left alone, so a store that
        // refuses writes (a full disk, a read-only home) has nothing to refuse.
        std::vector<MadeKey> made = {{type.extension, {{"", type.className}}, {}},
                                     {cls, {{"", type.description}}, {"DefaultIcon"}},
                                     {cls + "\\DefaultIcon", {{"", icon}}, {}}};
        if (type.neverShowExt) made[1].values.push_back({"NeverShowExt", ""});
        if (type.opens) {
            made[1].subKeys.push_back("shell");
            made.push_back({cls + "\\shell", {}, {"open"}});
            made.push_back({cls + "\\shell\\open", {}, {"command", "ddeexec"}});
            made.push_back({cls + "\\shell\\open\\command", {{"", openCommand}}, {}});
            made.push_back({cls + "\\shell\\open\\ddeexec", {{"", "[open(\"%1\")]"}}, {}});
        }
        if (registeredAsMade(made)) continue;
        // Each type's keys are rebuilt whole, so nothing of an older registration lingers.
        registry::deleteTree(HKEY_CLASSES_ROOT, type.extension);
        registry::deleteTree(HKEY_CLASSES_ROOT, type.className);
        ok = setText(HKEY_CLASSES_ROOT, type.extension, "", type.className, failure) && ok;
        ok = setText(HKEY_CLASSES_ROOT, cls, "", type.description, failure) && ok;
        ok = setText(HKEY_CLASSES_ROOT, cls + "\\DefaultIcon", "", icon, failure) && ok;
        if (type.neverShowExt) ok = setText(HKEY_CLASSES_ROOT, cls, "NeverShowExt", "", failure) && ok;
        if (type.opens) {
            ok = setText(HKEY_CLASSES_ROOT, cls + "\\shell\\open\\command", "", openCommand, failure) && ok;
            ok = setText(HKEY_CLASSES_ROOT, cls + "\\shell\\open\\ddeexec", "", "[open(\"%1\")]", failure) && ok;
        }
    }
    return ok;
}

void RemoveRegistration(std::string* failure) {
    using registry::HKEY_CLASSES_ROOT;
    using registry::HKEY_LOCAL_MACHINE;
    // What is not there is removed already.
    const auto removed = [&](registry::Root root, registry::Status status) {
        if (status != registry::ERROR_FILE_NOT_FOUND && !isOk(status))
            keepFirst(failure, StoreNotWrittenText(kRegistrationNotRemoved, root, status));
    };
    {
        registry::Key key;
        if (isOk(registry::openKey(HKEY_LOCAL_MACHINE, kAboutUrlsKey, registry::KEY_WRITE, key))) {
            removed(HKEY_LOCAL_MACHINE, key.deleteValue("Torvek.StartPage"));
            removed(HKEY_LOCAL_MACHINE, key.deleteValue("Torvek.NavigateFailure"));
        }
    }
    for (const char* name : kProductSubkeys)
        removed(HKEY_LOCAL_MACHINE, registry::deleteTree(HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\" + name));
    for (const FileType& type : kFileTypes) {
        removed(HKEY_CLASSES_ROOT, registry::deleteTree(HKEY_CLASSES_ROOT, type.extension));
        removed(HKEY_CLASSES_ROOT, registry::deleteTree(HKEY_CLASSES_ROOT, type.className));
    }
}

bool WriteDesktopIntegration(const std::string& modulePath, std::string* failure) {
    std::string mimeTypes;
    std::string package = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const FileType& type : kFileTypes) {
        package += std::string("  <mime-type type=\"") + type.mimeType + "\">\n    <comment>" +
                   xmlEscaped(type.description) + "</comment>\n    <icon name=\"" + mimeIconName(type) +
                   "\"/>\n    <glob pattern=\"*" + type.extension + "\" case-sensitive=\"false\"/>\n  </mime-type>\n";
        if (type.opens)
            mimeTypes += std::string(type.mimeType) + ";";
    }
    package += "</mime-info>\n";
    // The tk scheme is LinkOpen's alone: a second handler would take its links as file names.
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Torvek\nExec=" + DesktopExecQuoted(modulePath) +
                              " %f\nIcon=" + kDesktopIconName + "\nTerminal=false\nMimeType=" + mimeTypes + "\n";
    const auto write = [&](const fs::path& file, std::string_view content) {
        int error = 0;
        if (framework::replaceWithText(file, content, &error)) return true;
        keepFirst(failure, ipc::fileErrorMessage(kRegistrationNotWritten, file.string(), error));
        return false;
    };
    const bool desktopOk = write(paths::applicationsDir() / kDesktopFileName, entry);
    // The entry names its icon; the desktop finds it in the user's icon theme folder.
    // Encoded in memory and saved whole, as every file the program writes.
    const auto saveIcon = [&](const QImage& picture, const fs::path& file) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        return buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG") &&
               write(file, std::string_view(bytes.constData(), bytes.size()));
    };
    bool iconOk = saveIcon(art::applicationIcon(kDesktopIconSide), desktopIconPath());
    for (const FileType& type : kFileTypes) {
        for (int side : kFileIconSides)
            iconOk = saveIcon(art::picture(type.picture, side, side), fileIconPath(type, side)) && iconOk;
    }
    const bool mimeOk = write(paths::mimeDir() / "packages" / kMimePackageName, package);
    return desktopOk && mimeOk && iconOk;
}

void RemoveDesktopIntegration(std::string* failure) {
    removeDesktopFile(paths::applicationsDir() / kDesktopFileName, failure);
    removeDesktopFile(desktopIconPath(), failure);
    for (const FileType& type : kFileTypes)
        for (int side : kFileIconSides) removeDesktopFile(fileIconPath(type, side), failure);
    removeDesktopFile(paths::mimeDir() / "packages" / kMimePackageName, failure);
}

// ---- the program

static void handOver(ipc::WindowConnection& window, const HandOver& plan);

CTorvekApp::CTorvekApp(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)),
      lock_(std::make_unique<ipc::NamedLock>()),
      placement_(std::make_unique<WindowPlacementRecord>()) {
    placement_->showCmd = SW_SHOWNORMAL;
    int width = 1024, height = 768;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        width = screen->availableGeometry().width();
        height = screen->availableGeometry().height();
    }
    placement_->rcNormalPosition = {15, 15, width - 15, height - 15};
}

CTorvekApp::~CTorvekApp() {
    notifier_.reset();
    endpoint_.reset();
    frame_.reset();
}

bool CTorvekApp::InitInstance() {
    // Every window of the program, the splash and the frame, shows the program's icon.
    QIcon programIcon;
    for (int side : {16, 24, 32, 48, 64, 128})
        programIcon.addPixmap(QPixmap::fromImage(art::applicationIcon(side)));
    QGuiApplication::setWindowIcon(programIcon);
    // Before the lock, which would make folders in a home that is not there.
    if (const std::optional<std::string> problem = PrepareProgramHome()) {
        startFailed_ = true;
        ShowStartFailure(kProgramName, *problem);
        return false;
    }
    ipc::WindowConnection window;
    switch (ipc::acquireOrFind(*lock_, BuildProductIdentity(kProgramName), kMainWindowClass, window)) {
    case ipc::StartRole::First:
        break;
    case ipc::StartRole::Second:
        secondInstance_ = true;
        if (window.showNormal() == ipc::SendResult::Answered)
            handOver(window, PlanHandOver(arguments_));
        return false;
    case ipc::StartRole::SecondWithoutWindow:
        // No lock at all is no other start: this home cannot be used by this user.
        if (!lock_->error().empty()) {
            startFailed_ = true;
            ShowStartFailure(kProgramName, LockFailureText(lock_->error()));
            return false;
        }
        secondInstance_ = true;
        return false;
    }
    if (!InitComServer())
        return false;
    // Settings that cannot be read would start the program without the user's database, bars and
    // position, and without a word: the user hears which file it is.
    settingsReport_.TellAtStart(kProgramName);

    profile::SetProductRegistryKey(kMakerName, kProductName, kProgramName, kProductVersion);
    recent_.Read();
    placement_->LoadWindowPlacement(kGeneralSection, kPlacementEntry);

    frame_ = std::make_unique<CMainFrame>();
    frame_->SetPlacementRecord(placement_.get());
    frame_->Databases().SetRecentDatabaseList(&recent_);
    frame_->SetDocumentOpener([this](const std::string& path) { OpenDocumentFile(path); });
    if (!frame_->Create()) {
        // The frame showed what it could not make.
        std::fprintf(stderr, "%s: the main window could not be created\n", kProgramName);
        frame_.reset();
        startFailed_ = true;
        return false;
    }
    normalStart_ = true;
    settingsReport_.CountWritesFromHere();
    RegisterCommands();
    OpenEndpoint();

    if (const std::optional<std::string> file = FirstFileArgument(arguments_))
        OpenDocumentFile(*file);
    else
        OnFileNew();

    placement_->Apply(frame_.get());
    if (!frame_->isVisible())
        frame_->show();
    reportEvent(kEventWindowShown);
    SetUnsavedWorkKeeper([this](const std::string& folder) {
        return frame_ ? frame_->ViewSet().KeepModified(folder) : std::vector<std::string>{};
    });
    // What the last session's end kept is told once the window stands; the user reads it in a
    // text editor and types it in again where it belongs.
    QTimer::singleShot(0, frame_.get(), [] {
        for (const std::string& file : OfferKeptWork()) ui::openUrl(file);
    });
    return true;
}

bool CTorvekApp::InitComServer() {
    com::Ptr<appservices::ITorvekFolder> folders;
    com::CLSID clsid{};
    if (com::FAILED(com::CLSIDFromProgIDOrString(appservices::kTorvekFolderProgId, &clsid)) ||
        com::FAILED(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER | com::CLSCTX_LOCAL_SERVER,
                                          appservices::ITorvekFolder::iid, folders.putVoid())) ||
        !folders) {
        startFailed_ = true;
        ShowStartFailure(kProgramName, MissingRegistrationText(appservices::kTorvekFolderProgId));
        return false;
    }
    RegistrationFolders paths;
    com::Bstr base, system, web;
    folders->get_BaseFolder(base.put());
    folders->get_SystemFolder(system.put());
    folders->get_WebFolder(web.put());
    paths.base = std::string(com::bstrView(base.get()));
    paths.system = std::string(com::bstrView(system.get()));
    paths.web = std::string(com::bstrView(web.get()));
    folders = nullptr;

    const std::string module = programPath();
    const com::TypeLibInfo typeLib{LIBID_TKOBJECTMODELLib, "TKOBJECTMODELLib", "5.0"};
    WriteRegistration(paths, module);
    // A registration run ends at once; one that the store or the disk refused says which file and
    // why, and ends with a failure.
    std::string failure;
    const auto ended = [&] {
        if (failure.empty()) return false;
        startFailed_ = true;
        ShowStartFailure(kProgramName, failure);
        return false;
    };
    // The type library's store gives no cause of its own.
    const auto typeLibDone = [&](com::HRESULT result, const char* sentence) {
        if (com::FAILED(result))
            keepFirst(&failure, StoreNotWrittenText(sentence, registry::HKEY_CLASSES_ROOT, registry::ERROR_CANTWRITE));
    };
    switch (FindRegistrationSwitch(arguments_)) {
    case RegistrationSwitch::Unregister:
        RemoveRegistration(&failure);
        typeLibDone(com::unregisterTypeLib(typeLib), kRegistrationNotRemoved);
        RemoveDesktopIntegration(&failure);
        return ended();
    case RegistrationSwitch::Register:
        WriteRegistration(paths, module, &failure);
        typeLibDone(com::registerTypeLib(typeLib, module), kRegistrationNotWritten);
        WriteDesktopIntegration(module, &failure);
        return ended();
    case RegistrationSwitch::None:
        break;
    }
    comInitialized_ = true;
    return true;
}

// Each message waits for its answer before the next goes, so the running instance sees them in
// command-line order; a refused one ends the hand-over.
static void handOver(ipc::WindowConnection& window, const HandOver& plan) {
    for (const std::string& link : plan.links) {
        if (window.copyData(0, link) != ipc::SendResult::Answered)
            return;
    }
    for (const std::string& command : plan.openCommands) {
        if (window.execute(command) != ipc::SendResult::Answered)
            return;
    }
}

void CTorvekApp::RegisterCommands() {
    constexpr unsigned kCmdFileNew = 57600, kCmdFileOpen = 57601, kCmdFileClose = 57602, kCmdFileSave = 57603,
                       kCmdFileSaveAs = 57604, kCmdAppAbout = 57664;
    frame_->onCommand(kCmdFileNew, [this] { OnFileNew(); });
    frame_->onCommand(kCmdFileOpen, [this] { OnFileNew(); });
    frame_->onCommand(kCmdAppAbout, [this] { OnAppAbout(); });
    // The setup proposes the file the print command of the view shown would write.
    frame_->onCommand(docview::kFilePrintSetup, [this] {
        const docview::View* view = frame_->GetActiveView();
        const docview::Document* document = view ? view->GetDocument() : nullptr;
        docview::filePrintSetup(frame_.get(), document ? document->GetTitle() : std::string());
    });
    // Taken so that no other handler acts on them; the views' documents save through their own.
    for (unsigned id : {kCmdFileClose, kCmdFileSave, kCmdFileSaveAs})
        frame_->onCommand(id, [] {});
}

void CTorvekApp::OpenEndpoint() {
    endpoint_ = std::make_unique<ipc::Endpoint>();
    if (!endpoint_->open(kMainWindowClass, [this](ipc::Message message) { return OnEndpointMessage(message); })) {
        endpoint_.reset();
        return;
    }
    notifier_ = std::make_unique<ipc::EndpointNotifier>(*endpoint_);
    reportEvent(kEventEndpointOpen);
}

uint32_t CTorvekApp::OnEndpointMessage(const ipc::Message& message) {
    if (!frame_)
        return 0;
    switch (message.kind) {
    case ipc::MessageKind::ShowNormal:
        frame_->showNormal();
        frame_->raise();
        frame_->activateWindow();
        ui::raiseOpenDialogs();
        reportEvent(kEventShownNormal);
        return 1;
    case ipc::MessageKind::CopyData: {
        // Another start hands over its links only; any other text is not ours to open.
        if (!message.bytes.starts_with("tk:"))
            return 0;
        reportEvent(std::string(kEventHandOver) + " " + message.bytes);
        // What the user has open (a print dialog, a menu) is finished first: the link moves the
        // frame to another view and menu, which the dialog's opener must not find changed.
        ui::runOutsideDialogs(frame_.get(), [this, bytes = message.bytes] {
            if (!frame_) return;
            frame_->Navigation().OnCopyData(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        });
        return 1;
    }
    case ipc::MessageKind::Execute:
        reportEvent(std::string(kEventHandOver) + " " + message.bytes);
        if (!ParseOpenCommand(message.bytes)) return 0;
        ui::runOutsideDialogs(frame_.get(), [this, command = message.bytes] {
            if (frame_) OnDDECommand(command);
        });
        return 1;
    case ipc::MessageKind::Registered:  // the frame registers none
        return 0;
    }
    return 0;
}

int CTorvekApp::ExitInstance() {
    // A frame still open (the event loop ended without a close) keeps its settings and takes
    // its placement now.
    if (frame_)
        frame_->OnDestroy();
    recent_.Write();
    // Only the instance that ran its window keeps its placement: a second start or a registration
    // run would overwrite the running instance's.
    if (normalStart_)
        placement_->SaveWindowPlacement(kGeneralSection, kPlacementEntry);
    notifier_.reset();
    endpoint_.reset();
    // The views keep their settings as they go.
    frame_.reset();
    if (normalStart_) settingsReport_.TellAtEnd(kProgramName);
    UnloadMapControlLibrary();
    comInitialized_ = false;
    return 0;
}

void CTorvekApp::OpenDocumentFile(const std::string& path) {
    if (!frame_)
        return;
    reportEvent(std::string(kEventNavigate) + " " + path);
    try {
        if (IsFileOfExtension(path, ".lls")) {
            chartview::CLls shortcut;
            shortcut.LoadFromFile(path);
            shortcut.SetName(fs::path(path).stem().string());
            const CTKUrl record(shortcut);
            frame_->Navigation().Navigate(&record, 1);
        } else if (IsFileOfExtension(path, ".url")) {
            std::string url;
            if (com::FAILED(ReadInternetShortcutUrl(path, url))) {
                frame_->Navigation().NavigateTo(path, std::nullopt, 1);
            } else {
                const CTKUrl record("", url);
                frame_->Navigation().Navigate(&record, 1);
            }
        } else if (IsFileOfExtension(path, ".dbm")) {
            frame_->Databases().OpenDatabase(path, true);
            frame_->UpdateViewBars();
        } else {
            frame_->Navigation().NavigateTo(path, std::nullopt, 1);
        }
    } catch (const com::OleException&) {
        // The view showed its own message; the program goes on.
    }
}

bool CTorvekApp::OnDDECommand(const std::string& command) {
    const std::optional<std::string> file = ParseOpenCommand(command);
    if (!file || !frame_)
        return false;
    if (frame_->isMinimized())
        frame_->showNormal();
    else
        frame_->show();
    frame_->raise();
    frame_->activateWindow();
    // The other start waits for this answer: the file is opened after it, so a message the open
    // shows cannot keep that start from ending.
    QTimer::singleShot(0, frame_.get(), [this, path = *file] { OpenDocumentFile(path); });
    return true;
}

void CTorvekApp::OnAppAbout() {
    com::Ptr<appservices::IAboutDialog> about;
    com::CLSID clsid{};
    if (com::FAILED(com::CLSIDFromProgIDOrString("qRC.Torvek.AboutDialogObject.5", &clsid)) ||
        com::FAILED(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER | com::CLSCTX_LOCAL_SERVER,
                                          appservices::IAboutDialog::iid, about.putVoid())) ||
        !about) {
        ui::messageBox(kAboutCreateFailed, ui::Buttons::Ok, ui::Icon::Error);
        return;
    }
    com::VARIANT_BOOL done = com::VARIANT_FALSE;
    if (com::FAILED(about->Show(0, 0, &done)))
        ui::messageBox(kAboutFailed, ui::Buttons::Ok, ui::Icon::Error);
}

void CTorvekApp::OnFileNew() {
    if (!frame_)
        return;
    reportEvent(std::string(kEventNavigate) + " initial");
    try {
        frame_->Navigation().ShowInitialPage();
    } catch (const com::OleException&) {
        // No map position to go to: the frame stays as it is.
    }
}

}  // namespace torvek
