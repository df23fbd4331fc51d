// Chosen here where the import's callers leave it open:
// - Spot lines are numbered as the wizard's source tree numbers them (the text readers' one
//   numbering: empty lines take no number), so the chosen lines are the ones imported.
// - The lock value is read anew for every line: a line too short to reach its lock column is
//   stored unlocked, never with the previous line's lock.
// - A geocoded spot counts as found only when its own search found entries (Number above 0) and
//   gave a depth (Level not NONE). An empty address or zip code is not searched and counts as not
//   found.
// - New spot, figure, kind and icon ids are the ids the stored rows were given, not the last rows
//   of their tables, so links join the right records.
// - The links of a .dbm source between two records (a card's hyperlink to another card, a spot's
//   figure) are made again between the rows those records became, once every chosen record is in:
//   a copied id would name some other row of this database, or none. A link to a record that was
//   not imported is left out for the same reason. The hyperlink texts are copied from the source's
//   link rows too, since its read-only connection cannot run the query that puts them into the
//   records' spot objects; a text that is a card link ("tk://torvek/card?Type=..&Record=..")
//   names the new row the same way, and is left out when its record was not imported.
// - A .dbm source is read through a read-only connection: its stored queries stay as they were.
//   Its records are fetched in one pass, not one record set per record (which made a run grow
//   with the square of the count).
// - Records are committed in batches of kCommitBatch (each record's own write still commits or
//   rolls back alone inside the batch): a commit per record spent nearly all of a run's time
//   waiting for the disk. A refused record takes nothing else with it.
// - The home position kind's name takes the fixed date text of the text formats, never the
//   process locale's.
// - A text spot whose position lies beyond the map's bounds (a coordinate text out of range,
//   which the readers saturate) is not stored: the map, the links and the lists could never open
//   it. Positions of the database sources are copied as they are held. A delimited line whose
//   quoted value never closes, or with a quote inside a value that may have closed it early, is
//   not stored either: its columns are pieces of a value, not the fields they stand under. Both are counted among the spots not imported and named in the
//   closing message.
#include "recgrid/import/import_engine.h"

#include "recgrid/engine/dbm_engine.h"
#include "recgrid/engine/recgrid_ids.h"
#include "recgrid/engine/store_refusal.h"
#include "recgrid/exchange/convert_progress_dlg.h"
#include "recgrid/exchange/spot_text_values.h"
#include "recgrid/spf/spf_reader.h"

#include "geostore/coord_unit.h"

#include "platform/com/control/control_site.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_arrays.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/framework/clock.h"
#include "platform/ui/message_box.h"
#include "reclib/mwdb_interface.h"
#include "reclib/mwdb_spot_object.h"
#include "uicontrols/placepick/placepick_ids.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

