/*
 * Turns a spot container into a history file and reports the outcome as a result code with a path.
 * AddHistory and addHistory both go through write, which asks for the folder, builds the document
 * in memory, reserves a name, fills the file and then prunes. No name is reserved until the
 * document is built, so a failed build leaves no empty file.
 */
#include "appservices/history_helper.h"

#include "appservices/appservices_interfaces.h"
#include "appservices/spot_container.h"
#include "appservices/spot_history_document.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/framework/exceptions.h"
#include "xmldom/udox.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace appservices {

namespace {

// Every server context, as the suite's objects create each other.
constexpr uint32_t kAnyServer =
    com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER | com::CLSCTX_LOCAL_SERVER | com::CLSCTX_REMOTE_SERVER;

// The error_code overload makes a folder that cannot be read count as having no stylesheet instead
// of throwing.
bool hasStylesheet(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(fs::path(JoinFolderPath(folder, kHistoryStylesheetName)), ec);
}

}  // namespace

// The lock covers the folder query as well as the creation, so threads sharing this helper use the
// folder object one at a time.
bool HistoryHelper::historyFolder(std::string& folder) {
    std::lock_guard<std::mutex> guard(folderLock_);
    if (!folderObject_) {
        com::CLSID clsid;
        if (com::FAILED(com::CLSIDFromProgIDOrString(appservices::kTorvekFolderProgId, &clsid))) return false;
        com::Ptr<ITorvekFolder> created;
        if (com::FAILED(com::CoCreateInstance(clsid, nullptr, kAnyServer, ITorvekFolder::iid, created.putVoid())) ||
            !created)
            return false;
        // Stored only after creation succeeded; after a failure the pointer stays null and the
        // next call tries again.
        folderObject_ = std::move(created);
    }
    com::Bstr path;
    if (com::FAILED(folderObject_->get_HistoryFolder(path.put()))) return false;
    folder = path.str();
    return true;
}

HistoryHelper::Answer HistoryHelper::write(com::IUnknown* object) {
    std::string folder;
    if (!historyFolder(folder)) return {com::E_FAIL, {}};

    com::Ptr<spotdir::ISpotContainer> container;
    if (!object || com::FAILED(object->QueryInterface(spotdir::ISpotContainer::iid, container.putVoid())) ||
        !container)
        return {com::E_FAIL, {}};

    // Taken before the build, so a slow container does not shift the time in the name.
    const std::string name = HistoryFileName(clock_());
    HistoryDocument built = BuildSpotHistoryDocument(container.get(), hasStylesheet(folder));
    if (built.result == HistoryBuild::PropertyFailed) return {com::E_FAIL, {}};
    if (!built.document) return {com::S_FALSE, {}};

    const std::optional<std::string> path = ReserveHistoryFile(folder, name);
    if (!path) return {com::S_FALSE, {}};
    // By the time a handler here runs, FillReservedFile has already removed the reserved file.
    // Exceptions of other kinds pass on to the caller of write.
    try {
        FillReservedFile(*path, [&](framework::ByteStream& out) { WriteSpotHistoryFile(*built.document, out); });
    } catch (const uDOX::UDOXStreamException&) {
        return {com::S_FALSE, {}};
    } catch (const framework::FileException&) {
        return {com::S_FALSE, {}};
    } catch (const std::system_error&) {
        return {com::S_FALSE, {}};
    }
    // Runs only after a complete save, so a failed one costs no older file. With 12 older files
    // and the new one, 9 older places remain and the 3 oldest go.
    PruneHistoryFolder(folder, kHistoryFilesKept, creationTime_, *path);
    return {com::S_OK, *path};
}

com::HRESULT HistoryHelper::AddHistory(com::IUnknown* object, com::BSTR* pVal) {
    if (!pVal) return com::E_POINTER;
    *pVal = nullptr;
    try {
        Answer answer = write(object);
        // S_FALSE is a success code too, so its empty path is also handed out here.
        if (com::SUCCEEDED(answer.hr)) *pVal = com::Bstr(answer.path).detach();
        return answer.hr;
    } catch (...) {
        return com::E_FAIL;
    }
}

std::string HistoryHelper::addHistory(com::Ptr<com::IUnknown> object) {
    Answer answer = write(object.get());
    if (com::FAILED(answer.hr)) throw com::OleException(com::E_FAIL);
    return answer.path;
}

}  // namespace appservices
