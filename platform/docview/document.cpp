// The document's steps and its save-modified question.
#include "platform/docview/document.h"

#include "platform/docview/view.h"
#include "platform/text/utf.h"
#include "platform/ui/message_box.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>

namespace docview {

namespace {
// The framework's own title for a document that has none yet.
constexpr const char* kUntitled = "無題";
// What the names made from a kept file's name add to it: a save's temporary file ("." before,
// "." and twelve digits and ".tmp" after) and a not-kept note ("." and the error and ".not-kept").
constexpr std::size_t kRoomForDerivedNames = 24;
// The time and a number that tells apart files of the same second: " YYYY-MM-DD HH-MM-SS (9999)".
constexpr std::size_t kStampBytes = 27;
constexpr std::string_view kNotKeptEnd = ".not-kept";
}  // namespace

Document::~Document() {
    // Views outlive a document only while they are being torn down; they must not call back.
    for (View* view : views_)
        view->detachDocument();
}

void Document::AddView(View* view) {
    if (view && std::find(views_.begin(), views_.end(), view) == views_.end()) {
        views_.push_back(view);
        view->attachDocument(this);
    }
}

void Document::RemoveView(View* view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it != views_.end()) {
        views_.erase(it);
        view->detachDocument();
    }
}

void Document::UpdateAllViews(View* sender, long hint, QObject* object) {
    // A view may add or remove views while it updates: walk a copy and skip those gone meanwhile.
    const std::vector<View*> current = views_;
    for (View* view : current) {
        if (view != sender && std::find(views_.begin(), views_.end(), view) != views_.end())
            view->OnUpdate(sender, hint, object);
    }
}

void Document::SetPathName(const std::string& path) {
    pathName_ = path;
    SetTitle(std::filesystem::path(path).filename().string());
}

bool Document::OnNewDocument() {
    DeleteContents();
    SetModifiedFlag(false);
    pathName_.clear();
    return true;
}

bool Document::OnOpenDocument(const std::string& path) {
    DeleteContents();
    SetModifiedFlag(false);
    SetPathName(path);
    return true;
}

bool Document::OnSaveDocument(const std::string& path) {
    SetPathName(path);
    SetModifiedFlag(false);
    return true;
}

void Document::OnCloseDocument() {
    DeleteContents();
    // The views go with their document.
    const std::vector<View*> current = views_;
    for (View* view : current)
        RemoveView(view);
}

bool Document::DoFileSave() {
    if (pathName_.empty())
        return false;
    return OnSaveDocument(pathName_);
}

namespace {
bool g_sessionEnding = false;
}  // namespace

void setSessionEnding(bool ending) { g_sessionEnding = ending; }

bool sessionEnding() { return g_sessionEnding; }

std::string keptFilePath(const std::string& folder, const std::string& title, const std::string& extension) {
    std::string name = title.empty() ? std::string(kUntitled) : title;
    std::replace(name.begin(), name.end(), '/', '_');
    while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
    if (name.empty()) name = kUntitled;
    const std::size_t fixed = kRoomForDerivedNames + kStampBytes + 1 + extension.size();
    name = std::string(text::cutAtCodePoint(name, kMaxFileNameBytes > fixed ? kMaxFileNameBytes - fixed : 0));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
    const std::filesystem::path base = std::filesystem::path(folder) / (name + " " + stamp);
    std::error_code ec;
    std::filesystem::path path = base.string() + "." + extension;
    for (int n = 2; std::filesystem::exists(path, ec); ++n)
        path = base.string() + " (" + std::to_string(n) + ")." + extension;
    return path.string();
}

bool noteNotKept(const std::string& path, int error) {
    const std::string note = path + "." + std::to_string(error) + std::string(kNotKeptEnd);
    // write-check descriptor: an empty note that a file could not be kept, made where a full disk still takes a name
    const int fd = ::open(note.c_str(), O_CREAT | O_EXCL | O_RDONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::vector<NotKept> takeNotKept(const std::string& folder) {
    std::vector<std::filesystem::path> notes;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > kNotKeptEnd.size() && name.ends_with(kNotKeptEnd)) notes.push_back(entry.path());
    }
    std::sort(notes.begin(), notes.end());
    std::vector<NotKept> taken;
    for (const std::filesystem::path& note : notes) {
        std::string file = note.string();
        file.resize(file.size() - kNotKeptEnd.size());
        const std::size_t dot = file.rfind('.');
        if (dot != std::string::npos && dot + 1 < file.size() &&
            file.find_first_not_of("0123456789", dot + 1) == std::string::npos)
            taken.push_back({file.substr(0, dot), std::atoi(file.c_str() + dot + 1)});
        // write-check remove: a note of this program's last end, once read back
        std::filesystem::remove(note, ec);
    }
    return taken;
}

std::vector<std::string> Document::KeepModified(const std::string&) { return {}; }

bool Document::SaveModified() {
    if (!IsModified() || sessionEnding()) return true;
    const std::string name = title_.empty() ? kUntitled : title_;
    switch (ui::messageBox(name + " への変更を保存しますか?", ui::Buttons::YesNoCancel, ui::Icon::Warning)) {
    case ui::IDCANCEL:
        return false;
    case ui::IDYES:
        return DoFileSave();
    default:
        return true;
    }
}

}  // namespace docview