namespace recgrid {

namespace {

constexpr int32_t kLastSystemIcon = 171;
constexpr int kCommitBatch = 200;
constexpr int kObjectTypeCount = 10;
constexpr int kPictureFields = 10;
constexpr int kFirstPictureField = 44;
constexpr int kFigureField = 100;
constexpr const char* kHomeKindName = "ﾎｰﾑﾎﾟｼﾞｼｮﾝ";
constexpr const char* kGeocodeFailed = "緯度経度変換に失敗しました\nコンテンツセットアップで再設定して下さい";
constexpr const char* kSourceUnreadable = "インポート元のファイルを読み込めません";
constexpr const char* kImportCancelled = "インポートを中止しました。";
constexpr const char* kBeyondTheMap = "緯度経度が地図の範囲(経度±180度、緯度±90度)の外: ";
constexpr const char* kOpenQuote = "引用符(\")が閉じていない行: ";

// The older database reader's spot value array.
enum SpotValue {
    kValueName = 0,
    kValueReading = 1,
    kValueLatitude = 2,
    kValueLongitude = 3,
    kValuePrefCode = 4,
    kValueAddress = 5,
    kValueTel = 6,
    kValueFax = 7,
    kValueNetworkId = 8,
    kValueZipCode = 9,
    kValueLock = 10,
    kValueKeyword1 = 11,
    kValueKeyword3 = 13,
    kValueMemo = 14,
    kValuePictures = 15,
    kValueFigures = 16,
};

com::DATE now() {
    const framework::DateTime t = framework::localDateTime();
    return com::makeDate(t.year, t.month, t.day, t.hour, t.minute, t.second).value_or(0);
}

int percent(size_t done, size_t count) { return count ? static_cast<int>(100 * done / count) : 100; }

std::string cancelledMessage(int spots, int figures) {
    if (spots + figures == 0) return std::string(kImportCancelled) + "インポートされたものはありません";
    return std::string(kImportCancelled) + "インポートしたスポット: " + std::to_string(spots) + "件、図形: " +
           std::to_string(figures) + "件";
}

std::string notImportedMessage(int spots, int figures, int beyondTheMap, int openQuotes) {
    std::string text =
        "インポート出来なかったスポット: " + std::to_string(spots) + "件、図形: " + std::to_string(figures) + "件";
    if (beyondTheMap > 0) text += std::string("\n") + kBeyondTheMap + std::to_string(beyondTheMap) + "件";
    if (openQuotes > 0) text += std::string("\n") + kOpenQuote + std::to_string(openQuotes) + "件";
    return text;
}

bool onTheMap(const reclib::CMwdbSpotObject& record) {
    const int32_t longitude = record.GetLongitude(), latitude = record.GetLatitude();
    return longitude >= -geostore::kMaxLongitude && longitude <= geostore::kMaxLongitude &&
           latitude >= -geostore::kMaxLatitude && latitude <= geostore::kMaxLatitude;
}

std::string kindProgressText(const std::string& name, size_t position, size_t count) {
    return name + "(" + std::to_string(position) + "/" + std::to_string(count) + ")スポット変換中...";
}

bool isTextField(int field) {
    return field == 1 || field == 2 || (field >= 6 && field <= 10) || field == 12 || field == 13 ||
           (field >= 14 && field <= 28) || field == kFieldHyperlinks;
}

template <size_t N>
std::array<int32_t, N> mapOf(const std::vector<int32_t>& entries) {
    std::array<int32_t, N> map{};
    std::copy_n(entries.begin(), std::min(entries.size(), N), map.begin());
    return map;
}

}  // namespace

CImportEngine::CImportEngine(CDBMEngine& engine, QWidget* parent) : engine_(engine), parent_(parent) {}

CImportEngine::~CImportEngine() {
    // The control goes before the window that hosts it.
    addressSearch_.reset();
    if (progress_) progress_->DestroyWindow();
}

void CImportEngine::setText(const std::string& text) {
    if (!progress_) {
        progress_ = std::make_unique<CConvertProgressDlg>();
        progress_->SetCancellable(true);
        progress_->Create(parent_);
    }
    progress_->SetText(text);
    progress_->SetPos(0);
    if (onProgressText) onProgressText(text);
}

bool CImportEngine::wasCancelled() const { return progress_ && progress_->cancelled(); }

void CImportEngine::setPos(size_t done, size_t count) {
    if (progress_) progress_->SetPos(percent(done, count));
}

bool CImportEngine::RunImport(const ImportRequest& request) {
    CDBMEngine::BusyScope busy(engine_);
    spotsImported_ = 0;
    figuresImported_ = 0;
    spotsFailed_ = 0;
    figuresFailed_ = 0;
    positionsRefused_ = 0;
    quotesUnclosed_ = 0;
    storesRefused_ = 0;
    sourceUnreadable_ = false;
    copiedIcons_.clear();
    importedIds_.clear();
    progress_ = std::make_unique<CConvertProgressDlg>();
    progress_->SetCancellable(true);
    progress_->Create(parent_);

    uint32_t kindsBefore = 0;
    engine_.connection().GetAttribTable().GetAttribNum(kindsBefore);
    batchOpen_ = engine_.connection().BeginTrans() == reclib::kOk;
    batchCount_ = 0;
    bool homeKindCreated = false;
    const int32_t target = request.targetKindId;
    switch (request.sourceKind == kImportSourceText ? request.textFormat : 0) {
    case kTextVersion10:
    case kTextVersion20:
        ImportVersionedText(request.sourcePath, request.unit256, request.chosenItems,
                            mapOf<kVersionedColumns>(request.columnMap), target);
        break;
    case kTextTabSeparated:
    case kTextCommaSeparated:
        ImportDelimitedText(request.sourcePath, request.titleRow, request.unit256, request.geocodeByAddress,
                            request.geocodeByZipCode, request.chosenItems, mapOf<kDelimitedMapSize>(request.columnMap),
                            target, homeKindCreated, request.textFormat == kTextCommaSeparated ? ',' : '\t');
        break;
    default:
        if (request.sourceKind == kImportSourceOlderDatabase) {
            ImportOlderDatabase(request.sourcePath, request.networkIdAsHyperlink, request.takeOverKindFolders,
                                request.chosenItems, target);
        } else if (request.sourceKind == kImportSourceSpotDatabase) {
            ImportSpotDatabase(request.sourcePath, request.takeOverKindFolders, request.chosenItems, target);
        }
        break;
    }
    if (batchOpen_) engine_.connection().CommitTrans();
    batchOpen_ = false;
    // The window is kept (closed) until the next run, so that wasCancelled still answers.
    if (progress_) progress_->DestroyWindow();

    if (wasCancelled()) {
        engine_.ShowMessage(cancelledMessage(spotsImported_, figuresImported_));
    } else if (sourceUnreadable_) {
        engine_.ShowMessage(kSourceUnreadable);
    } else if (spotsFailed_ + figuresFailed_ > 0) {
        const std::string told = notImportedMessage(spotsFailed_, figuresFailed_, positionsRefused_, quotesUnclosed_);
        // Records the database refused because of its file or its disk: which file, and why.
        engine_.ShowMessage(storesRefused_ > 0 ? NotStoredMessageWhereSeen(engine_, told) : told);
    }
    uint32_t kindsAfter = 0;
    engine_.connection().GetAttribTable().GetAttribNum(kindsAfter);
    return homeKindCreated || kindsAfter != kindsBefore;
}

// ---- records

void CImportEngine::freshRecord(reclib::CMwdbSpotObject& record, int32_t kind) {
    record.Clear();
    record.SetSpotObjType(kind);
}

void CImportEngine::stampDates(reclib::CMwdbSpotObject& record, com::DATE time) {
    record.SetCreateDate(time);
    record.SetUpdateDate(time);
}

void CImportEngine::resetPrefCode(reclib::CMwdbSpotObject& record) {
    int32_t code = record.IsPrefCode() ? record.GetPrefCode() : 0;
    engine_.connection().GetSpotTable().GetResetPrefCode(code, record.GetLongitude(), record.GetLatitude());
    record.SetPrefCode(code);
}

int32_t CImportEngine::store(reclib::CMwdbSpotObject& record) {
    const bool figure = record.GetSpotObjType() == kKindObject;
    int32_t id = 0;
    try {
        const com::Ptr<com::IDispatch> object = record.GetSpotObject(reclib::kFullDetail);
        if (object && engine_.StoreSpotObject(reclib::kFullDetail, true, object.get())) {
            int kind = 0;
            CDBMEngine::GetCardReference(object.get(), kind, id);
        }
    } catch (const std::exception&) { id = 0; }
    if (id == 0) {
        ++(figure ? figuresFailed_ : spotsFailed_);
        ++storesRefused_;
    } else {
        ++(figure ? figuresImported_ : spotsImported_);
    }
    if (batchOpen_ && ++batchCount_ >= kCommitBatch) {
        batchCount_ = 0;
        engine_.connection().CommitTrans();
        batchOpen_ = engine_.connection().BeginTrans() == reclib::kOk;
    }
    return id;
}

bool CImportEngine::refusedBeyondTheMap(const reclib::CMwdbSpotObject& record) {
    if (onTheMap(record)) return false;
    ++spotsFailed_;
    ++positionsRefused_;
    return true;
}

void CImportEngine::SetFieldFromText(reclib::CMwdbSpotObject& record, int field, const std::string& text) {
    if (field == 11) {
        lockValue_ = ParseDecimal(text);
        return;
    }
    recgrid::SetFieldFromText(record, field, text);
}

void CImportEngine::SetFieldFromValue(reclib::CMwdbSpotObject& record, int field, const com::VARIANT& value) {
    if (field == 0) return;
    const com::Variant v(value);
    try {
        if (isTextField(field)) {
            if (v.isEmpty() || v.isNull()) return;
            recgrid::SetFieldFromText(record, field, v.toString());
        } else if (field == 3) {
            record.SetLatitude(v.toInt32());
        } else if (field == 4) {
            record.SetLongitude(v.toInt32());
        } else if (field == 5) {
            record.SetPrefCode(v.toInt32());
        } else if (field == 11) {
            record.SetLockFlag(v.toInt32() != 0 ? 1 : 0);
        } else if (field >= 29 && field <= 33) {
            record.SetOptNum(field - 29, v.toInt32());
        } else if (field >= 34 && field <= 38) {
            record.SetOptDateTime(field - 34, v.toDate());
        } else if (field >= 39 && field <= 43) {
            record.SetOptCurrency(field - 39, v.toCurrency());
        } else if (field >= kFirstPictureField && field < kFirstPictureField + kPictureFields) {
            record.SetOptOleObject(field - kFirstPictureField, v);
        }
    } catch (const std::exception&) {
        // A value of a type the field cannot take leaves the field unset.
    }
}

bool CImportEngine::SetFigureFieldFromValue(reclib::CMwdbSpotObject& record, int field, const com::VARIANT& value) {
    const com::Variant v(value);
    try {
        switch (field) {
        case 0: return true;
        case 1: record.SetName(v.toString()); return true;
        case 11: record.SetLockFlag(v.toInt32() != 0 ? 1 : 0); return true;
        case 12:
        case 13:
        case kFieldHyperlinks: recgrid::SetFieldFromText(record, field, v.toString()); return true;
        case kFigureField: {
            com::Ptr<com::IDispatch> drawing = v.toDispatch();
            if (!drawing) return false;
            // The record holds the drawing object's reference until GetSpotObject hands it on.
            record.SetObjDisp(drawing.detach());
            return true;
        }
        default: return false;
        }
    } catch (const std::exception&) { return false; }
}

int32_t CImportEngine::CreateHomePositionKind(com::DATE time) {
    reclib::CAttribTable& kinds = engine_.connection().GetAttribTable();
    int32_t icon = 0;
    engine_.connection().GetIconTable().GetIconID(0u, icon);
    int32_t id = 0;
    if (kinds.CreateAttrib(icon, std::string(kHomeKindName) + FormatDateText(time), "", 1, 0, id) != reclib::kOk)
        return 0;
    return id;
}

// ---- text sources

bool CImportEngine::readLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        sourceUnreadable_ = true;
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        sourceUnreadable_ = true;
        return false;
    }
    lines = SplitTextLines(bytes);
    return true;
}

