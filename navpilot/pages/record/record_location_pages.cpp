/*
 * Settles which file a record task works on: a spot database on "RECORD0211", an exchange file on
 * "RECORD0212". On entry EnterTask reads the task, asks the folder object for the user's folders
 * and lets the page's ApplyDefaults fill what the task lacks. From then on task_ is the working
 * state: the file chooser replaces its folder, title and extension together, and UpdateDisplay
 * shows them and sets Next. OnNext tests the file or title once more before it hands the task to
 * the page for import or export.
 */
#include "navpilot/pages/record/record_location_pages.h"

#include "appservices/appservices_interfaces.h"
#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_layout.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/page_transition_data.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/ui/runners.h"

#include <QLineEdit>

#include <filesystem>
#include <system_error>

namespace navpilot {

namespace {

// The folder object may live in this process or in another one on the same machine; a remote
// server is not asked for.
constexpr uint32_t kFolderObjectContext =
    com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER | com::CLSCTX_LOCAL_SERVER;

// A folder of the folder object with the trailing "/"; empty when it does not answer.
template <class Getter>
std::string folderOf(appservices::ITorvekFolder& folders, Getter get) {
    // An empty text is turned away here as well as a failed call, because back() below needs at
    // least one character.
    com::Bstr text;
    if (com::FAILED((folders.*get)(text.put())) || text.empty()) return std::string();
    std::string folder = text.str();
    // Paths are formed by plain joining, as in task_.folder + task_.title. "/data/routes" and "a"
    // would give "/data/routesa"; with the slash it is "/data/routes/a". A folder that already
    // ends in "/" stays unchanged.
    if (folder.back() != '/') folder += '/';
    return folder;
}

void addButtons(PageTemplate& t) {
    t.items.push_back({kLayoutAnchorId, PageItemKind::Static, "", 0, 244, kPageDesignWidth, 4});
    t.items.push_back({kBackButtonId, PageItemKind::Button, kRecordBackText, kPageBackX, 256, 68, 30});
    t.items.push_back({kNextButtonId, PageItemKind::Button, kRecordNextText, kPageForwardX, 256, 68, 30});
}

}  // namespace

// The database title is a Static here, so the user changes it through the chooser alone, whereas
// the file page has an edit field in its place.
PageTemplate RecordDatabaseLocationTemplate() {
    PageTemplate t{kPageDesignWidth, 300, {}};
    t.items = {
        {kPageTitleId, PageItemKind::Static, "データベース指定", 0, 0, kPageDesignWidth, 28},
        {kPageTextId, PageItemKind::Static, "%DATATYPEを%READWRITE1Torvek3互換データベースを選択してください。", 8, 32,
         kPageBodyWidth, 44},
        {kTitleLabelId, PageItemKind::Static, "データベース：", 8, 80, kPageBodyWidth, 18},
        {kFileTitleTextId, PageItemKind::Static, "", 16, 98, kPageChoiceWidth + 8, 20},
        {kFolderLabelId, PageItemKind::Static, "ファイルの場所：", 8, 122, kPageBodyWidth, 18},
        {kFolderTextId, PageItemKind::Static, "", 16, 140, kPageChoiceWidth + 8, 40},
        {kChooseFileButtonId, PageItemKind::Button, "データベースの選択", kPageDesignWidth - 128, 186, 120, 28},
    };
    addButtons(t);
    return t;
}

// Holds one pair more than the database page, the format label and name, so its rows sit closer:
// the chooser button ends at 208 + 28 = 236, above the anchor at 244.
PageTemplate RecordFileLocationTemplate() {
    PageTemplate t{kPageDesignWidth, 300, {}};
    t.items = {
        {kPageTitleId, PageItemKind::Static, "%DATATYPEの%READWRITE2", 0, 0, kPageDesignWidth, 28},
        {kPageTextId, PageItemKind::Static, "%DATATYPEを%READWRITE1ファイル名称を設定してください。", 8, 32, kPageBodyWidth, 32},
        {kTitleLabelId, PageItemKind::Static, "ファイルの名称：", 8, 66, kPageBodyWidth, 18},
        {kFileTitleEditId, PageItemKind::Edit, "", 16, 84, kPageChoiceWidth + 8, 22},
        {kFolderLabelId, PageItemKind::Static, "ファイルの場所：", 8, 110, kPageBodyWidth, 18},
        {kFolderTextId, PageItemKind::Static, "", 16, 128, kPageChoiceWidth + 8, 36},
        {kFormatLabelId, PageItemKind::Static, "ファイルの種類：", 8, 166, kPageBodyWidth, 18},
        {kFormatNameId, PageItemKind::Static, "", 16, 184, kPageChoiceWidth + 8, 20},
        {kChooseFileButtonId, PageItemKind::Button, "ファイルの選択", kPageDesignWidth - 128, 208, 120, 28},
    };
    addButtons(t);
    return t;
}

std::string ChooseRecordFile(QWidget* parent, bool save, const char* filter, int32_t filterIndex,
                             const std::string& defaultExtension, const std::string& initialPath) {
    // The path is split by its text, without looking at the disk: "/data/routes/trip" opens the
    // dialog in "/data/routes" with "trip" filled in. Callers take an empty result as nothing
    // chosen.
    const std::filesystem::path initial(initialPath);
    return ui::chooseFile({.choice = save ? ui::FileChoice::Save : ui::FileChoice::Open,
                           .folder = initial.parent_path().string(),
                           .filter = filter,
                           .defaultSuffix = defaultExtension,
                           .fileName = initial.filename().string(),
                           .filterIndex = filterIndex,
                           .owner = parent});
}

// ---- both pages

void CRecordLocationPage::OnLeavePage(CPageTransitionData* outgoing) {
    if (outgoing) task_.WriteTo(*outgoing);
}

bool CRecordLocationPage::EnterTask(CPageTransitionData* incoming) {
    // Set before ApplyDefaults, which looks at the task's fields to see what is still blank.
    task_ = RecordTask::From(incoming);
    auto folders =
        com::tryCreateInstance<appservices::ITorvekFolder>(appservices::kTorvekFolderProgId, kFolderObjectContext);
    // Entry is refused without the folder object, even if the task already names a folder.
    if (!folders) {
        SetErrorText(kNoFolderObjectText);
        return false;
    }
    // Fetches the three folders for both pages, and each page ignores those it has no use for. A
    // folder that does not answer arrives as an empty string and does not stop the entry.
    ApplyDefaults(folderOf(*folders, &appservices::ITorvekFolder::get_DatabasesFolder),
                  folderOf(*folders, &appservices::ITorvekFolder::get_RouteFolder),
                  folderOf(*folders, &appservices::ITorvekFolder::get_TrackFolder));
    return true;
}

bool CRecordLocationPage::FileExists() const {
    // With an error code the test does not throw; a path that cannot be examined counts as not
    // there.
    std::error_code error;
    return std::filesystem::exists(task_.FullPath(), error);
}

// ---- "RECORD0211"

CRecord0211::CRecord0211(CPageSite* site, QObject* owner)
    : CRecordLocationPage(site, kRecordDatabasePageId, RecordDatabaseLocationTemplate(), owner) {}

bool CRecord0211::OnEnterPage(CPageTransitionData* incoming) {
    CRecordCommon::OnEnterPage(incoming);
    LayOutPage({kFileTitleTextId, kFolderTextId, kChooseFileButtonId});
    AddLayoutRules(kPageRecordId, kSideRight, kSideLeft, {kChooseFileButtonId});
    // Read apart from task_, which EnterTask fills later, so the page's texts are already in words
    // when EnterTask fails.
    const RecordTask words = RecordTask::From(incoming);
    ReplaceTransferPlaceholders(*this, words.readWrite, words.dataType, {kPageTitleId, kPageTextId});
    if (!EnterTask(incoming)) return false;
    UpdateDisplay();
    return true;
}

void CRecord0211::ApplyDefaults(const std::string& databases, const std::string&, const std::string&) {
    // A title in the task means a database was already settled, for example on the way back, and
    // then neither the remembered nor the default one replaces it.
    if (task_.title.empty()) {
        // The database chosen before, while it is there; else the user's default database.
        const std::string* remembered = rememberedDatabase();
        std::error_code error;
        // A failed look at the disk gives false here, so a remembered database that is gone or out
        // of reach falls back to the default title and extension.
        if (remembered && !remembered->empty() && std::filesystem::is_regular_file(*remembered, error)) {
            const ChosenFile file = SplitChosenFile(*remembered);
            task_.folder = file.folder;
            task_.title = file.title;
            task_.extension = file.extension;
        } else {
            task_.title = kDefaultDatabaseTitle;
            task_.extension = kDatabaseExtension;
        }
    }
    // Comes last, so that the folder of a remembered database, or one the task brought, wins over
    // the general databases folder.
    if (task_.folder.empty()) task_.folder = databases;
}

// Points into the site's data objects and not into the page, so what is written through it
// outlasts the page. Null without a site or data objects, and callers then skip remembering.
std::string* CRecord0211::rememberedDatabase() const {
    CPageSite* site = GetSite();
    return site && site->dataObjects ? &site->dataObjects->recordDatabase : nullptr;
}

void CRecord0211::UpdateDisplay() {
    SetItemTextRedraw(kFileTitleTextId, task_.title);
    SetItemTextRedraw(kFolderTextId, task_.folder);
    // The file must exist for export as well as import: this page picks a database and does not
    // create one.
    if (QWidget* next = GetItem(kNextButtonId)) next->setEnabled(FileExists());
}

bool CRecord0211::OnCommand(int32_t id) {
    switch (id) {
    case kChooseFileButtonId: OnChooseDatabase(); return true;
    case kNextButtonId: OnNext(); return true;
    case kBackButtonId: GoBack(); return true;
    default: return false;
    }
}

void CRecord0211::OnChooseDatabase() {
    const std::string chosen =
        ChooseRecordFile(GetWindow(), false, kDatabaseFilter, 0, kDatabaseExtension, task_.folder + task_.title);
    if (!chosen.empty()) {
        const ChosenFile file = SplitChosenFile(chosen);
        task_.folder = file.folder;
        task_.title = file.title;
        task_.extension = file.extension;
        // Remembered as soon as it is chosen, so the choice holds even if the user goes back
        // without pressing Next.
        if (std::string* remembered = rememberedDatabase()) *remembered = task_.FullPath();
    }
    // Runs after a cancelled dialog too; the fields are unchanged then, but whether the file
    // exists is tested again.
    UpdateDisplay();
}

void CRecord0211::OnNext() {
    // Tested again because the file may have gone since Next was enabled.
    if (!FileExists()) return;
    task_.title = GetItemText(kFileTitleTextId);
    // Also remembers a database that was accepted as offered, without the chooser.
    if (std::string* remembered = rememberedDatabase()) *remembered = task_.FullPath();
    CPageTransitionData data;
    task_.WriteTo(data);
    // An import goes on to the page that lists the database for picking, an export to the one that
    // stores under a name.
    GoToPage(task_.IsImport() ? "RECORD02211" : "RECORD02111", data);
}

// ---- "RECORD0212"

CRecord0212::CRecord0212(CPageSite* site, QObject* owner)
    : CRecordLocationPage(site, kRecordFilePageId, RecordFileLocationTemplate(), owner) {}

bool CRecord0212::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CRecordLocationPage::CreatePage(parent, rect, controlId)) return false;
    // Typing runs OnTitleChanged at each change, which keeps task_.title and Next in step with the
    // field.
    if (auto* edit = qobject_cast<QLineEdit*>(GetItem(kFileTitleEditId)))
        QObject::connect(edit, &QLineEdit::textChanged, edit, [this] { OnTitleChanged(); });
    return true;
}

