// The guided route and the recorded track kept from one run to the next: route.rml in the product's
// route folder, track.trk in its track folder, and the raw log of the fixes in the user's cache.
#include "navpilot/app/frame_controller.h"

#include "appservices/appservices_interfaces.h"
#include "appservices/file_helpers.h"
#include "corebag/corebag_interfaces.h"
#include "navpilot/app/nav_core_calls.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_bag_access.h"
#include "navpilot/core/route_file.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/core/track_log.h"
#include "navpilot/shell/map/map_overlay.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/variant.h"
#include "platform/framework/byte_stream.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/paths/data_root.h"
#include "platform/ui/message_box.h"
#include "programkit/directory_path.h"
#include "programkit/program_home.h"
#include "programkit/user_settings.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace navpilot {

namespace {

constexpr uint32_t kFolderObjectContext = com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER | com::CLSCTX_LOCAL_SERVER;

// A folder of the product folder object; empty when it does not answer.
template <class Getter>
std::filesystem::path folderOf(appservices::ITorvekFolder& folders, Getter get) {
    com::Bstr text;
    if (com::FAILED((folders.*get)(text.put()))) return {};
    return std::filesystem::path(text.str());
}

// The folder exists afterwards, made with its missing parents when needed; else *error holds why.
bool ensureFolder(const std::filesystem::path& folder, int* error = nullptr) {
    // Routes and tracks say where the user has been: their folders are the user's alone.
    if (!folder.empty() &&
        (torvek::IsDirectory(folder) || torvek::CreateDirectoryPath(folder, framework::kOwnerOnlyFolderMode)))
        return true;
    if (error) *error = folder.empty() ? 0 : errno;
    return false;
}

// Said at the close, where the session's end may close the box at once, and to a test that reads the
// report: each file the close could not keep, with why.
void tellNotKept(const std::vector<std::string>& texts) {
    if (texts.empty()) return;
    const torvek::StartMessagesReported reported;
    for (const std::string& text : texts) {
        std::fprintf(stderr, "NavPilot: %s\n", text.c_str());
        ui::messageBox(text, ui::Buttons::Ok, ui::Icon::Warning);
    }
}

// The track file holds what the raw log holds, or more where the log holds none of the earlier runs
// (a cleared cache, a log that could not be opened or was no log): the run then goes on from the
// file. A raw log that opened as it was is the history, even where the file holds more: the user may
// have cleared the tracks last time, and the file's points would bring back what was cleared.
void restoreHistory(CTrackLog& log, const std::filesystem::path& trackFile) {
    if (log.IsRawFileOpen() && !log.RawFileBegunAnew()) return;
    if (CTrackLog::TrkPointCount(trackFile) <= log.GetCount()) return;
    log.Clear();
    log.ReadTrk(trackFile);
}

}  // namespace

void CFrameController::AutoLoad() {
    if (!rawTrack_ || !guideRoute_) return;
    auto folders = com::tryCreateInstance<appservices::ITorvekFolder>(appservices::kTorvekFolderProgId, kFolderObjectContext);
    auto special = com::tryCreateInstance<appservices::ISpecialFolder>(appservices::kSpecialFolderProgId, kFolderObjectContext);
    if (!folders || !special) {
        ui::messageBox(kAppServicesMissingMessage);
        return;
    }
    // The raw log is the user's location history: it lives in the user's own cache folder, not in
    // the temporary folder every user of the machine shares.
    std::filesystem::path rawLog;
    try {
        rawLog = rawLogPath();
    } catch (const std::exception&) {
        // No cache folder: the message below says the log cannot be opened.
    }
    int error = 0;
    if (rawLog.empty() || !rawTrack_->OpenRawFile(rawLog, &error)) {
        if (rawLog.empty()) rawLog = paths::cacheDir() / kRawLogFileName;
        // The run goes on with its track in memory: the route and the earlier drives come back all
        // the same, and the close still writes them to the track file.
        ui::messageBox(ipc::fileErrorMessage(kRawLogOpenFailedMessage, rawLog.string(), error));
    }
    testDriveTrack_->Clear();

    // The record pages export into these folders from the first run on, long before the first
    // close would make them; a folder that cannot be made is named by the export's message.
    const std::filesystem::path routeFolder = folderOf(*folders, &appservices::ITorvekFolder::get_RouteFolder);
    const std::filesystem::path trackFolder = folderOf(*folders, &appservices::ITorvekFolder::get_TrackFolder);
    ensureFolder(routeFolder);
    ensureFolder(trackFolder);
    if (!trackFolder.empty()) restoreHistory(*rawTrack_, trackFolder / kAutoTrackFileName);
    // What the last end could not keep while the session ended it, when no one could read its box.
    for (const auto& [sentence, file] : {std::pair{kRouteNotSavedMessage, routeFolder / kAutoRouteFileName},
                                         std::pair{kTrackNotSavedMessage, trackFolder / kAutoTrackFileName}})
        if (const std::optional<std::string> text = torvek::NotWrittenAtTheLastEnd(sentence, file))
            ui::messageBox(*text, ui::Buttons::Ok, ui::Icon::Warning);

    const std::filesystem::path routeFile = routeFolder / kAutoRouteFileName;
    // Until the route is under guidance, the close must not take its file for one the user ended.
    routeFileUnread_ = !routeFolder.empty() && appservices::FileExists(routeFile.string());
    com::Ptr<com::IUnknown> route;
    if (com::FAILED(ReadRmlFile(route.put(), routeFile.string().c_str())) || !route) return;
    com::Ptr<corebag::IObjectCollection2> collection;
    if (com::FAILED(route->QueryInterface(corebag::IObjectCollection2::iid, collection.putVoid())) || !collection) return;
    bool guided = false;
    try {
        guideRoute_->SetRoute(route.get());
        routeHolder_->BuildFromGuideRoute(*guideRoute_);
        core().SetRoute(*routeGuide_, guideRoute_.get());
        guided = true;
        routeOverlay_->SetRoute(guideRoute_.get());
        routeFileUnread_ = false;
    } catch (const std::exception&) {
        // A route file that reads but whose route cannot be followed starts the program without a
        // route, as a missing file does.
        guideRoute_->SetRoute(nullptr);
        routeHolder_->Release();
        routeOverlay_->SetRoute(nullptr);
        if (guided) core().SetRoute(*routeGuide_, nullptr);
    }
}