void CImportEngine::ImportVersionedText(const std::string& path, bool unit256, const std::vector<int32_t>& chosenLines,
                                        const VersionedColumnMap& map, int32_t targetKindId) {
    setText("スポット変換中...");
    std::vector<std::string> lines;
    if (!readLines(path, lines)) return;
    const std::vector<std::string> spots = VersionedSpotLines(lines);
    const std::set<int32_t> chosen(chosenLines.begin(), chosenLines.end());
    reclib::CMwdbSpotObject record;
    size_t done = 0;
    for (const int32_t number : chosen) {
        if (wasCancelled()) break;
        if (number < 0 || static_cast<size_t>(number) >= spots.size()) {
            ++spotsFailed_;  // the file no longer has that line
            continue;
        }
        freshRecord(record, kKindSpot);
        lockValue_ = 0;
        const std::vector<std::string> fields = SplitVersionedSpotLine(spots[static_cast<size_t>(number)]);
        for (int k = 0; k < kVersionedColumns; ++k) SetFieldFromText(record, map[k], fields[static_cast<size_t>(k)]);
        record.SetAttribID(targetKindId);
        stampDates(record, now());
        if (!unit256) {
            if (record.IsLongitude()) record.SetLongitude(FromTenthArcSecond(record.GetLongitude()));
            if (record.IsLatitude()) record.SetLatitude(FromTenthArcSecond(record.GetLatitude()));
        }
        if (refusedBeyondTheMap(record)) {
            setPos(++done, chosen.size());
            continue;
        }
        resetPrefCode(record);
        record.SetLockFlag(lockValue_);
        store(record);
        setPos(++done, chosen.size());
    }
    setPos(1, 1);
    if (progress_) progress_->DestroyWindow();
}

