#pragma once
// The frame's side of the user database: the path of the open one, the database submenu's commands,
// the recent list, new databases copied from the template, and what the bands and views hear when
// the database changes. The engine control does the database work itself. The frame owns one for
// its whole life and hands it out (CMainFrame::Databases); the views read the database band's spots
// from it as their host's ViewDatabases.
#include "platform/com/variant.h"
#include "torvek/app/viewhost/view_host.h"

#include <cstdint>
#include <memory>
#include <string>

namespace torvek {

class CMainFrame;
class CRecentDatabaseList;

class FrameDatabases : public ViewDatabases {
public:
    explicit FrameDatabases(CMainFrame& frame);
    ~FrameDatabases();
    FrameDatabases(const FrameDatabases&) = delete;
    FrameDatabases& operator=(const FrameDatabases&) = delete;

    // The database submenu's commands and the recent list's items, bound on the frame.
    void RegisterCommands();

    // Closes the open database first; a failing open empties the recorded path. Messages only
    // when showError is set; with nameTheFile they give the file's path on a line of its own (the
    // database of the last run, which the user did not choose this time, or a recent list entry,
    // which shows a shortened name), and for a file that cannot be written the reason after it.
    bool OpenDatabase(const std::string& path, bool showError, bool nameTheFile = false);
    // True, also when nothing was open.
    bool CloseDatabase();
    // A copy of the system folder's template database at path, then opened.
    bool CreateDatabaseFromTemplate(const std::string& path);
    bool IsDatabaseOpen() const;
    // Every view hears that the user database changed; one view's failure does not stop the others.
    void DatabaseRefresh();
    void OnDatabaseNew();
    void OnDatabaseOpen();
    void OnDatabaseClose();
    // Asks, then compacts the open database with the bands let go of it meanwhile.
    void OnDatabaseCompact();
    void OnDatabaseImport();
    void OnDatabaseExport();
    void OnDatabaseProperties();
    void OnRecentDatabase(unsigned index);
    int32_t GetDatabaseBandSpotCount() const override;
    com::Variant GetDatabaseBandSpots() const override;
    // At most count of them from position start; VT_EMPTY past the end, VT_NULL while not read yet
    // (ITKSpotParts), and for a band that reads no parts, every spot at start 0.
    com::Variant GetDatabaseBandSpotPart(int32_t start, int32_t count) const override;
    // The list the commands keep; the frame's own until the program hands over its list.
    CRecentDatabaseList& RecentDatabaseList();
    void SetRecentDatabaseList(CRecentDatabaseList* list) { recent_ = list; }

    // The open database's path as it is stored ("DBmFileName"); empty while none is open.
    const std::string& DatabaseFileName() const { return databaseFile_; }
    void SetDatabaseFileName(const std::string& path) { databaseFile_ = path; }

private:
    // The open database was opened for reading (the engine's read-only mark).
    bool isDatabaseReadOnly() const;
    // "データベースの圧縮に失敗しました。" with the file on a line of its own and, when it can be
    // told, why on the next.
    std::string compactFailedMessage() const;

    CMainFrame& frame_;
    std::string databaseFile_;
    CRecentDatabaseList* recent_ = nullptr;
    std::unique_ptr<CRecentDatabaseList> ownRecent_;
};

}  // namespace torvek
