// The spots are read from the conversion query in one pass, each spot object handed over as it is
// made, rather than one fetch by index each: the record library would open and close the query's
// record set for every fetch, which made a run grow with the square of the spot count.
//
// A database target gets the links between the records it holds: a spot object carries only its
// hyperlink texts, so the links are made again from the open database's link rows once every
// chosen record is in, with the new file's ids. A link to a record that was not exported is left
// out (its id would name some other row of the new file, or none), and so is a text that is a card
// link ("tk://torvek/card?Type=..&Record=..") to such a record; a card link to an exported record
// names its new row. Other texts are kept as they stand.
#include "recgrid/export/export_engine.h"

#include "recgrid/engine/dbm_engine.h"
#include "recgrid/engine/recgrid_ids.h"
#include "recgrid/exchange/convert_progress_dlg.h"
#include "recgrid/exchange/spot_text_writer.h"

#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_arrays.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/write_access.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ui/message_box.h"
#include "reclib/mwdb_interface.h"
#include "reclib/mwdb_spot_object.h"
#include "reclib/transaction.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <optional>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string_view>
#include <system_error>

namespace recgrid {

namespace fs = std::filesystem;

namespace {

constexpr int32_t kLastSystemIcon = 171;
constexpr int kObjectTypeCount = 10;
constexpr const char* kCannotCreateDatabase = "データベースが作成出来ません";
constexpr const char* kCannotWriteFile = "エクスポートファイルを作成出来ません";
constexpr const char* kExportCancelled = "エクスポートを中止しました。ファイルは作成されていません";
// Lines gathered before they go to the file: one write a chunk, not one a spot.
constexpr size_t kWriteChunk = 64 * 1024;
// Spots written between two calls of the progress window when the percent stands still.
constexpr size_t kProgressStep = 64;
// A new percent is shown once this long has passed since the last one shown, or once it has
// moved this far: each one shown repaints the window, which costs as much as a hundred spots or so,
// and a quick run that shows its quarters is seen to move.
constexpr auto kProgressRepaintInterval = std::chrono::milliseconds(10);
constexpr int kProgressBigStep = 25;

std::vector<int32_t> int32Array(const com::VARIANT& value) {
    std::vector<int32_t> out;
    if ((value.vt & com::VT_ARRAY) == 0 || !value.parray) return out;
    const com::SafeArray array = com::SafeArray::copyOf(value.parray);
    for (uint32_t i = 0; i < array.size(); ++i) {
        try {
            out.push_back(array.at(array.lowerBound() + static_cast<int32_t>(i)).toInt32());
        } catch (const std::exception&) {
            out.push_back(-1);
        }
    }
    return out;
}

int percent(size_t done, size_t count) { return count ? static_cast<int>(100 * done / count) : 100; }

// The closing message of a run that made its target: what was left out, and what a text target
// holds other than it was (a character Shift-JIS lacks is written as "?"); empty when neither.
std::string endMessage(int spots, int figures, size_t replaced) {
    std::string text;
    if (spots + figures > 0)
        text = "エクスポート出来なかったスポット: " + std::to_string(spots) + "件、図形: " + std::to_string(figures) +
               "件";
    if (replaced > 0) {
        if (!text.empty()) text += "\n";
        text += "Shift-JISにない文字 " + std::to_string(replaced) + "字は「?」として書き出しました";
    }
    return text;
}

// A file name beside the target for the database made in its place.
fs::path besideName(const fs::path& target) {
    for (int n = 0;; ++n) {
        fs::path candidate = target;
        candidate += ".export" + std::to_string(n);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
}

// The columns of table spot a text format writes (and spot_id, which finds a spot's hyperlinks):
// only these are read out of the database, the other columns of a spot never reaching the file.
const std::vector<std::string>& columnsWritten(bool versioned) {
    static const std::vector<std::string> versionedColumns = {
        "spot_id", "name",     "reading",    "latitude",  "longitude", "pref_code", "address",
        "tel",     "fax",      "network_id", "zip_code",  "lock_flag", "keyword",   "memo"};
    static const std::vector<std::string> delimitedColumns = [] {
        std::vector<std::string> columns = {"spot_id",   "name", "reading",  "latitude", "longitude",
                                            "pref_code", "create_date", "update_date", "lock_flag",
                                            "zip_code",  "address", "tel", "fax", "network_id", "keyword", "memo"};
        const auto numbered = [&](const char* name, int count) {
            for (int i = 1; i <= count; ++i) columns.push_back(name + std::to_string(i));
        };
        numbered("text", 10);
        numbered("memo", 5);
        numbered("num", 5);
        numbered("date_time", 5);
        numbered("currency", 5);
        return columns;
    }();
    return versioned ? versionedColumns : delimitedColumns;
}

// The lines of a text export on their way to the file: one buffer of a chunk's size kept for the
// whole run and written out whenever it is full. A string stream would give its buffer up at every
// chunk and grow it again, copying it at each step.
class ChunkBuffer : public std::streambuf {
public:
    explicit ChunkBuffer(framework::FileStream& file) : file_(file) { bytes_.reserve(2 * kWriteChunk); }
    void writeOut() {
        file_.write(bytes_.data(), bytes_.size());
        bytes_.clear();
    }
    bool full() const { return bytes_.size() >= kWriteChunk; }

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) bytes_.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        bytes_.append(s, static_cast<size_t>(n));
        return n;
    }

private:
    framework::FileStream& file_;
    std::string bytes_;
};

std::string formatKindText(const std::string& name, size_t position, size_t count) {
    return name + "(" + std::to_string(position) + "/" + std::to_string(count) + ")スポット変換中...";
}

}  // namespace

