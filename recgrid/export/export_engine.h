#pragma once
// CExportEngine: one export run over the open spot database, made when the export wizard has
// finished and thrown away after it. It writes the spots of the chosen kinds into a text file of
// one of the four text formats (mixed, in spot id order), or copies the chosen kinds with their
// spots and the chosen object types with their figures into a new spot database.
//
// The run is synchronous on the user-interface thread under the conversion progress window; its
// Cancel button ends the run after the spot in hand, and a message says nothing was made. The
// engine is busy meanwhile. A target is never half written: both kinds of target are made beside
// the path and put in place only when complete, so a failed or cancelled run leaves what was there
// as it was. Record library calls that fail do not stop the run; one message at its end says how
// many spots and figures were not exported, and for a text target how many characters Shift-JIS
// lacks (emoji and the like) were written as "?".
#include "platform/com/variant.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QWidget;

namespace reclib {
class CMwConvert;
}

namespace recgrid {

class CDBMEngine;
class CConvertProgressDlg;
struct ExportRequest;

inline constexpr int kExportDatabase = 48;

class CExportEngine {
public:
    CExportEngine(CDBMEngine& engine, QWidget* parent);

    // The whole export; false when the target could not be made or the user cancelled the run
    // (the user has been told).
    bool RunExport(int format, int unitFlag, const std::string& path, const com::VARIANT& selection);
    bool RunExport(const ExportRequest& request);

    // The kind ids of the leading positions below the number of kinds, up to the first that is
    // not; VT_EMPTY when there is none, else VT_ARRAY | VT_I4.
    com::Variant GetSelectedKindIds(const com::VARIANT& selection);
    // Bit k for each position n + k (k 0 to 9, n the open database's number of kinds) after the
    // first spotPositions positions.
    int32_t GetSelectedObjectMask(const com::VARIANT& selection, uint32_t spotPositions);
    bool ExportToDatabase(const std::string& path, uint32_t kindCount, int32_t objectMask, const com::VARIANT& kindIds,
                          CConvertProgressDlg& progress);
    // recordKind 1: the spots of the open database's conversion query into kind newKindId;
    // 2: the figures of its object conversion query. False only when the user cancelled the run.
    bool CopyRecordsToDatabase(int recordKind, int32_t newKindId, reclib::CMwConvert& target,
                               CConvertProgressDlg& progress);
    // The new row's id goes to madeId when given.
    static bool AddRecordToDatabase(reclib::CMwConvert& target, com::IDispatch* spotObject, int32_t* madeId = nullptr);

    // What the last run could not export.
    int spotsNotExported() const { return spotsFailed_; }
    int figuresNotExported() const { return figuresFailed_; }
    // The spots written into a text target so far in the current or last run, and whether that run
    // was cancelled.
    int spotsWritten() const { return spotsWritten_; }
    // The characters of the last text run written as "?", Shift-JIS having none for them.
    size_t charactersReplaced() const { return charactersReplaced_; }
    bool wasCancelled() const { return cancelled_; }

    // Each progress text as it is set (tests and the benchmark read the run's course).
    std::function<void(const std::string&)> onProgressText;

private:
    bool exportText(int format, int unitFlag, const std::string& path, const com::VARIANT& kindIds,
                    CConvertProgressDlg& progress);
    void setText(CConvertProgressDlg& progress, const std::string& text);
    void refuse(const std::string& text);
    // The database export's refusal: `target` and why, the half-made file `made` removed.
    void refuseMade(const std::filesystem::path& target, const std::filesystem::path& made,
                    CConvertProgressDlg& progress);
    bool copyRecordLinks(reclib::CMwConvert& target);

    CDBMEngine& engine_;
    QWidget* parent_;
    int spotsFailed_ = 0;
    int figuresFailed_ = 0;
    int spotsWritten_ = 0;
    size_t charactersReplaced_ = 0;
    bool cancelled_ = false;
    // The records written into a database target: (record kind, source id) to the new row's id.
    std::map<std::pair<int, int32_t>, int32_t> exportedIds_;
};

// Gives the engine its export: the wizard that fills the request, and on Finish the run above
// over the active window.
void InstallExport(CDBMEngine& engine, std::function<bool(CDBMEngine&, ExportRequest&)> wizard);

}  // namespace recgrid