void CImportEngine::ImportDelimitedText(const std::string& path, bool titleRow, bool unit256, bool geocodeByAddress,
                                        bool geocodeByZipCode, const std::vector<int32_t>& chosenLines,
                                        const DelimitedColumnMap& map, int32_t targetKindId, bool& homeKindCreated,
                                        char separator) {
    if (geocodeByAddress || geocodeByZipCode) {
        setText("緯度経度変換準備中...");
        addressSearch();
    }
    setText("スポット変換中...");
    std::vector<std::string> lines;
    if (!readLines(path, lines)) return;
    const std::vector<std::string> spots = DelimitedSpotLines(lines, titleRow);
    const std::set<int32_t> chosen(chosenLines.begin(), chosenLines.end());
    int32_t homeKind = 0;
    bool messageShown = false;
    reclib::CMwdbSpotObject record;
    size_t done = 0;
    for (const int32_t number : chosen) {
        if (wasCancelled()) break;
        if (number < 0 || static_cast<size_t>(number) >= spots.size()) {
            ++spotsFailed_;
            continue;
        }
        freshRecord(record, kKindSpot);
        lockValue_ = 0;
        bool unclosed = false, strayQuote = false;
        const std::vector<std::string> columns =
            SplitDelimitedSpotLine(spots[static_cast<size_t>(number)], separator, &unclosed, &strayQuote);
        // A quote inside a value may have closed it early: the columns after it, coordinates among
        // them, are not the line's, and the line is told as one whose quote is broken.
        if (unclosed || strayQuote) {
            ++spotsFailed_;
            ++quotesUnclosed_;
            setPos(++done, chosen.size());
            continue;
        }
        for (size_t c = 1; c <= columns.size(); ++c) {
            for (int entry = 0; entry < kDelimitedMapSize; ++entry) {
                if (map[static_cast<size_t>(entry)] != static_cast<int32_t>(c)) continue;
                const int field = entry == kDelimitedMapSize - 1 ? kFieldHyperlinks : entry + 1;
                SetFieldFromText(record, field, columns[c - 1]);
            }
        }
        const com::DATE time = now();
        stampDates(record, time);
        int32_t kind = targetKindId;
        if (record.IsLongitude() && record.IsLatitude()) {
            if (!unit256) {
                record.SetLongitude(FromTenthArcSecond(record.GetLongitude()));
                record.SetLatitude(FromTenthArcSecond(record.GetLatitude()));
            }
            if (refusedBeyondTheMap(record)) {
                setPos(++done, chosen.size());
                continue;
            }
        } else {
            bool found = false;
            const bool tried = geocode(record, geocodeByAddress, geocodeByZipCode, found);
            if (tried && !found && !messageShown) {
                messageShown = true;
                if (progress_) progress_->SetOtherInputAllowed(true);
                ui::messageBox({.text = kGeocodeFailed, .caption = "", .buttons = ui::Buttons::Ok});
                if (progress_) progress_->SetOtherInputAllowed(false);
            }
            if (!found) {
                int32_t longitude = 0, latitude = 0;
                engine_.GetHomePosition(longitude, latitude);
                record.SetLongitude(longitude);
                record.SetLatitude(latitude);
                if (homeKind == 0) {
                    homeKind = CreateHomePositionKind(time);
                    homeKindCreated = homeKindCreated || homeKind != 0;
                }
                if (homeKind != 0) kind = homeKind;
            }
        }
        resetPrefCode(record);
        record.SetAttribID(kind);
        record.SetLockFlag(lockValue_);
        store(record);
        setPos(++done, chosen.size());
    }
    setPos(1, 1);
    if (progress_) progress_->DestroyWindow();
}