CExportEngine::CExportEngine(CDBMEngine& engine, QWidget* parent) : engine_(engine), parent_(parent) {}

void CExportEngine::setText(CConvertProgressDlg& progress, const std::string& text) {
    progress.SetText(text);
    if (onProgressText) onProgressText(text);
}

void CExportEngine::refuse(const std::string& text) {
    ui::beep(ui::Icon::Warning);
    engine_.ShowMessage(text);
}

void CExportEngine::refuseMade(const fs::path& target, const fs::path& made, CConvertProgressDlg& progress) {
    // Judged while the half-made file still takes its room: a full disk is seen full.
    const std::string told = dao::notMadeMessage(kCannotCreateDatabase, target);
    std::error_code ec;
    // write-check remove: the export's own database beside the target, not made whole or not put in place (told)
    fs::remove(made, ec);
    progress.DestroyWindow();
    refuse(told);
}

com::Variant CExportEngine::GetSelectedKindIds(const com::VARIANT& selection) {
    reclib::CAttribTable& kinds = engine_.connection().GetAttribTable();
    uint32_t count = 0;
    kinds.GetAttribNum(count);
    std::vector<int32_t> ids;
    for (int32_t position : int32Array(selection)) {
        if (position < 0 || static_cast<uint32_t>(position) >= count) break;
        int32_t id = 0;
        kinds.GetAttrib(static_cast<uint32_t>(position), id);
        ids.push_back(id);
    }
    if (ids.empty()) return {};
    return com::Variant(com::SafeArray::fromInt32s(ids));
}

int32_t CExportEngine::GetSelectedObjectMask(const com::VARIANT& selection, uint32_t spotPositions) {
    const std::vector<int32_t> positions = int32Array(selection);
    uint32_t kindCount = 0;
    engine_.connection().GetAttribTable().GetAttribNum(kindCount);
    int32_t mask = 0;
    for (size_t i = spotPositions; i < positions.size(); ++i) {
        const int64_t type = int64_t(positions[i]) - kindCount;
        if (type >= 0 && type < kObjectTypeCount) mask |= 1 << type;
    }
    return mask;
}

bool CExportEngine::RunExport(const ExportRequest& request) {
    return RunExport(request.format, request.unitFlag, request.path, request.selection);
}