void CFrameController::AutoSave() {
    if (!rawTrack_ || !guideRoute_) return;
    std::filesystem::path routeFolder, trackFolder;
    {
        auto folders = com::tryCreateInstance<appservices::ITorvekFolder>(appservices::kTorvekFolderProgId, kFolderObjectContext);
        if (!folders) return;
        routeFolder = folderOf(*folders, &appservices::ITorvekFolder::get_RouteFolder);
        trackFolder = folderOf(*folders, &appservices::ITorvekFolder::get_TrackFolder);
    }
    // Nothing the run drove may go without a word: each file not kept is named with why.
    std::vector<std::string> notKept;
    if (const int error = rawTrack_->RawWriteError(); error != 0 && rawTrack_->IsRawFileOpen()) {
        std::filesystem::path rawLog = paths::cacheDir() / kRawLogFileName;
        notKept.push_back(ipc::fileErrorMessage(kRawLogNotWrittenMessage, rawLog.string(), error));
    }
    int error = 0;
    for (const std::filesystem::path& folder : {routeFolder, trackFolder})
        if (!ensureFolder(folder, &error)) {
            notKept.push_back(ipc::fileErrorMessage(kDataFolderNotMadeMessage, folder.string(), error));
            tellNotKept(notKept);
            return;
        }

    const std::filesystem::path routeFile = routeFolder / kAutoRouteFileName;
    if (corebag::IObjectCollection2* route = guideRoute_->GetRoute()) {
        try {
            writeKey(*bagOf(route), "Name", com::Variant(kAutoRouteFileName));
        } catch (const std::exception&) {
            // A route without a name bag is saved as it is.
        }
        if (com::FAILED(WriteRmlFile(route, routeFile.string().c_str(), &error))) {
            notKept.push_back(ipc::fileErrorMessage(kRouteNotSavedMessage, routeFile.string(), error));
            torvek::NoteNotWrittenWhenTheSessionEnds(routeFile, error);
        }
    } else if (!routeFileUnread_ && appservices::FileExists(routeFile.string())) {
        // The next start must not bring back a route that is no longer under guidance. A file the
        // start could not take under guidance stays: no route of it was ended in this run.
        std::error_code removed;
        // write-check remove: the route no longer under guidance; a failure is told with the file and why
        if (!std::filesystem::remove(routeFile, removed) && removed)
            notKept.push_back(ipc::fileErrorMessage(kRouteNotRemovedMessage, routeFile.string(), removed.value()));
    }
    const std::filesystem::path trackFile = trackFolder / kAutoTrackFileName;
    // A file that holds more points than the run's track is one the start did not go on from; the
    // shorter track replaces it only when the user cleared the tracks.
    const int32_t count = rawTrack_->GetCount();
    if (!trackCleared_ && CTrackLog::TrkPointCount(trackFile) > count && count < rawTrack_->memoryCounters().capacity)
        notKept.push_back(ipc::fileMessage(kTrackNotSavedMessage, trackFile.string(), kTrackShorterReason));
    else if (!rawTrack_->WriteTrk(trackFile, &error)) {
        notKept.push_back(ipc::fileErrorMessage(kTrackNotSavedMessage, trackFile.string(), error));
        torvek::NoteNotWrittenWhenTheSessionEnds(trackFile, error);
    }
    tellNotKept(notKept);
}

}  // namespace navpilot