bool CRecord0212::OnEnterPage(CPageTransitionData* incoming) {
    CRecordCommon::OnEnterPage(incoming);
    LayOutPage({kFileTitleEditId, kFolderTextId, kFormatNameId, kChooseFileButtonId});
    AddLayoutRules(kPageRecordId, kSideRight, kSideLeft, {kChooseFileButtonId});
    const RecordTask words = RecordTask::From(incoming);
    ReplaceTransferPlaceholders(*this, words.readWrite, words.dataType, {kPageTitleId, kPageTextId});
    if (!EnterTask(incoming)) return false;
    UpdateDisplay();
    return true;
}

// Each field is filled on its own, so a task with just a folder keeps it. A track task with
// nothing set becomes "軌跡" with kV01Extension in the track folder; a route task becomes "ルート" with
// kRmlExtension in the route folder.
void CRecord0212::ApplyDefaults(const std::string&, const std::string& routes, const std::string& tracks) {
    const bool track = task_.IsTrack();
    if (task_.title.empty()) task_.title = track ? "軌跡" : "ルート";
    if (task_.extension.empty()) task_.extension = track ? kV01Extension : kRmlExtension;
    if (task_.folder.empty()) task_.folder = track ? tracks : routes;
}

void CRecord0212::UpdateDisplay() {
    SetItemTextRedraw(kFileTitleEditId, task_.title);
    SetItemTextRedraw(kFolderTextId, task_.folder);
    SetItemTextRedraw(kFormatNameId, FormatNameOf(task_.extension));
    // Called directly because an unchanged title sends no textChanged, although a new folder or
    // extension can change whether the file exists.
    OnTitleChanged();
}