bool CExportEngine::RunExport(int format, int unitFlag, const std::string& path, const com::VARIANT& selection) {
    CDBMEngine::BusyScope busy(engine_);
    spotsFailed_ = 0;
    figuresFailed_ = 0;
    spotsWritten_ = 0;
    charactersReplaced_ = 0;
    cancelled_ = false;
    exportedIds_.clear();
    CConvertProgressDlg progress;
    progress.SetCancellable(true);
    progress.Create(parent_);
    const com::Variant kindIds = GetSelectedKindIds(selection);
    const uint32_t kindCount = static_cast<uint32_t>(int32Array(kindIds).size());
    bool done = false;
    if (format == kExportDatabase) {
        done = ExportToDatabase(path, kindCount, GetSelectedObjectMask(selection, kindCount), kindIds, progress);
    } else {
        done = exportText(format, unitFlag, path, kindIds, progress);
    }
    if (!cancelled_) progress.SetPos(100);
    progress.DestroyWindow();
    if (cancelled_) {
        engine_.ShowMessage(kExportCancelled);
        return false;
    }
    if (const std::string told = endMessage(spotsFailed_, figuresFailed_, charactersReplaced_); done && !told.empty())
        engine_.ShowMessage(told);
    return done;
}

bool CExportEngine::exportText(int format, int unitFlag, const std::string& path, const com::VARIANT& kindIds,
                               CConvertProgressDlg& progress) {
    reclib::CSpotConvertQuery& query = engine_.connection().GetSpotConvertQuery();
    // No kind chosen selects no spot (an empty list), never the last run's kinds.
    const com::Variant noKinds(com::SafeArray(com::VT_I4, 0));
    query.SetList(kindIds.vt == com::VT_EMPTY ? static_cast<const com::VARIANT&>(noKinds) : kindIds);
    setText(progress, "スポット変換中...");
    progress.SetPos(0);

    const TextFormat text = static_cast<TextFormat>(format);
    const char separator = format == kTextCommaSeparated ? ',' : '\t';
    const bool versioned = format == kTextVersion10 || format == kTextVersion20;
    try {
        framework::FileStream file(fs::path(path), framework::FileStream::Mode::Replace);
        ChunkBuffer chunk(file);
        std::ostream lines(&chunk);
        // The header names the number of spots: it is written once the pass has counted them,
        // before the first spot line (a result that cannot be read has none).
        int32_t count = 0;
        bool headed = false;
        const auto head = [&](int32_t spots) {
            count = spots;
            headed = true;
            if (versioned) {
                WriteVersionedHeader(lines, text, count);
            } else {
                WriteDelimitedTitle(lines, separator);
            }
        };
        int32_t serial = 0;
        size_t seen = 0;
        int shown = 0;
        auto shownAt = std::chrono::steady_clock::now();
        // Each spot is read, written and let go in turn, so a long run shows its progress and stops
        // at the spot where Cancel was pressed. The line is written from the spot's record as its
        // spot object would give it back, without making the spot object. The progress window is
        // told every few spots, often enough for Cancel to be seen at once and seldom enough to
        // cost nothing beside the spots.
        query.VisitSpotRecords(
            [&](reclib::CMwdbSpotObject& record) {
                ++seen;
                if (versioned) {
                    WriteVersionedSpotLine(lines, text, serial++, record, &charactersReplaced_);
                } else {
                    WriteDelimitedSpotLine(lines, unitFlag == 1, record, separator, &charactersReplaced_);
                }
                ++spotsWritten_;
                if (chunk.full()) chunk.writeOut();
                if (seen % kProgressStep != 0 && seen != static_cast<size_t>(count)) return true;
                const int reached = percent(seen, static_cast<size_t>(count));
                if (reached != shown) {
                    const auto now = std::chrono::steady_clock::now();
                    if (reached - shown >= kProgressBigStep || reached == 100 ||
                        now - shownAt >= kProgressRepaintInterval) {
                        shown = reached;
                        shownAt = now;
                    }
                }
                progress.SetPos(shown);
                return !progress.cancelled();
            },
            head, &columnsWritten(versioned));
        if (!headed) head(0);
        if (progress.cancelled()) {
            // The temporary file goes with the stream; whatever was at the path stays.
            cancelled_ = true;
            return false;
        }
        chunk.writeOut();
        if (seen < static_cast<size_t>(count)) spotsFailed_ += count - static_cast<int32_t>(seen);
        file.commit();
    } catch (const framework::FileException& e) {
        // The temporary file goes with the stream; whatever was at the path stays.
        progress.DestroyWindow();
        refuse(ipc::fileErrorMessage(kCannotWriteFile, path, e.osError()));
        return false;
    } catch (const std::exception&) {
        progress.DestroyWindow();
        refuse(dao::notMadeMessage(kCannotWriteFile, path));
        return false;
    }
    return true;
}