com::IDispatch* CImportEngine::addressSearch() {
    if (!addressSearchTried_) {
        addressSearchTried_ = true;
        QWidget* host = parent_;
        if (!host) {
            ownHost_ = std::make_unique<QWidget>();
            host = ownHost_.get();
        }
        try {
            addressSearch_ = control::ControlSite::create(
                kAddressSearchClassId, host,
                {.id = kAddressSearchControlId, .rect = QRect(0, 0, 10, 10), .visible = true});
        } catch (const std::exception&) {
            // Without the control every search finds nothing: the spots go to the home position.
            addressSearch_.reset();
        }
    }
    return addressSearch_ ? addressSearch_->dispatch().get() : nullptr;
}

bool CImportEngine::geocode(reclib::CMwdbSpotObject& record, bool byAddress, bool byZipCode, bool& found) {
    found = false;
    com::DISPID property = 0;
    std::string text;
    if (byAddress && record.IsAddress()) {
        property = placepick::mapadrs::Address;
        text = record.GetAddress();
    } else if (byZipCode && record.IsZipCode()) {
        property = placepick::mapadrs::ZipCode;
        text = record.GetZipCode();
    } else {
        return false;
    }
    com::IDispatch* control = addressSearch();
    if (text.empty() || !control) return true;
    try {
        namespace M = placepick::mapadrs;
        com::putProperty(control, property, text);
        if (com::getProperty(control, M::Number).toInt32() <= 0) return true;
        if (com::getProperty(control, M::Level).toInt32() == placepick::mapadrsDepthNONE) return true;
        const int32_t longitude = com::getProperty(control, M::Longitude).toInt32();
        const int32_t latitude = com::getProperty(control, M::Latitude).toInt32();
        record.SetLongitude(longitude);
        record.SetLatitude(latitude);
        found = true;
    } catch (const std::exception&) { found = false; }
    return true;
}

// ---- older spot databases

