#pragma once
// The frame's side of the user database: the path of the open one, the database submenu's commands,
// the recent list, new databases copied from the template, and what the bands and views hear when
// the database changes. The engine control does the database work itself. The frame owns one for
// its whole life and answers its database members through it.
#include "platform/com/variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace torvek {

class CMainFrame;
class CRecentDatabaseList;

class FrameDatabases {
public:
    explicit FrameDatabases(CMainFrame& frame);
    ~FrameDatabases();
    FrameDatabases(const FrameDatabases&) = delete;
    FrameDatabases& operator=(const FrameDatabases&) = delete;

    // The database submenu's commands and the recent list's items, bound on the frame.
    void RegisterCommands();

    // See CMainFrame::OpenDatabase and its neighbours.
    bool OpenDatabase(const std::string& path, bool showError);
    bool CloseDatabase();
    bool CreateDatabaseFromTemplate(const std::string& path);
    bool IsDatabaseOpen() const;
    void DatabaseRefresh();
    void OnDatabaseNew();
    void OnDatabaseOpen();
    void OnDatabaseClose();
    void OnDatabaseCompact();
    void OnDatabaseImport();
    void OnDatabaseExport();
    void OnDatabaseProperties();
    void OnRecentDatabase(unsigned index);
    int32_t GetDatabaseBandSpotCount() const;
    com::Variant GetDatabaseBandSpots() const;
    // At most count of them from position start; VT_EMPTY past the end, VT_NULL while not read yet
    // (ITKSpotParts), and for a band that reads no parts, every spot at start 0.
    com::Variant GetDatabaseBandSpotPart(int32_t start, int32_t count) const;
    CRecentDatabaseList& RecentDatabaseList();
    void SetRecentDatabaseList(CRecentDatabaseList* list) { recent_ = list; }

    // The open database's path as it is stored ("DBmFileName"); empty while none is open.
    const std::string& DatabaseFileName() const { return databaseFile_; }
    void SetDatabaseFileName(const std::string& path) { databaseFile_ = path; }

private:
    CMainFrame& frame_;
    std::string databaseFile_;
    CRecentDatabaseList* recent_ = nullptr;
    std::unique_ptr<CRecentDatabaseList> ownRecent_;
};

}  // namespace torvek