bool CExportEngine::ExportToDatabase(const std::string& path, uint32_t kindCount, int32_t objectMask,
                                     const com::VARIANT& kindIds, CConvertProgressDlg& progress) {
    setText(progress, "エクスポートファイル作成中...");
    progress.SetPos(0);
    const fs::path target(path);
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status) && (!fs::is_regular_file(status) || !dao::writable(target))) {
        progress.DestroyWindow();
        refuse(dao::notMadeMessage(kCannotCreateDatabase, target));
        return false;
    }
    // Made beside the target and put in its place only when complete, so a failed run leaves an
    // existing file as it was.
    const fs::path made = besideName(target);
    reclib::CMwConvert out;
    if (out.CreateDB(made.string()) != reclib::kOk) {
        out.CloseDB();
        refuseMade(target, made, progress);
        return false;
    }
    progress.SetPos(100);
    // One transaction around the whole copy: each record's own write nests in it, so the new file
    // is written out once rather than once a record. It is put in place only when complete anyway.
    dao::Database* targetDb = nullptr;
    out.GetDaoDatabase(targetDb);
    std::optional<reclib::DatabaseTransaction> copying;
    try {
        copying.emplace(targetDb);
    } catch (const std::exception&) {
        copying.reset();  // the copy goes on with a transaction a record
    }

    reclib::CAttribTable& kinds = engine_.connection().GetAttribTable();
    reclib::CIconTable& icons = engine_.connection().GetIconTable();
    reclib::CAttribTable& outKinds = out.GetAttribTable();
    reclib::CIconTable& outIcons = out.GetIconTable();
    const std::vector<int32_t> ids = int32Array(kindIds);
    std::vector<std::pair<int32_t, int32_t>> copiedIcons;  // source id, target id
    // The kinds the new file comes with (its empty default 一般), by name: a chosen kind of that
    // name takes its place rather than standing beside it, so the file never lists the name twice.
    std::map<std::string, uint32_t> ownKinds;  // name, position
    uint32_t ownCount = 0;
    outKinds.GetAttribNum(ownCount);
    for (uint32_t position = 0; position < ownCount; ++position) {
        std::string name;
        if (outKinds.GetAttribName(position, name) == reclib::kOk) ownKinds.emplace(name, position);
    }
    for (uint32_t i = 0; i < kindCount && i < ids.size(); ++i) {
        const int32_t id = ids[i];
        std::string name, comment;
        int32_t iconId = 0;
        kinds.GetAttribName(id, name);
        kinds.GetAttribComment(id, comment);
        kinds.GetAttribIcon(id, iconId);
        int32_t newIcon = iconId;
        if (iconId > kLastSystemIcon) {
            auto known = std::find_if(copiedIcons.begin(), copiedIcons.end(),
                                      [&](const auto& pair) { return pair.first == iconId; });
            if (known != copiedIcons.end()) {
                newIcon = known->second;
            } else {
                std::vector<uint8_t> data;
                icons.GetIconData(iconId, data);
                outIcons.CreateIcon(data);
                uint32_t iconCount = 0;
                outIcons.GetIconNum(iconCount);
                newIcon = 0;
                if (iconCount > 0) outIcons.GetIconID(iconCount - 1, newIcon);
                copiedIcons.emplace_back(iconId, newIcon);
            }
        }
        int32_t newKind = 0;
        if (const auto own = ownKinds.find(name); own != ownKinds.end()) {
            outKinds.SetAttribIcon(own->second, newIcon);
            outKinds.SetAttribComment(own->second, comment);
            outKinds.GetAttrib(own->second, newKind);
            ownKinds.erase(own);  // taken: a second chosen kind of the name is one of its own
        } else {
            outKinds.CreateAttrib(newIcon, name, comment, 1, 0);
            uint32_t outCount = 0;
            outKinds.GetAttribNum(outCount);
            if (outCount > 0) outKinds.GetAttrib(outCount - 1, newKind);
        }
        engine_.connection().GetSpotConvertQuery().SetList(id);
        setText(progress, formatKindText(name, i + 1, kindCount));
        progress.SetPos(0);
        if (!CopyRecordsToDatabase(kKindSpot, newKind, out, progress) && progress.cancelled()) break;
    }

    if (!progress.cancelled()) {
        engine_.connection().GetObjectConvertQuery().SetList(objectMask);
        setText(progress, "図形変換中...");
        progress.SetPos(0);
        if (objectMask != 0) CopyRecordsToDatabase(kKindObject, 0, out, progress);
    }
    if (progress.cancelled()) {
        // A cancelled run leaves no half-made database: what was at the path stays as it was.
        copying.reset();
        out.CloseDB();
        // write-check remove: the export's own database beside the target, when the run is cancelled
        fs::remove(made, ec);
        cancelled_ = true;
        return false;
    }

    // A file whose links could not all be made is not put in place: it would lose them unseen.
    bool committed = copyRecordLinks(out);
    try {
        if (copying && committed) copying->Commit();
    } catch (const std::exception&) {
        committed = false;
    }
    copying.reset();
    const bool closed = out.CloseDB() == reclib::kOk && committed;
    // write-check rename: an exported database the database layer made beside, renamed over once whole
    if (closed) fs::rename(made, target, ec);
    if (!closed || ec) {
        refuseMade(target, made, progress);
        return false;
    }
    return true;
}

