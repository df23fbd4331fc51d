#pragma once
// The record wizard's location pages: "RECORD0211" chooses the user's spot database, "RECORD0212"
// names the exchange file and shows its format. Both serve export and import of routes and
// tracks, start from the incoming task and the folder object's folders, and hand the location on
// as title, folder (ending with "/") and extension; their leave data keeps it for a return through
// the back stack.
#include "navpilot/pages/record/record_transfer.h"

#include <cstdint>
#include <string>

class QWidget;

namespace navpilot {

inline constexpr int32_t kFileTitleTextId = 1171;  // the database's title
inline constexpr int32_t kChooseFileButtonId = 1172;
inline constexpr int32_t kFolderTextId = 1173;
inline constexpr int32_t kFolderLabelId = 1174;
inline constexpr int32_t kFileTitleEditId = 1175;  // the exchange file's title
inline constexpr int32_t kTitleLabelId = 1176;
inline constexpr int32_t kFormatLabelId = 1177;
inline constexpr int32_t kFormatNameId = 1178;

inline constexpr const char* kNoFolderObjectText = "TorvekFolderObjectがありません。";
inline constexpr const char* kDefaultDatabaseTitle = "データベース";

PageTemplate RecordDatabaseLocationTemplate();
PageTemplate RecordFileLocationTemplate();

// Asks for a file through the file dialog: an open dialog for an existing file or a save dialog,
// the filter in its resource form with the entry given preselected (0 none), the default extension
// and the file named at first. The chosen file, or empty when the user cancelled.
std::string ChooseRecordFile(QWidget* parent, bool save, const char* filter, int32_t filterIndex,
                             const std::string& defaultExtension, const std::string& initialPath);

class CRecordLocationPage : public CRecordCommon {
public:
    using CRecordCommon::CRecordCommon;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    const RecordTask& GetTask() const { return task_; }

protected:
    // Reads the task and fills the defaults from the folder object; false, with the page's error
    // text, without one.
    bool EnterTask(CPageTransitionData* incoming);
    // The defaults of an empty title and folder (and extension) by the page.
    virtual void ApplyDefaults(const std::string& databases, const std::string& routes, const std::string& tracks) = 0;
    bool FileExists() const;

    RecordTask task_;
};

// "RECORD0211": the spot database. Next needs the file to exist.
class CRecord0211 : public CRecordLocationPage {
public:
    CRecord0211(CPageSite* site, QObject* owner);
    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;
    void OnChooseDatabase();
    void OnNext();

private:
    void ApplyDefaults(const std::string& databases, const std::string& routes, const std::string& tracks) override;
    void UpdateDisplay();
    // Where the run keeps the database last chosen or used (null without the site's data).
    std::string* rememberedDatabase() const;
};

// "RECORD0212": the exchange file. On import Next needs the file to exist; on export the title must
// be one file name.
class CRecord0212 : public CRecordLocationPage {
public:
    CRecord0212(CPageSite* site, QObject* owner);
    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;
    void OnChooseFile();
    void OnNext();

private:
    void ApplyDefaults(const std::string& databases, const std::string& routes, const std::string& tracks) override;
    void UpdateDisplay();
    void OnTitleChanged();
};

}  // namespace navpilot