SpfReader* CImportEngine::olderDatabaseReader() {
    if (spfReader_) return spfReader_;
    // The process's reader stays for the life of the module once its system file is attached.
    static SpfReader reader;
    static bool opened = false;
    if (!opened) opened = reader.OpenSystemDatabase();
    return opened ? &reader : nullptr;
}

int32_t CImportEngine::copyIcon(int32_t sourceIcon, const std::vector<uint8_t>& image) {
    const auto known = std::find_if(copiedIcons_.begin(), copiedIcons_.end(),
                                    [&](const auto& pair) { return pair.first == sourceIcon; });
    if (known != copiedIcons_.end()) return known->second;
    reclib::CIconTable& icons = engine_.connection().GetIconTable();
    int32_t newIcon = 0;
    if (image.empty() || icons.CreateIcon(image, newIcon) != reclib::kOk) {
        // No picture to copy: the kind shows the first icon.
        newIcon = 0;
        icons.GetIconID(0u, newIcon);
    }
    copiedIcons_.emplace_back(sourceIcon, newIcon);
    return newIcon;
}

void CImportEngine::ImportOlderDatabase(const std::string& path, bool networkIdAsHyperlink, bool kindFolders,
                                        const std::vector<int32_t>& chosenKinds, int32_t targetKindId) {
    SpfReader* reader = olderDatabaseReader();
    if (!reader || reader->AddFile(path) != 0) {
        sourceUnreadable_ = true;
        return;
    }
    int64_t total = 0;
    for (const int32_t position : chosenKinds) total += std::max(reader->GetKindSpotCount(position), 0);

    reclib::CAttribTable& kinds = engine_.connection().GetAttribTable();
    reclib::CMwdbSpotObject record;
    reclib::CMwdbSpotObject figure;
    for (size_t i = 0; i < chosenKinds.size(); ++i) {
        if (wasCancelled()) break;
        const int32_t position = chosenKinds[i];
        int32_t kind = targetKindId;
        std::string name;
        if (kindFolders) {
            name = reader->GetKindName(position).value_or("");
            const int32_t icon =
                copyIcon(static_cast<int32_t>(reader->GetKindIconId(position)), reader->GetKindIconDib(position));
            int32_t made = 0;
            if (kinds.CreateAttrib(icon, name, "", 1, 0, made) == reclib::kOk) kind = made;
        }
        setText(kindProgressText(name, i + 1, chosenKinds.size()));
        if (total <= 0) continue;
        const std::vector<com::Variant> spots = com::arrayElements(reader->ReadKindSpots(position));
        const int32_t expected = reader->GetKindSpotCount(position);
        for (size_t j = 0; j < spots.size(); ++j) {
            if (wasCancelled()) break;
            const std::vector<com::Variant> values = com::arrayElements(spots[j]);
            if (values.size() < static_cast<size_t>(SpfReader::kSpotValues)) {
                ++spotsFailed_;  // the reader gave up on this spot
                setPos(j + 1, spots.size());
                continue;
            }
            freshRecord(record, kKindSpot);
            const int fieldOf[] = {1, 2, 3, 4, 5, 6, 7, 8, networkIdAsHyperlink ? kFieldHyperlinks : 9, 10};
            for (int e = kValueName; e <= kValueZipCode; ++e)
                SetFieldFromValue(record, fieldOf[e], values[static_cast<size_t>(e)]);
            for (int e = kValueKeyword1; e <= kValueKeyword3; ++e)
                SetFieldFromValue(record, 12, values[static_cast<size_t>(e)]);
            SetFieldFromValue(record, 13, values[kValueMemo]);
            const std::vector<com::Variant> pictures = com::arrayElements(values[kValuePictures]);
            for (size_t k = 0; k < pictures.size() && k < static_cast<size_t>(kPictureFields); ++k) {
                if (pictures[k].isEmpty()) continue;
                SetFieldFromValue(record, kFirstPictureField + static_cast<int>(k), pictures[k]);
            }
            record.SetAttribID(kind);
            const com::DATE time = now();
            stampDates(record, time);
            SetFieldFromValue(record, 11, values[kValueLock]);
            resetPrefCode(record);
            const int32_t spotId = store(record);

            const std::vector<com::Ptr<com::IDispatch>> drawings = com::dispatchElements(values[kValueFigures]);
            if (spotId != 0 && !drawings.empty() && drawings.front()) {
                freshRecord(figure, kKindObject);
                SetFigureFieldFromValue(figure, 1, values[kValueName]);
                SetFigureFieldFromValue(figure, kFigureField, com::Variant(drawings.front()));
                stampDates(figure, time);
                SetFigureFieldFromValue(figure, 11, values[kValueLock]);
                const int32_t figureId = store(figure);
                if (figureId != 0) {
                    reclib::CLinkTable& links = engine_.connection().GetLinkTable();
                    links.AddLink(kKindSpot, spotId, kKindObject, figureId);
                    links.AddLink(kKindObject, figureId, kKindSpot, spotId);
                }
            }
            setPos(j + 1, spots.size());
        }
        if (wasCancelled()) break;
        // Spots the reader could not give are not imported either.
        if (expected > static_cast<int32_t>(spots.size()))
            spotsFailed_ += expected - static_cast<int32_t>(spots.size());
        setPos(1, 1);
    }
    reader->CloseFile();
    if (progress_) progress_->DestroyWindow();
}