bool CExportEngine::CopyRecordsToDatabase(int recordKind, int32_t newKindId, reclib::CMwConvert& target,
                                          CConvertProgressDlg& progress) {
    int32_t count = 0;
    int& failed = recordKind == kKindSpot ? spotsFailed_ : figuresFailed_;
    if (recordKind == kKindSpot) {
        reclib::CSpotConvertQuery& query = engine_.connection().GetSpotConvertQuery();
        query.GetRecordNum(count);
        if (count <= 0) return true;
        reclib::CMwdbSpotObject record;
        size_t seen = 0;
        query.VisitRecordInfo(reclib::kFullDetail, 0, [&](com::Ptr<com::IDispatch> spot) {
            ++seen;
            bool added = false;
            record.Clear();
            record.SetSpotObjType(kKindSpot);
            if (spot && record.SetSpotObject(reclib::kFullDetail, spot.get())) {
                const int32_t sourceId = record.IsSpotID() ? record.GetSpotID() : 0;
                record.SetAttribID(newKindId);
                const com::Ptr<com::IDispatch> copy = record.GetSpotObject(reclib::kFullDetail);
                int32_t made = 0;
                added = copy && AddRecordToDatabase(target, copy.get(), &made);
                if (added && sourceId != 0 && made != 0) exportedIds_[{kKindSpot, sourceId}] = made;
            }
            if (!added) ++failed;
            progress.SetPos(percent(seen, static_cast<size_t>(count)));
            return !progress.cancelled();
        });
        if (progress.cancelled()) return false;
        if (seen < static_cast<size_t>(count)) failed += count - static_cast<int32_t>(seen);
        return true;
    }
    com::Variant all;
    reclib::CObjectConvertQuery& query = engine_.connection().GetObjectConvertQuery();
    query.GetRecordNum(count);
    if (count > 0) query.GetRecordInfo(reclib::kFullDetail, all);
    const std::vector<com::Ptr<com::IDispatch>> objects = com::dispatchElements(all);
    if (objects.size() < static_cast<size_t>(count)) failed += count - static_cast<int32_t>(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        int kind = 0;
        int32_t sourceId = 0;
        CDBMEngine::GetCardReference(objects[i].get(), kind, sourceId);
        int32_t made = 0;
        if (!AddRecordToDatabase(target, objects[i].get(), &made)) {
            ++failed;
        } else if (sourceId != 0 && made != 0) {
            exportedIds_[{kKindObject, sourceId}] = made;
        }
        progress.SetPos(percent(i + 1, objects.size()));
        if (progress.cancelled()) return false;
    }
    return true;
}

