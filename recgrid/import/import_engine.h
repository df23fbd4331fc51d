#pragma once
// CImportEngine: one import run into the open spot database, made when the import wizard has
// finished and thrown away after it. It copies the chosen spot lines of a text file (Torvek text
// 1.0 or 2.0, tab- or comma-separated), the spots of the chosen kinds of an older spot database
// (.spf) with their pictures and figures, or the chosen kinds and object types of another spot
// database (.dbm) into the open database, one record at a time through the engine.
//
// The run is synchronous on the user-interface thread under the conversion progress window; the
// engine is busy meanwhile. No transaction spans it: whatever was stored before a failure stays.
// The window's Cancel button ends the run before the next record: every record stored until then
// stays whole (the open batch is committed, and a .dbm source's links among the records already in
// are made), and a message says how many spots and figures were imported. Sources are only read (a .dbm through a read-only connection whose
// conversion queries are temporary). Records that cannot be stored do not stop the run; one
// message at its end says how many were not imported and why where the run knows it (a position
// beyond the map, a quote never closed), or that the source could not be read.
//
// Spots of a delimited text that come without a position are placed by the address search
// control (an address, else a zip code) or, failing that, at the engine's home position in a kind
// made for them once per run.
#include "recgrid/exchange/spot_text_reader.h"

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace control {
class ControlSite;
}

namespace reclib {
class CMwConvert;
class CMwdbSpotObject;
}  // namespace reclib

namespace recgrid {

class CDBMEngine;
class CConvertProgressDlg;
class SpfReader;
struct ImportRequest;

inline constexpr int kImportSourceText = 16;
inline constexpr int kImportSourceOlderDatabase = 32;
inline constexpr int kImportSourceSpotDatabase = 48;

// The address search control the import places spots with, by class id, and its control id.
inline constexpr const char* kAddressSearchClassId = "{495043C3-17B2-11D0-B9E8-00C04FD62D80}";
inline constexpr int kAddressSearchControlId = 499;

class CImportEngine {
public:
    CImportEngine(CDBMEngine& engine, QWidget* parent);
    ~CImportEngine();
    CImportEngine(const CImportEngine&) = delete;
    CImportEngine& operator=(const CImportEngine&) = delete;

    // The whole import of the request into its target kind (targetKindId): the importer of the
    // source, then the closing message. True when it added kinds (kind folders or the home
    // position kind), so that the trees are refreshed rather than the lists.
    bool RunImport(const ImportRequest& request);

    void ImportVersionedText(const std::string& path, bool unit256, const std::vector<int32_t>& chosenLines,
                             const VersionedColumnMap& map, int32_t targetKindId);
    void ImportDelimitedText(const std::string& path, bool titleRow, bool unit256, bool geocodeByAddress,
                             bool geocodeByZipCode, const std::vector<int32_t>& chosenLines,
                             const DelimitedColumnMap& map, int32_t targetKindId, bool& homeKindCreated,
                             char separator);
    void ImportOlderDatabase(const std::string& path, bool networkIdAsHyperlink, bool kindFolders,
                             const std::vector<int32_t>& chosenKinds, int32_t targetKindId);
    void ImportSpotDatabase(const std::string& path, bool kindFolders, const std::vector<int32_t>& chosenItems,
                            int32_t targetKindId);
    // what 1: the spots of the source's spot conversion query into kind kindId; 2: the figures of
    // its object conversion query. Every record is read in one pass.
    void CopyConvertedRecords(int what, int32_t kindId, reclib::CMwConvert& source);

    // One field of the text import field numbers (spot_text_reader.h); 11 sets the run's lock
    // value instead of the record, 44 to 53 set nothing.
    void SetFieldFromText(reclib::CMwdbSpotObject& record, int field, const std::string& text);
    // The same field numbers with a value as the older database reader gives it: texts, 32-bit
    // numbers (3 to 5, 29 to 33), the lock flag (11, set on the record), dates, currencies, option
    // OLE objects 1 to 10 (44 to 53), a hyperlink text (54, when not empty); 0 sets nothing.
    void SetFieldFromValue(reclib::CMwdbSpotObject& record, int field, const com::VARIANT& value);
    // Figure records: 1 name, 11 lock flag, 12 keyword, 13 memo, 54 hyperlink, 100 the figure's
    // drawing object; 0 sets nothing. false for any other number.
    bool SetFigureFieldFromValue(reclib::CMwdbSpotObject& record, int field, const com::VARIANT& value);
    // A new kind "ﾎｰﾑﾎﾟｼﾞｼｮﾝ" followed by the time's date text, with the first icon, selected and not
    // the default; its id, or 0 when it could not be made.
    int32_t CreateHomePositionKind(com::DATE time);