// ---- spot databases

void CImportEngine::ImportSpotDatabase(const std::string& path, bool kindFolders,
                                       const std::vector<int32_t>& chosenItems, int32_t targetKindId) {
    reclib::CMwConvert source;
    if (source.OpenDBReadOnly(path) != reclib::kOk) {
        sourceUnreadable_ = true;
        return;
    }
    reclib::CAttribTable& sourceKinds = source.GetAttribTable();
    uint32_t kindCount = 0;
    sourceKinds.GetAttribNum(kindCount);
    std::vector<int32_t> kindIds;
    int32_t typeMask = 0;
    for (const int32_t item : chosenItems) {
        if (item < 0) continue;
        if (static_cast<uint32_t>(item) < kindCount) {
            int32_t id = 0;
            if (sourceKinds.GetAttrib(static_cast<uint32_t>(item), id) == reclib::kOk) kindIds.push_back(id);
        } else if (int64_t(item) - kindCount < kObjectTypeCount) {
            typeMask |= 1 << (item - static_cast<int32_t>(kindCount));
        }
    }

    reclib::CSpotConvertQuery& spots = source.GetSpotConvertQuery();
    if (!kindFolders) {
        setText("スポット変換中...");
        if (!kindIds.empty()) {
            com::SafeArray array(com::VT_I4, static_cast<uint32_t>(kindIds.size()));
            for (size_t i = 0; i < kindIds.size(); ++i) array.set(static_cast<int32_t>(i), com::Variant(kindIds[i]));
            if (spots.SetList(com::Variant(std::move(array))) == reclib::kOk) {
                CopyConvertedRecords(kKindSpot, targetKindId, source);
            } else {
                sourceUnreadable_ = true;
            }
        }
    } else {
        reclib::CAttribTable& kinds = engine_.connection().GetAttribTable();
        for (size_t i = 0; i < kindIds.size(); ++i) {
            if (wasCancelled()) break;
            const int32_t oldKind = kindIds[i];
            std::string name, comment;
            int32_t icon = 0;
            sourceKinds.GetAttribName(oldKind, name);
            sourceKinds.GetAttribComment(oldKind, comment);
            sourceKinds.GetAttribIcon(oldKind, icon);
            if (icon > kLastSystemIcon) {
                std::vector<uint8_t> image;
                source.GetIconTable().GetIconData(icon, image);
                icon = copyIcon(icon, image);
            }
            int32_t newKind = targetKindId;
            int32_t made = 0;
            if (kinds.CreateAttrib(icon, name, comment, 1, 0, made) == reclib::kOk) newKind = made;
            setText(kindProgressText(name, i + 1, kindIds.size()));
            if (spots.SetList(oldKind) == reclib::kOk) {
                CopyConvertedRecords(kKindSpot, newKind, source);
            } else {
                sourceUnreadable_ = true;
            }
        }
    }
    if (typeMask != 0 && !wasCancelled()) {
        setText("図形変換中...");
        if (source.GetObjectConvertQuery().SetList(typeMask) == reclib::kOk) {
            CopyConvertedRecords(kKindObject, 0, source);
        } else {
            sourceUnreadable_ = true;
        }
    }
    // Also after a cancel: the links among the records already in are made, so they stay whole.
    copyRecordLinks(source);
    source.CloseDB();
    setPos(1, 1);
    if (progress_) progress_->DestroyWindow();
}