void CRecord0212::OnTitleChanged() {
    if (!GetItem(kFileTitleEditId)) return;
    // The typed title must be in task_ before the test below, since FileExists looks at
    // task_.FullPath().
    task_.title = GetItemText(kFileTitleEditId);
    // An export title names one file in the folder: an empty one would write "<folder>.rml", and
    // one with "/" a file elsewhere.
    const bool ready = task_.IsImport() ? FileExists() : IsPlainFileTitle(task_.title);
    if (QWidget* next = GetItem(kNextButtonId)) next->setEnabled(ready);
}

bool CRecord0212::OnCommand(int32_t id) {
    switch (id) {
    case kChooseFileButtonId: OnChooseFile(); return true;
    case kNextButtonId: OnNext(); return true;
    case kBackButtonId: GoBack(); return true;
    default: return false;
    }
}

void CRecord0212::OnChooseFile() {
    const char* filter = task_.IsTrack() ? kTrackFileFilter : kRouteFileFilter;
    // An export opens the save dialog, as the file may be new, and an import the open dialog. The
    // filter index is looked up from the task's extension, so the dialog starts on the current
    // format.
    const std::string chosen =
        ChooseRecordFile(GetWindow(), !task_.IsImport(), filter, FindFilterIndex(filter, task_.extension),
                         task_.extension, task_.folder + task_.title);
    if (!chosen.empty()) {
        const ChosenFile file = SplitChosenFile(chosen);
        task_.folder = file.folder;
        task_.title = file.title;
        // The chosen file's extension becomes the task's, and the format name shown by
        // UpdateDisplay follows from it.
        task_.extension = file.extension;
    }
    UpdateDisplay();
}

void CRecord0212::OnNext() {
    task_.title = GetItemText(kFileTitleEditId);
    // The same rule as for enabling Next, applied to the title just read: an import needs the file
    // to be there, an export needs a plain title.
    if (task_.IsImport() ? !FileExists() : !IsPlainFileTitle(task_.title)) return;
    CPageTransitionData data;
    task_.WriteTo(data);
    GoToPage(task_.IsImport() ? "RECORD02C3" : "RECORD02C1", data);
}

}  // namespace navpilot