    // What the last run could not import, and whether its source could not be read. Among the
    // spots not imported: those whose position lies beyond the map's bounds (a spot there can be
    // neither shown nor opened) read from a text, and delimited lines whose quoted value never
    // closes.
    int spotsNotImported() const { return spotsFailed_; }
    int spotsBeyondTheMap() const { return positionsRefused_; }
    int linesWithAnOpenQuote() const { return quotesUnclosed_; }
    int figuresNotImported() const { return figuresFailed_; }
    bool sourceUnreadable() const { return sourceUnreadable_; }
    // What the last run stored, and whether the user cancelled it.
    int spotsImported() const { return spotsImported_; }
    int figuresImported() const { return figuresImported_; }
    bool wasCancelled() const;

    // The older database reader to use instead of the process's own (tests: one whose system file
    // is in their data root). Not owned.
    void setOlderDatabaseReader(SpfReader* reader) { spfReader_ = reader; }
    // Each progress text as it is set (tests and the benchmark follow the run's course).
    std::function<void(const std::string&)> onProgressText;

private:
    // Clears the record for a new spot (or figure) row.
    static void freshRecord(reclib::CMwdbSpotObject& record, int32_t kind);
    void stampDates(reclib::CMwdbSpotObject& record, com::DATE now);
    void resetPrefCode(reclib::CMwdbSpotObject& record);
    // True (counted) when the position read from a text lies beyond the map's bounds.
    bool refusedBeyondTheMap(const reclib::CMwdbSpotObject& record);
    // Stores the record as a new row; its id, or 0 (counted) when it was refused.
    int32_t store(reclib::CMwdbSpotObject& record);
    // The address search control's position for the record: true when a geocode was tried.
    bool geocode(reclib::CMwdbSpotObject& record, bool byAddress, bool byZipCode, bool& found);
    com::IDispatch* addressSearch();
    SpfReader* olderDatabaseReader();
    int32_t copyIcon(int32_t sourceIcon, const std::vector<uint8_t>& image);
    // The source's links between records that were both imported, between their new rows.
    void copyRecordLinks(reclib::CMwConvert& source);
    void setText(const std::string& text);
    void setPos(size_t done, size_t count);
    // The file's lines, or nothing (the source marked unreadable) when it cannot be read.
    bool readLines(const std::string& path, std::vector<std::string>& lines);

    CDBMEngine& engine_;
    QWidget* parent_;
    std::unique_ptr<CConvertProgressDlg> progress_;
    std::unique_ptr<QWidget> ownHost_;  // the control's host when the run has no parent window
    std::unique_ptr<control::ControlSite> addressSearch_;
    bool addressSearchTried_ = false;
    SpfReader* spfReader_ = nullptr;
    int32_t lockValue_ = 0;
    bool batchOpen_ = false;  // a transaction gathers the records of the current batch
    int batchCount_ = 0;
    std::vector<std::pair<int32_t, int32_t>> copiedIcons_;  // source icon id, new icon id
    // (record kind, id in a .dbm source) to the id of the row it became in this run.
    std::map<std::pair<int, int32_t>, int32_t> importedIds_;
    int spotsImported_ = 0;
    int figuresImported_ = 0;
    int spotsFailed_ = 0;
    int figuresFailed_ = 0;
    int positionsRefused_ = 0;
    int quotesUnclosed_ = 0;
    int storesRefused_ = 0;  // records the database did not take: the count is told with its file and why
    bool sourceUnreadable_ = false;
};

// Gives the engine its import: the wizard that fills the request, and on Finish the run above
// over the active window.
void InstallImport(CDBMEngine& engine, std::function<bool(CDBMEngine&, ImportRequest&)> wizard);

}  // namespace recgrid