void CImportEngine::CopyConvertedRecords(int what, int32_t kindId, reclib::CMwConvert& source) {
    int32_t count = 0;
    com::Variant all;
    if (what == kKindSpot) {
        reclib::CSpotConvertQuery& query = source.GetSpotConvertQuery();
        query.GetRecordNum(count);
        if (count > 0) query.GetRecordInfo(reclib::kFullDetail, 0, all);
    } else {
        reclib::CObjectConvertQuery& query = source.GetObjectConvertQuery();
        query.GetRecordNum(count);
        if (count > 0) query.GetRecordInfo(reclib::kFullDetail, all);
    }
    const std::vector<com::Ptr<com::IDispatch>> objects = com::dispatchElements(all);
    int& failed = what == kKindSpot ? spotsFailed_ : figuresFailed_;
    if (objects.size() < static_cast<size_t>(std::max(count, 0)))
        failed += count - static_cast<int32_t>(objects.size());
    reclib::CMwdbSpotObject record;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (wasCancelled()) break;
        if (what == kKindSpot) {
            freshRecord(record, kKindSpot);
            if (objects[i] && record.SetSpotObject(reclib::kFullDetail, objects[i].get())) {
                const int32_t sourceId = record.IsSpotID() ? record.GetSpotID() : 0;
                record.SetAttribID(kindId);
                resetPrefCode(record);
                const int32_t made = store(record);
                if (sourceId != 0 && made != 0) importedIds_[{kKindSpot, sourceId}] = made;
            } else {
                ++failed;
            }
        } else {
            int kind = 0;
            int32_t sourceId = 0;
            CDBMEngine::GetCardReference(objects[i].get(), kind, sourceId);
            if (!objects[i]) {
                ++failed;
            } else if (!engine_.StoreSpotObject(reclib::kFullDetail, true, objects[i].get())) {
                ++failed;
                ++storesRefused_;
            } else {
                ++figuresImported_;
                int32_t made = 0;
                CDBMEngine::GetCardReference(objects[i].get(), kind, made);
                if (sourceId != 0 && made != 0) importedIds_[{kKindObject, sourceId}] = made;
            }
        }
        setPos(i + 1, objects.size());
    }
}

void CImportEngine::copyRecordLinks(reclib::CMwConvert& source) {
    dao::Database* from = nullptr;
    dao::Database* to = nullptr;
    if (importedIds_.empty() || source.GetDaoDatabase(from) != reclib::kOk || !from ||
        engine_.connection().GetDaoDatabase(to) != reclib::kOk || !to)
        return;
    reclib::CLinkTable& links = engine_.connection().GetLinkTable();
    for (const auto& [old, made] : importedIds_) {
        try {
            // The hyperlink texts came with the record when its spot object carried them (a
            // read-only source gives none). Either way they are made again here from the source's
            // rows, so that the card links among them can name the new rows.
            to->execute("DELETE FROM link WHERE link_table_id = ? AND link_record_id = ? AND linked_table_id = 0",
                        dao::kFailOnError, {dao::Value::integer(old.first), dao::Value::integer(made)});
            auto rs = from->openRecordset(
                "SELECT linked_table_id, linked_record_id, link_string FROM link WHERE link_table_id = ? AND "
                "link_record_id = ?",
                dao::kOpenSnapshot, dao::kReadOnlyRecordset,
                {dao::Value::integer(old.first), dao::Value::integer(old.second)});
            for (; !rs->eof(); rs->moveNext()) {
                const com::Variant table = rs->value(0);
                const com::Variant record = rs->value(1);
                const int32_t linkedTable = table.isNull() ? 0 : table.toInt32();
                if (linkedTable == 0) {
                    const com::Variant text = rs->value(2);
                    if (text.isNull()) continue;
                    int kind = 0;
                    int32_t id = 0;
                    if (!reclib::ParseCardLink(text.toString(), kind, id)) {
                        links.AddLink(old.first, made, text);
                        continue;
                    }
                    const auto linked = importedIds_.find({kind, id});
                    if (linked == importedIds_.end()) continue;
                    links.AddLink(old.first, made,
                                  com::Variant(reclib::kCardLinkHead +
                                               reclib::FormatCardReference(static_cast<int16_t>(kind), linked->second)));
                    continue;
                }
                if (record.isNull()) continue;
                const auto linked = importedIds_.find({linkedTable, record.toInt32()});
                if (linked == importedIds_.end()) continue;
                links.AddLink(old.first, made, linked->first.first, linked->second, rs->value(2));
            }
        } catch (const std::exception&) {
            // A source whose links cannot be read keeps its records; only their links stay behind.
            sourceUnreadable_ = true;
            return;
        }
    }
}

void InstallImport(CDBMEngine& engine, CDBMEngine::ImportWizard wizard) {
    engine.setImportWizard(std::move(wizard), [](CDBMEngine& e, const ImportRequest& request) {
        return CImportEngine(e, QApplication::activeWindow()).RunImport(request);
    });
}

}  // namespace recgrid