bool CExportEngine::AddRecordToDatabase(reclib::CMwConvert& target, com::IDispatch* spotObject, int32_t* madeId) {
    if (!spotObject) return false;
    int32_t type = 0;
    try {
        type = com::getProperty(spotObject, spotobj::Type).toInt32();
    } catch (const std::exception&) {
        return false;
    }
    int32_t id = 0;
    const reclib::Result result = type == 0 ? target.GetSpotTable().CreateRecord(id, reclib::kFullDetail, spotObject)
                                            : target.GetObjectTable().CreateRecord(id, reclib::kFullDetail, spotObject);
    if (madeId) *madeId = result == reclib::kOk ? id : 0;
    return result == reclib::kOk;
}

bool CExportEngine::copyRecordLinks(reclib::CMwConvert& target) {
    if (exportedIds_.empty()) return true;
    dao::Database* from = nullptr;
    dao::Database* to = nullptr;
    if (engine_.connection().GetDaoDatabase(from) != reclib::kOk || !from || target.GetDaoDatabase(to) != reclib::kOk ||
        !to)
        return false;
    reclib::CLinkTable& links = target.GetLinkTable();
    const auto exported = [&](int kind, int32_t id) {
        const auto found = exportedIds_.find({kind, id});
        return found == exportedIds_.end() ? 0 : found->second;
    };
    try {
        // Every record of the new file is one of this run's, and its text links came with its spot
        // object: they are made again below, in the source's order, with the card links among them.
        to->execute("DELETE FROM link WHERE linked_table_id = 0", dao::kFailOnError);
        // One pass over the source's links rather than a query a record.
        auto rs = from->openRecordset(
            "SELECT link_table_id, link_record_id, linked_table_id, linked_record_id, link_string FROM link",
            dao::kOpenSnapshot, dao::kReadOnlyRecordset);
        for (; !rs->eof(); rs->moveNext()) {
            const com::Variant table = rs->value(0);
            const com::Variant record = rs->value(1);
            if (table.isNull() || record.isNull()) continue;
            const int owner = table.toInt32();
            const int32_t made = exported(owner, record.toInt32());
            if (made == 0) continue;
            const com::Variant linkedTable = rs->value(2);
            const com::Variant text = rs->value(4);
            reclib::Result r = reclib::kOk;
            if (linkedTable.isNull() || linkedTable.toInt32() == 0) {
                if (text.isNull()) continue;
                int kind = 0;
                int32_t id = 0;
                if (!reclib::ParseCardLink(text.toString(), kind, id)) {
                    r = links.AddLink(owner, made, text);
                } else if (const int32_t linked = exported(kind, id); linked != 0) {
                    r = links.AddLink(owner, made,
                                      com::Variant(reclib::kCardLinkHead +
                                                   reclib::FormatCardReference(static_cast<int16_t>(kind), linked)));
                }
            } else {
                const com::Variant linkedRecord = rs->value(3);
                if (linkedRecord.isNull()) continue;
                const int32_t linked = exported(linkedTable.toInt32(), linkedRecord.toInt32());
                if (linked == 0) continue;
                r = text.isNull() ? links.AddLink(owner, made, linkedTable.toInt32(), linked)
                                  : links.AddLink(owner, made, linkedTable.toInt32(), linked, text);
            }
            if (r != reclib::kOk) return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void InstallExport(CDBMEngine& engine, CDBMEngine::ExportWizard wizard) {
    engine.setExportWizard(std::move(wizard), [](CDBMEngine& e, const ExportRequest& request) {
        CExportEngine(e, QApplication::activeWindow()).RunExport(request);
    });
}

}  // namespace recgrid
