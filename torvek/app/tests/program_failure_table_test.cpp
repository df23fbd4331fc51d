// One failure table over the suite's eight programs: each is started on the homes a user meets it on
// when something is wrong (a full disk, a read-only home, settings it cannot read, the installed
// map's folder gone, a home copied from one that is gone), does its own writes there (its settings
// at the end, its track, its autostart entry, its data locations, the chosen program, a package its
// user saves), and the table says for each cell what the user must be told: which file and why, or
// nothing because it works. In every cell no file that was there is left shorter or gone, and the
// program ends with the code the table gives.
#include "navpilot/app/tests/guided_route_home.h"
#include "navpilot/app/tests/page_scenario.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "testing/data_root.h"
#include "testing/desktop/scenario.h"
#include "testing/desktop/shared_session.h"
#include "testing/ordinary_user.h"
#include "testing/program/program_checks.h"
#include "testing/program/program_run.h"
#include "testing/scoped_env.h"
#include "testing/small_disk.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using torvek_testing::ProgramRun;

const fs::path kSampleHome = TORVEK_SAMPLE_HOME;

// Where each program keeps what it writes, relative to its home.
const std::string kUserStore = "config/registry-user.txt";
const std::string kMachineStore = "config/registry-machine.txt";
const std::string kRunFolder = "run";  // where the single-instance locks are
const std::string kAutostartEntry = "home/.config/autostart/Glance.desktop";
const std::string kTrack = "data/Track/track.trk";
const std::string kRoute = "data/Route/route.rml";  // NavPilot's route under guidance
const std::string kRawLog = "cache/trkraw.dat";
const std::string kMapFolder = "maps/tokyo-station";  // the sample's installed map (Map_0)
const std::string kPackage = "data/station.mmp";      // ChartSetupCE's package, saved by its user
// A copy of the installed map listed second (Map_1), in a folder made to take no change for the run.
const std::string kReadOnlyMap = "maps/read-only";
const std::string kFileChooserMemory = "config/QtProject.conf";  // the last folders of Qt's file chooser
// Torvek's spots, the sample's six.
const std::string kSpotDatabase = "data/Databases/サンプル.dbm";

// The reasons, as the suite's file messages give them.
const std::string kDiskFull = "ディスクに空きがありません";
const std::string kReadOnly = "読み込み専用の場所です";
const std::string kMadeReadOnly = "読み取り専用になっています";  // by the folder's owner
const std::string kNoAccess = "アクセスが許されていません";
const std::string kFolderInPlace = "フォルダです";
const std::string kCannotRead = "を読めません";
const std::string kNotKept = "を保存できませんでした";
const std::string kNotWritten = "に書き込めませんでした";
const std::string kMapMissing = "地図を表示できません";
const std::string kPackageNotMade = "ファイルの作成に失敗しました";
const std::string kCardNotWritten = "カードのデータをデータベースのファイルに書き込めませんでした";
// DevSync's: where its imports copy pictures to, the card folder its exports write to (a folder of
// the home, made with it), and what the wizards say at their end.
const std::string kPicturesFolder = "data/Pictures";
const std::string kCardFolder = "card";
const std::string kCardPoints = "card/points.V01";
const char* const kImportDone = "インポートが完了しました";
const std::string kImportFailed = "インポートに失敗しました";
const char* const kExportDone = "エクスポートが完了しました";
// NavPilot's record export of its driven track, under the name and format its file page proposes.
const std::string kExportedTrack = "data/Track/軌跡.v01";
// Torvek's new database, under the name its 新規作成 proposes.
const std::string kNewDatabase = "data/Databases/新規 Torvek データベース.dbm";
// Torvek's export of its spots. Its name is typed into the file chooser: typed kana lose a
// character now and then on a busy display (the typing tool remaps a key for each), ASCII never.
const std::string kCsvExport = "home/spots.csv";
const std::string kDatabaseExport = "home/spots.dbm";

enum class When {
    Start,  // before the program's window is used
    Ok,     // once the dialog's OK is pressed
    End,    // once the session has ended the program
};

// One thing the user must be told: a message naming the file (relative to the home) with the words.
struct Told {
    std::string file;
    std::vector<std::string> words;
    When when;
};

struct Cell {
    const char* notApplicable = nullptr;  // why the cell does not apply; the cell is not run
    int exitCode = 0;
    std::vector<Told> told;  // nothing: the program works there and says nothing
};

// The homes of the table's columns.
// The last is an ordinary user's own home that its owner made read-only (chmod -R a-w): the
// programs run as that user, and every mode below the home is as the owner left it after the run.
enum Condition {
    kFullDisk,
    kReadOnlyHome,
    kUnreadableSettings,
    kMapFolderGone,
    kCopiedHome,
    kOwnReadOnlyHome,
    kConditions
};
const char* const kConditionNames[] = {"a full small disk",
                                       "a read-only home",
                                       "an unreadable settings file",
                                       "the map folder gone",
                                       "a copied home whose source is gone",
                                       "a user's own read-only home"};
const char* const kConditionTestNames[] = {"FullDisk",      "ReadOnlyHome", "UnreadableSettings",
                                           "MapFolderGone", "CopiedHome",   "OwnReadOnlyHome"};

enum class Drive {
    Session,  // shown, then ended by the session's end (its settings, its track are written then)
    PressOk,  // its one write is the choice its OK stores: OK pressed in an X session
    // In an X session, DevSync's camera import (its button reached by Tab) of one picture from beside
    // the home, named in its Exif description, into the recent database's first kind; its pictures
    // are copied below the home's pictures folder. Then ended by the session's end.
    DevSyncCameraImport,
    // In an X session, DevSync's navigation export of every spot of the recent database as points,
    // into the home's card folder under a name typed on its last page. Then ended by the session's end.
    DevSyncNaviExport,
    // In an X session, NavPilot's record export (Ctrl+K, 軌跡の書き出し, ファイル) of the track its
    // receiver has driven, into its track folder under the page's proposed name and format; the
    // outcome page shown. Then ended by the session's end.
    NavPilotTrackExport,
    // In an X session, started on the station: a range selected (範囲 → 選択) and saved as a package
    // (Ctrl+S, its name typed); then ended by the session's end.
    SavePackage,
    // In an X session, on its map with the database band: the spots' root chosen in the band's kind
    // tree, every spot of its database listed and put on the map. Then ended by the session's end.
    ListSpots,
    // Listed so, then the first spot's card opened from the list's shortcut menu (カードで開く), its
    // name field typed into and saved (スポット › データの保存). Then ended by the session's end.
    SaveCard,
    // In an X session, on its map: printed (Ctrl+P, Return) to the PDF file its print dialog
    // proposes, where an earlier print of the same place is (asked, はい(Y)). Then ended by the
    // session's end.
    PrintOverPdf,
    // In an X session: the home's map disc installed whole by the wizard of the toolbar's install
    // button into a folder beside the home's disk, and so listed in the machine part of the store.
    // Then ended by the session's end.
    InstallMap,
    // In an X session: the home's disc chosen as the facility data's source, its first genre
    // installed (>>) into the home's local data. Then ended by the session's end.
    InstallData,
    // In an X session: the map set of kReadOnlyMap, its folder taking no change for the run, removed
    // with its data (its row, the list's menu from the keyboard, 参照先を削除, データも消去). Then ended
    // by the session's end.
    RemoveMapWithData,
    // In an X session, on its map with the database band: the spots' root chosen in the band's kind
    // tree, 新規種別 chosen from the tree's shortcut menu. Then ended by the session's end.
    NewKind,
    // In an X session: データベース › 新規作成, the name its file chooser proposes in the home's
    // databases folder taken (Return). Then ended by the session's end.
    NewDatabase,
    // In an X session: ファイル › データベース › エクスポート, every spot of the open database written as
    // comma-separated text into the home's home folder (its wizard's pages by the keyboard, the file
    // typed into its chooser). Then ended by the session's end.
    CsvExport,
    // The same wizard's database format (the one it proposes), the spots' root and the figures'
    // root checked, into an earlier export's file in the home's home folder (replacing it, はい(Y)).
    DatabaseExport,
};

struct Row {
    const char* program;
    const char* shown;  // the report line of its window
    Drive drive;
    std::vector<std::string> writes;  // the files its run writes: there and not empty once it worked
    Cell cells[kConditions];
    const char* what = nullptr;  // which of the program's writes the row is about, when it has two rows
    // The user's document the row's task changes: where the cell tells it, its bytes are as they
    // were; where the cell tells nothing, it holds what the task typed.
    const char* document = nullptr;
    // Files whose bytes are as they were wherever the cell tells them not kept.
    std::vector<std::string> kept = {};
    // What the program says once the row's task is done, where the cell tells no refusal of it.
    const char* done = nullptr;
    // Files the row's task writes anew where it works, of whatever length then (a print of the map
    // differs from the last print by a few bytes): told refused, their bytes are kept.
    std::vector<std::string> rewritten = {};
};

Told lockNamed() { return {kRunFolder, {kReadOnly}, When::Start}; }
Told ownReadOnlyRunFolder() { return {kRunFolder, {kMadeReadOnly}, When::Start}; }
Told settingsUnreadable() { return {kUserStore, {kCannotRead, kFolderInPlace}, When::Start}; }
Told mapFolderNamed() { return {kMapFolder, {kMapMissing}, When::Start}; }
Told full(const std::string& file, When when) { return {file, {kNotKept, kDiskFull}, when}; }

const char* const kNoMap = "shows no map";
const char* const kNotStartedReadOnly = "does not start on a read-only home (its row above)";

// clang-format off
const std::vector<Row>& table() {
    static const std::vector<Row> rows = {
        {"Torvek", "window-shown", Drive::Session, {kUserStore},
         {{.told = {full(kUserStore, When::End)}},
          {.exitCode = 1, .told = {lockNamed()}},
          {.told = {settingsUnreadable()}},
          {.told = {mapFolderNamed()}},
          {},
          {.exitCode = 1, .told = {ownReadOnlyRunFolder()}}}},
        // Listing the spots of a kind is a read: it works wherever the program starts on its data.
        {"Torvek", "window-shown", Drive::ListSpots, {kUserStore},
         {{.told = {full(kUserStore, When::End)}},
          {.notApplicable = "does not start on a read-only home (its row above)"},
          {.notApplicable = "the band it lists in is chosen in the settings it cannot read"},
          {.notApplicable = "the map that shows the spots is gone"},
          {},
          {.notApplicable = kNotStartedReadOnly}},
         "spot listing"},
        {"Torvek", "window-shown", Drive::SaveCard, {kUserStore},
         {{.told = {{kSpotDatabase, {kCardNotWritten, kDiskFull}, When::Ok}, full(kUserStore, When::End)}},
          {.notApplicable = "does not start on a read-only home (its row above)"},
          {.notApplicable = "the band its card is opened from is chosen in the settings it cannot read"},
          {.notApplicable = "its card is opened from the spots the map lists, and the map is gone"},
          {},
          {.notApplicable = kNotStartedReadOnly}},
         "spot database", kSpotDatabase.c_str()},
        // The map printed over the earlier print of the same place, in the home's own home folder.
        {"Torvek", "window-shown", Drive::PrintOverPdf, {kUserStore, "home/東京都 千代田区.pdf"},
         {{.told = {{"home/東京都 千代田区.pdf", {"印刷を", kNotWritten, kDiskFull}, When::Ok}, full(kUserStore, When::End)}},
          {.notApplicable = "does not start on a read-only home (its row above)"},
          {.notApplicable = "opens on its start page, not its map: the choice is in the settings it cannot read"},
          {.notApplicable = "the map it prints is gone"},
          {},
          {.notApplicable = kNotStartedReadOnly}},
         "map print", nullptr, {"home/東京都 千代田区.pdf"}, nullptr, {"home/東京都 千代田区.pdf"}},
        // A kind is a row of the spot database: the full disk refuses it, the file kept as it was.
        {"Torvek", "window-shown", Drive::NewKind, {kUserStore},
         {{.told = {{kSpotDatabase, {"新規種別をデータベースに保存できませんでした", kDiskFull}, When::Ok},
                    full(kUserStore, When::End)}},
          {.notApplicable = "does not start on a read-only home (its row above)"},
          {.notApplicable = "the band its kind tree is in is chosen in the settings it cannot read"},
          {.notApplicable = "its band lists the spots on the map, and the map is gone"},
          {},
          {.notApplicable = kNotStartedReadOnly}},
         "new kind", nullptr, {kSpotDatabase}},
        // The new database is a copy of the template: the full disk refuses it, and none is left.
        {"Torvek", "window-shown", Drive::NewDatabase, {kUserStore},
         {{.told = {{kNewDatabase, {"データベースの新規作成に失敗しました", kDiskFull}, When::Ok},
                    full(kUserStore, When::End)}},
          {.notApplicable = "does not start on a read-only home (its row above)"},
          {.told = {settingsUnreadable()}},
          {.told = {mapFolderNamed()}},
          {},
          {.notApplicable = kNotStartedReadOnly}},
         "new database", nullptr, {}, nullptr, {kNewDatabase}},
        // An export is made beside its file and put in place whole: the full disk refuses it.
        {"Torvek", "window-shown", Drive::CsvExport, {kUserStore},
         {{.told = {{kCsvExport, {"エクスポートファイルを作成出来ません", kDiskFull}, When::Ok}, full(kUserStore, When::End)}},
          {.notApplicable = "does not start on a read-only home (its row above)"},
          {.notApplicable = "the database it exports is opened from the recent list of the settings it cannot read"},
          {.told = {mapFolderNamed()}},
          {},
          {.notApplicable = kNotStartedReadOnly}},
         "CSV export", nullptr, {}, nullptr, {kCsvExport}},
        // The database is made beside the earlier export and put in its place whole: the full disk
        // refuses it and the earlier export stays as it was.
        {"Torvek", "window-shown", Drive::DatabaseExport, {kUserStore, kDatabaseExport},
         {{.told = {{kDatabaseExport, {"データベースが作成出来ません", kDiskFull}, When::Ok},
                    full(kUserStore, When::End)}},
          {.notApplicable = "does not start on a read-only home (its row above)"},
          {.notApplicable = "the database it exports is opened from the recent list of the settings it cannot read"},
          {.told = {mapFolderNamed()}},
          {},
          {.notApplicable = kNotStartedReadOnly}},
         "database export", nullptr, {kDatabaseExport}, nullptr, {kDatabaseExport}},
        {"NavPilot", "window-shown", Drive::Session, {kUserStore, kTrack, kRawLog},
         // The raw log of the earlier run still has room in its last block: it takes this run's
         // lines; the track is written whole beside the last one and cannot be.
         {{.told = {full(kTrack, When::End), full(kUserStore, When::End)}},
          {.exitCode = 1, .told = {lockNamed()}},
          {.told = {settingsUnreadable()}},
          {.told = {mapFolderNamed()}},
          {},
          {.exitCode = 1, .told = {ownReadOnlyRunFolder()}}},
         nullptr, nullptr, {kTrack}},
        // A route under guidance is written again at the close, told where the disk refuses it. The
        // raw log and the track file hold the earlier drives: the run's few fixes go into the room
        // the raw log's last block has, and the track with them is written whole beside the last
        // one and cannot be.
        {"NavPilot", "window-shown", Drive::Session, {kUserStore, kTrack, kRawLog, kRoute},
         {{.told = {full(kRoute, When::End), full(kTrack, When::End), full(kUserStore, When::End)}},
          {.exitCode = 1, .told = {lockNamed()}},
          {.told = {settingsUnreadable()}},
          {.told = {mapFolderNamed()}},
          {},
          {.notApplicable = kNotStartedReadOnly}},
         "route", nullptr, {kRoute, kTrack}},
        // The export is written from what the receiver drove in this run; the track file is the
        // program's own, written at the close.
        {"NavPilot", "window-shown", Drive::NavPilotTrackExport, {kUserStore},
         // A home without an earlier drive: its raw log cannot be begun either.
         {{.told = {{kExportedTrack, {kDiskFull}, When::Ok}, {kRawLog, {kDiskFull}, When::End}, full(kTrack, When::End),
                    full(kUserStore, When::End)}},
          {.notApplicable = "does not start on a read-only home (its row above)"},
          {.notApplicable = "its receiver, which drives the track, is set in the settings it cannot read"},
          {.told = {mapFolderNamed()}},
          {},
          {.notApplicable = kNotStartedReadOnly}},
         "track export"},
        {"DevSync", "shown", Drive::Session, {kUserStore},
         {{.told = {full(kUserStore, When::End)}},
          {.exitCode = 1, .told = {lockNamed()}},
          {.told = {settingsUnreadable()}},
          {.notApplicable = kNoMap},
          {},
          {.exitCode = 1, .told = {ownReadOnlyRunFolder()}}}},
        // Its spots go into the database in one store, their pictures copied below the home's pictures
        // folder and linked from them (the links read back).
        {"DevSync", "shown", Drive::DevSyncCameraImport, {kUserStore},
         {{.told = {{kSpotDatabase, {kImportFailed, kDiskFull}, When::Ok}, full(kUserStore, When::End)}},
          {.notApplicable = "does not start on a read-only home (its row above)"},
          {.notApplicable = "the database it imports into is chosen from the recent list of the settings it cannot read"},
          {.notApplicable = kNoMap},
          {},
          {.notApplicable = kNotStartedReadOnly}},
         "camera import", nullptr, {kSpotDatabase}, kImportDone},
        // The points page shows the spots on the installed map.
        {"DevSync", "shown", Drive::DevSyncNaviExport, {kUserStore},
         {{.told = {{kCardPoints, {kDiskFull}, When::Ok}, full(kUserStore, When::End)}},
          {.notApplicable = "does not start on a read-only home (its row above)"},
          {.notApplicable = "the database it exports from is chosen from the recent list of the settings it cannot read"},
          {},
          {},
          {.notApplicable = kNotStartedReadOnly}},
         "navigation export", nullptr, {}, kExportDone},
        {"LinkOpen", "shown", Drive::PressOk, {kUserStore},
         {{.told = {full(kUserStore, When::Ok)}},
          // It takes no lock: the dialog shows, and the choice is refused with the reason.
          {.told = {{kUserStore, {kNotKept, kReadOnly}, When::Ok}}},
          {.told = {settingsUnreadable(), {kUserStore, {kNotKept, kCannotRead}, When::Ok}}},
          {.notApplicable = "hands a map link on, shows no map"},
          {},
          {.told = {{kUserStore, {kNotKept, kNoAccess}, When::Ok}}}}},
        {"Glance", "bar-shown", Drive::Session, {kUserStore, kAutostartEntry},
         // The home's entry already says what the start would write: the full disk is not asked.
         {{.told = {full(kUserStore, When::End)}},
          {.exitCode = 1, .told = {lockNamed()}},
          {.told = {settingsUnreadable()}},
          {.notApplicable = "searches, shows no map"},
          {},
          {.exitCode = 1, .told = {ownReadOnlyRunFolder()}}}},
        // Its writes are installs a user starts; a start and an end write nothing.
        {"ChartSetup", "shown", Drive::Session, {},
         {{},
          {.exitCode = 1, .told = {lockNamed()}},
          {.told = {settingsUnreadable()}},
          {.notApplicable = "lists the installed maps, draws none"},
          {},
          {.exitCode = 1, .told = {ownReadOnlyRunFolder()}}}},
        // The map is installed beside the home's disk; the list every map program reads is in the
        // machine part of the store: a list the disk refuses leaves it as it was.
        {"ChartSetup", "shown", Drive::InstallMap, {kMachineStore},
         {{.told = {{kMachineStore, {kNotKept, kDiskFull}, When::Ok}}},
          {.notApplicable = "does not start on a read-only home (its row above)"},
          {.told = {settingsUnreadable()}},
          {.notApplicable = "installs from the disc: the installed map's folder is not read"},
          {},
          {.notApplicable = kNotStartedReadOnly}},
         "map install", nullptr, {kMachineStore}},
        // The map files the user chose to erase stay where the disk takes no change: told with the
        // first of them, and kept listed. A list the full disk refuses keeps the map and its files.
        {"ChartSetup", "shown", Drive::RemoveMapWithData, {kMachineStore},
         {{.told = {{kMachineStore, {kNotKept, kDiskFull}, When::Ok}}},
          {.notApplicable = "does not start on a read-only home (its row above)"},
          {.notApplicable = "keeps no settings of its own: its start on them is its row above"},
          {.told = {{kReadOnlyMap + "/torvek.dat", {"地図データを消去できませんでした", "参照先は一覧に残しました"}, When::Ok}}},
          {.notApplicable = "a copy of a home takes its map files writable, not the folder that takes no change"},
          {.notApplicable = kNotStartedReadOnly}},
         "map remove with its data", nullptr, {kMachineStore}},
        {"ChartSetupCE", "shown", Drive::Session, {kUserStore},
         {{.told = {full(kUserStore, When::End)}},
          {.exitCode = 1, .told = {lockNamed()}},
          {.told = {settingsUnreadable()}},
          {.told = {mapFolderNamed()}},
          {},
          {.exitCode = 1, .told = {ownReadOnlyRunFolder()}}}},
        {"ChartSetupCE", "drawn", Drive::SavePackage, {kUserStore, kPackage},
         {{.told = {{kPackage, {kPackageNotMade, kDiskFull}, When::Ok}, full(kUserStore, When::End)}},
          {.notApplicable = "does not start on a read-only home (its row above)"},
          {.told = {settingsUnreadable()}},
          {.notApplicable = "no map to select a range on"},
          {},
          {.notApplicable = kNotStartedReadOnly}},
         "package"},
        // Its close keeps the data locations in the machine part of the store.
        {"ContentSetup", "shown", Drive::Session, {kMachineStore},
         {{.told = {full(kMachineStore, When::End)}},
          {.exitCode = 1, .told = {lockNamed()}},
          {.told = {settingsUnreadable()}},
          {.notApplicable = kNoMap},
          {},
          {.exitCode = 1, .told = {ownReadOnlyRunFolder()}}}},
        // The room is asked about before the install, which is then refused for it.
        {"ContentSetup", "shown", Drive::InstallData, {kMachineStore},
         {{.told = {{"data/LocalData", {"インストールを続けますか"}, When::Ok},
                    {"data/LocalData/Guide.dbs", {"をインストールできませんでした", "空き容量が足りない"}, When::Ok},
                    full(kMachineStore, When::End)}},
          {.notApplicable = "does not start on a read-only home (its row above)"},
          {.told = {settingsUnreadable()}},
          {.notApplicable = kNoMap},
          {.notApplicable = "its source stored its data installed whole: no genre is left to install"},
          {.notApplicable = kNotStartedReadOnly}},
         "data install", nullptr, {kMachineStore}},
    };
    return rows;
}
// clang-format on

// The size of every file of a home, its locks left out.
std::map<std::string, uintmax_t> sizesIn(const fs::path& home) {
    std::map<std::string, uintmax_t> sizes;
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        const std::string relative = fs::relative(entry.path(), home).string();
        if (relative.starts_with("run/") || !entry.is_regular_file()) continue;
        sizes[relative] = entry.file_size();
    }
    return sizes;
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> messagesOf(const ProgramRun& run, size_t from = 0) {
    const std::string box = std::string(ui::kEventMessageBox) + " ";
    // NavPilot's record wizard tells a failed transfer on a page of its own, not in a box.
    const std::string transferError = "page RECORD02C4 |";
    std::vector<std::string> messages;
    for (size_t i = from; i < run.lines().size(); ++i) {
        const std::string& event = run.lines()[i].event;
        if (event.starts_with(box)) messages.push_back(event.substr(box.size()));
        if (event.starts_with(transferError)) messages.push_back(event.substr(transferError.size()));
    }
    return messages;
}

bool says(const std::string& message, const fs::path& home, const Told& told) {
    if (message.find((home / told.file).string()) == std::string::npos) return false;
    for (const std::string& word : told.words)
        if (message.find(word) == std::string::npos) return false;
    return true;
}

// Waits until a message telling `told` has come; false when the program ended or the wait gave up.
bool waitUntilTold(ProgramRun& run, const fs::path& home, const Told& told) {
    for (;;) {
        for (const std::string& m : messagesOf(run))
            if (says(m, home, told)) return true;
        if (!run.waitForLines(run.lines().size() + 1)) return false;
    }
}

void waitForEnd(ProgramRun& run) {
    EXPECT_FALSE(run.waitFor("(never reported)"));
    EXPECT_TRUE(run.exitCode().has_value()) << run.error();
}

// The command of the menu of `mnemonic` (the frame's menu bar) whose text starts with `start`,
// chosen by the keyboard; false when the menu does not offer it enabled (it is closed again then).
bool chooseFromMenu(torvek_testing::Scenario& s, const std::string& mnemonic, const std::string& start) {
    if (!s.x().key("alt+" + mnemonic)) return false;
    const auto line = s.next("menu ");
    if (!line) return false;
    const std::vector<std::string> texts = torvek_testing::Scenario::menuTexts(line->event);
    const auto at =
        std::find_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.starts_with(start); });
    if (at == texts.end()) {
        s.x().key("Escape");
        s.settle();
        return false;
    }
    std::vector<std::string> keys(static_cast<size_t>(at - texts.begin()), "Down");
    keys.push_back("Return");
    return s.x().key(keys);
}

// The widget of `className` named `name` in the window in front, given the focus by Tab.
std::optional<torvek_testing::ProbeSeen> tabTo(torvek_testing::Scenario& s, const std::string& className,
                                               const std::string& name) {
    for (int press = 0; press < 16; ++press) {
        const auto moves = s.pressForFocus("Tab");
        if (!moves) return std::nullopt;
        for (const torvek_testing::ProbeSeen& seen : *moves)
            if (seen.className == className && seen.name == name) return seen;
    }
    return std::nullopt;
}

// Keys into the window in front, and everything they started handled.
bool keys(torvek_testing::Scenario& s, const std::vector<std::string>& keys) { return s.x().key(keys) && s.settle(); }

// A camera's picture beside the homes, named in its Exif description (a picture with neither a name
// nor a position would first be asked about): a JPEG with an Exif segment of that one tag.
fs::path describedPicture() {
    const fs::path file = torvek_testing::dataRoot() / "camera-picture.jpg";
    if (fs::exists(file)) return file;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 160));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG"));
    const auto little = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
        return out;
    };
    const std::string text = std::string("Station gate") + '\0';
    // The TIFF header, one directory of one entry (ImageDescription, ASCII) and its text after it.
    const std::string tiff = std::string("II*\0", 4) + little(8, 4) + little(1, 2) + little(0x010E, 2) + little(2, 2) +
                             little(static_cast<uint32_t>(text.size()), 4) + little(26, 4) + little(0, 4) + text;
    const std::string exif = std::string("Exif\0\0", 6) + tiff;
    const size_t length = exif.size() + 2;
    const std::string segment =
        std::string("\xFF\xE1") + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + exif;
    std::ofstream out(file, std::ios::binary);
    out << std::string(jpeg.constData(), 2) << segment << std::string(jpeg.constData() + 2, jpeg.size() - 2);
    return file;
}

// A home DevSync's wizards were used on before: the sample database in its recent list (as the
// home's own, so that a copy of the home keeps it), and a folder standing for the card.
void usedWithDevSync(const fs::path& home) {
    fs::create_directories(home / kCardFolder);
    torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
    registry::Key list;
    EXPECT_EQ(registry::createKey(registry::HKEY_CURRENT_USER,
                                  "Software\\Quarrow Corporation\\Torvek\\5.0\\DevSync\\Recent DBMFile List",
                                  registry::KEY_WRITE, list),
              registry::ERROR_SUCCESS);
    EXPECT_EQ(list.setString("DBMFile1", kSpotDatabase), registry::ERROR_SUCCESS);
}

// On DevSync's main dialog: the wizard of the button named `id` opened with the space bar.
void openDevSyncWizard(torvek_testing::Scenario& s, const std::string& id) {
    ASSERT_TRUE(s.focusFrame()) << s.error();
    ASSERT_TRUE(tabTo(s, "QPushButton", id)) << "no button " << id << ": " << s.error();
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("space")) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix("window QWizard ", mark)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
}

// On a DevSync wizard's database page: the first database of the recent list chosen, then Next.
void chooseRecentDatabase(torvek_testing::Scenario& s) {
    ASSERT_TRUE(tabTo(s, "QListWidget", "1021")) << s.error();
    ASSERT_TRUE(keys(s, {"Home"})) << s.error();
    ASSERT_TRUE(keys(s, {"alt+n"})) << s.error();
}

// Finish pressed on a DevSync wizard: where no refusal is `told`, its end `done` is said.
void finishDevSyncWizard(torvek_testing::Scenario& s, const Row& row, bool refused) {
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("alt+f")) << s.x().error();
    if (refused) return;
    const std::string said = std::string(ui::kEventMessageBox) + " ";
    const auto box = s.run().waitForPrefix(said, mark);
    ASSERT_TRUE(box) << s.error();
    EXPECT_EQ(box->event, said + row.done);
}

// DevSync's camera import of describedPicture() into the sample database.
void importPictureWithDevSync(torvek_testing::Scenario& s, const fs::path& home, const Row& row, bool refused) {
    const fs::path picture = describedPicture();
    ASSERT_NO_FATAL_FAILURE(openDevSyncWizard(s, "4013"));
    ASSERT_TRUE(tabTo(s, "QPushButton", "1000")) << s.error();  // 追加...
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("space")) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix("window QFileDialog", mark)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().type(picture.string()) && s.settle()) << s.error();
    ASSERT_TRUE(keys(s, {"Return"})) << s.error();
    ASSERT_TRUE(keys(s, {"alt+n"})) << s.error();
    ASSERT_NO_FATAL_FAILURE(chooseRecentDatabase(s));
    ASSERT_NO_FATAL_FAILURE(finishDevSyncWizard(s, row, refused));
    // Where it worked, the picture's copy lies in a day's folder below this home's pictures folder.
    bool copied = false;
    if (fs::is_directory(home / kPicturesFolder))
        for (const auto& entry : fs::recursive_directory_iterator(home / kPicturesFolder))
            copied = copied || entry.path().filename() == picture.filename();
    EXPECT_EQ(copied, !refused) << "the picture's copy below " << home / kPicturesFolder;
    // And its spot links a copy there, read back from the database (Torvek's card lists it).
    bool linked = false;
    auto db = dao::Database::open(home / kSpotDatabase, false, true);
    for (auto rs = db->openRecordset("SELECT link.link_string FROM spot INNER JOIN link ON link.link_table_id = 1 "
                                     "AND link.link_record_id = spot.spot_id WHERE spot.name = 'Station gate'",
                                     dao::kOpenSnapshot);
         !rs->eof(); rs->moveNext()) {
        const fs::path copy = rs->value(0).isNull() ? fs::path() : fs::path(rs->value(0).toString());
        linked = linked || (copy.parent_path().parent_path() == home / kPicturesFolder && fs::is_regular_file(copy));
    }
    EXPECT_EQ(linked, !refused) << "a link from the spot to its picture's copy below " << home / kPicturesFolder;
}

// DevSync's navigation export of every spot of the sample database as points into kCardPoints.
void exportPointsWithDevSync(torvek_testing::Scenario& s, const fs::path& home, const Row& row, bool refused) {
    ASSERT_NO_FATAL_FAILURE(openDevSyncWizard(s, "4009"));
    ASSERT_TRUE(keys(s, {"alt+n"})) << s.error();  // 地点, the first model
    size_t mark = s.run().lines().size();
    ASSERT_NO_FATAL_FAILURE(chooseRecentDatabase(s));
    ASSERT_TRUE(s.run().waitForPrefix("focus QTreeWidget 1023", mark)) << s.error();
    mark = s.run().lines().size();
    ASSERT_TRUE(keys(s, {"ctrl+a", "alt+n"})) << s.error();
    ASSERT_TRUE(s.run().waitForPrefix("focus QLineEdit 1009", mark)) << s.error();
    ASSERT_TRUE(keys(s, {"alt+n"})) << s.error();
    ASSERT_TRUE(tabTo(s, "QLineEdit", "1008")) << s.error();
    ASSERT_TRUE(keys(s, {"ctrl+a"})) << s.error();
    // The format's ending is added to the name typed.
    const fs::path typed = home / kCardPoints;
    ASSERT_TRUE(s.x().type((typed.parent_path() / typed.stem()).string()) && s.settle()) << s.error();
    ASSERT_NO_FATAL_FAILURE(finishDevSyncWizard(s, row, refused));
    if (!refused) {
        EXPECT_GT(fs::exists(typed) ? fs::file_size(typed) : 0, 0u) << typed << " was not written";
    }
}

// NavPilot's record export of the track driven so far, from its record menu (Ctrl+K) through the
// pages, each control clicked where the page shows it; the outcome page waited for.
void exportTrackWithNavPilot(torvek_testing::Scenario& s, const fs::path& home, bool refused) {
    constexpr int kNext = 1012, kTrackExport = 1085, kToFile = 1175;
    const auto click = [&](const std::optional<navpilot_testing::PageSeen>& page, int id) {
        return page && page->rects.count(id) && s.settle() && s.x().click(page->centreOf(id));
    };
    // A few points of the receiver's drive recorded.
    for (int fix = 0; fix < 4; ++fix) ASSERT_TRUE(s.next("fix-dispatched")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("ctrl+k")) << s.x().error();
    auto page = navpilot_testing::awaitPage(s, "RECORD0");  // 書き出し is chosen at first
    ASSERT_TRUE(click(page, kNext)) << s.error();
    page = navpilot_testing::awaitPage(s, "RECORD01");
    ASSERT_TRUE(click(page, kTrackExport) && click(page, kNext)) << s.error();
    page = navpilot_testing::awaitPage(s, "RECORD011");
    ASSERT_TRUE(click(page, kToFile) && click(page, kNext)) << s.error();
    page = navpilot_testing::awaitPage(s, "RECORD0212");
    ASSERT_TRUE(click(page, kNext)) << s.error();
    const auto outcome = s.next("page RECORD02C");
    ASSERT_TRUE(outcome) << s.error();
    // Past the run page "RECORD02C1": the result "RECORD02C2" or the error page "RECORD02C4".
    const auto end = outcome->event.starts_with("page RECORD02C1 ") ? s.next("page RECORD02C") : outcome;
    ASSERT_TRUE(end) << s.error();
    EXPECT_TRUE(end->event.starts_with(refused ? "page RECORD02C4 " : "page RECORD02C2 ")) << end->event;
    if (!refused) {
        EXPECT_GT(fs::exists(home / kExportedTrack) ? fs::file_size(home / kExportedTrack) : 0, 0u)
            << kExportedTrack << " was not written";
    }
}

// What a card saved on `home` is given at the end of its name: its own to each home, so that a
// copied home's save is not taken for its source's.
std::string typedOnCard(const fs::path& home) {
    return " card " + std::to_string(std::hash<std::string>{}(home.string()) % 1000000);
}

// The first spot of the band's list (at `list`) opened as a card from the list's shortcut menu,
// typedOnCard(home) typed at the end of its name field and the card saved (スポット › データの保存).
// Where the save is `told` refused, the box is waited for; else the save is no longer offered.
void saveFirstSpotsCard(torvek_testing::Scenario& s, const QRect& list, const fs::path& home,
                        const std::vector<Told>& told) {
    const QPoint firstRow = list.topLeft() + QPoint(40, 32);
    ASSERT_TRUE(s.x().click(firstRow)) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().click(firstRow, 3)) << s.x().error();
    const auto menu = s.run().waitForPrefix("menu ", mark);
    ASSERT_TRUE(menu) << "no shortcut menu on the list: " << s.error();
    const std::vector<std::string> texts = torvek_testing::Scenario::menuTexts(menu->event);
    const auto open =
        std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with("カードで開く"); });
    ASSERT_NE(open, texts.end()) << ::testing::PrintToString(texts);
    // With the pointer off the menu no command is marked and the first Down marks the first.
    ASSERT_TRUE(s.x().moveTo(firstRow - QPoint(12, 12))) << s.x().error();
    ASSERT_TRUE(s.sync()) << s.error();
    std::vector<std::string> keys(static_cast<size_t>(open - texts.begin()) + 1, "Down");
    keys.push_back("Return");
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key(keys)) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix("card-shown ", mark)) << "no card shown: " << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    // The card fills the frame right of the band, its name field the first text box at its upper left.
    std::optional<torvek_testing::ProbeSeen> name;
    std::set<std::string> seenThere;
    const QRect frame = s.frame().rect;
    for (int y = frame.top() + 40; !name && y < frame.center().y(); y += 5)
        for (int x = list.right() + 20; !name && x < list.right() + 420; x += 40) {
            const auto seen = s.under(QPoint(x, y));
            ASSERT_TRUE(seen) << s.error();
            seenThere.insert(seen->className + " " + std::to_string(seen->rect.left()) + "," +
                             std::to_string(seen->rect.top()) + " " + seen->text);
            // The address bar above spans the frame: the card's fields lie right of the band.
            const bool textBox = seen->className == "QLineEdit" || seen->className == "QPlainTextEdit";
            if (textBox && !seen->text.empty() && seen->rect.left() > list.right()) name = seen;
        }
    ASSERT_TRUE(name) << "no name field on the card, right of the list at " << list.right() << ": "
                      << ::testing::PrintToString(seenThere);
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().click(name->rect.center())) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix("focus ", mark)) << s.error();
    ASSERT_TRUE(s.x().key("End")) << s.x().error();
    ASSERT_TRUE(s.x().type(typedOnCard(home))) << s.x().error();
    ASSERT_TRUE(s.sync()) << s.error();
    ASSERT_TRUE(chooseFromMenu(s, "s", "データの保存")) << "データの保存 is not offered: " << s.error();
    bool refused = false;
    for (const Told& t : told) refused = refused || t.when == When::Ok;
    if (refused) return;
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_FALSE(chooseFromMenu(s, "s", "データの保存")) << "the card saved is still offered for saving";
}

// The widget of `name` given the keyboard by Tab; false when it never came.
bool tabToNamed(torvek_testing::Scenario& s, const std::string& name) {
    for (int press = 0; press < 16; ++press) {
        const auto moves = s.pressForFocus("Tab");
        if (!moves) return false;
        for (const torvek_testing::ProbeSeen& seen : *moves)
            if (seen.name == name) return true;
    }
    return false;
}

bool refusedAtOk(const std::vector<Told>& told) {
    return std::any_of(told.begin(), told.end(), [](const Told& t) { return t.when == When::Ok; });
}

// The map printed (Ctrl+P, Return) to the PDF file `pdf` the print dialog proposes; where an
// earlier print wrote it, the dialog asks and はい(Y) answers. Where the print is `told` refused the
// box is left to the caller; else a new file has taken the earlier one's place.
void printTheMapOver(torvek_testing::Scenario& s, const fs::path& pdf, const std::vector<Told>& told) {
    const bool there = fs::exists(pdf);
    const fs::file_time_type earlier = there ? fs::last_write_time(pdf) : fs::file_time_type();
    ASSERT_TRUE(s.run().waitFor("map-drawn")) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const std::string front = s.frame().className;
    ASSERT_TRUE(s.x().key("ctrl+p")) << s.x().error();
    const auto dialog = s.settle();
    ASSERT_TRUE(dialog && dialog->starts_with("QPrintDialog")) << dialog.value_or(s.error());
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    if (there) {
        const auto asked = s.settle();
        ASSERT_TRUE(asked && asked->starts_with("QMessageBox")) << "not asked before " << pdf << " is replaced";
        ASSERT_TRUE(s.x().key("y")) << s.x().error();
    }
    if (refusedAtOk(told)) return;
    const auto back = s.settle();
    ASSERT_TRUE(back && back->starts_with(front)) << back.value_or(s.error());
    ASSERT_TRUE(fs::exists(pdf)) << pdf << " was not printed";
    if (there) {
        EXPECT_NE(fs::last_write_time(pdf), earlier) << "the earlier print is still in place";
    }
}

// Where a map is installed from `home`: a folder of its own beside the table's disks, with room.
fs::path installedMapsOf(const fs::path& home) {
    return torvek_testing::dataRoot() /
           ("maps-of-" + std::to_string(std::hash<std::string>{}(home.string()) % 1000000));
}

// The folders of the installed-map list the home's store holds, in slot order.
std::vector<std::string> listedMapFolders(const fs::path& home) {
    torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
    std::vector<std::string> folders;
    for (int slot = 0; slot < 16; ++slot) {
        registry::Key key;
        std::string path;
        if (registry::openKey(registry::HKEY_LOCAL_MACHINE,
                              "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Map_" + std::to_string(slot),
                              registry::KEY_READ, key) == registry::ERROR_SUCCESS &&
            key.getString("Path", path) == registry::ERROR_SUCCESS && !path.empty())
            folders.push_back(path);
    }
    return folders;
}

// The home's map disc installed whole by the wizard of the toolbar's install button: past its
// picture, the disc's folder picked (フォルダ...), each of its prefectures checked, the folder
// installedMapsOf(home) as the destination, the title it proposes, finish. Where the install is
// `told` refused the box is left to the caller; else the list every map program reads holds it.
void installTheMapDisc(torvek_testing::Scenario& s, const fs::path& home, const std::vector<Told>& told) {
    const fs::path destination = installedMapsOf(home);
    fs::remove_all(destination);
    fs::create_directories(destination);
    const std::vector<std::string> before = listedMapFolders(home);
    // Its main window: the first window shown that is not a box the start showed.
    torvek_testing::ProbeSeen window = s.frame();
    for (const auto& line : s.run().lines())
        if (line.event.starts_with("window ") &&
            !torvek_testing::Scenario::seenIn(line.event).className.starts_with("QMessageBox")) {
            window = torvek_testing::Scenario::seenIn(line.event);
            break;
        }
    const std::string front = window.className;
    // The tool bar above the list of installed maps; the install button's picture is its one light
    // blue arrow.
    int listTop = window.rect.top() + 80;
    for (const auto& line : s.run().lines())
        if (line.event.starts_with("focus ") && torvek_testing::Scenario::seenIn(line.event).name == "MapList") {
            listTop = torvek_testing::Scenario::seenIn(line.event).rect.top();
            break;
        }
    const QRect toolbar(window.rect.left(), window.rect.top(), window.rect.width(), listTop - window.rect.top());
    const QImage band = s.x().grab(toolbar);
    int blue = 0;
    QPoint sum;
    for (int y = 0; y < band.height(); ++y)
        for (int x = 0; x < band.width(); ++x)
            if ((band.pixel(x, y) & 0xFFFFFF) == 0x1A8FD0) {
                ++blue;
                sum += QPoint(x, y);
            }
    ASSERT_GT(blue, 20) << "no install button on the tool bar";
    const QPoint install = toolbar.topLeft() + sum / blue;
    ASSERT_TRUE(s.x().click(install)) << s.x().error();
    const auto wizard = s.next("window ");
    ASSERT_TRUE(wizard) << s.error();
    ASSERT_EQ(torvek_testing::Scenario::seenIn(wizard->event).name, "地図のインストール") << wizard->event;
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();  // past the picture
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(tabToNamed(s, "SourceFolder")) << s.error();
    ASSERT_TRUE(s.x().key("space")) << s.x().error();
    ASSERT_TRUE(s.next("window ")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().type((home / "map-disc").string())) << s.x().error();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(tabToNamed(s, "PrefectureList")) << s.error();
    ASSERT_TRUE(s.x().key(std::vector<std::string>{"Home", "space", "Down", "space", "Down", "space"}))
        << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("alt+n")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(tabToNamed(s, "DestinationEdit")) << s.error();
    ASSERT_TRUE(s.x().key("ctrl+a")) << s.x().error();
    ASSERT_TRUE(s.x().type(destination.string())) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("alt+n")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("alt+f")) << s.x().error();
    if (refusedAtOk(told)) return;
    std::optional<std::string> inFront;
    for (int look = 0; look < 100 && !(inFront && inFront->starts_with(front)); ++look) inFront = s.settle();
    ASSERT_TRUE(inFront && inFront->starts_with(front)) << inFront.value_or(s.error());
    const std::vector<std::string> after = listedMapFolders(home);
    ASSERT_EQ(after.size(), before.size() + 1) << "the installed map is not listed";
    EXPECT_EQ(fs::path(after.back()).parent_path(), destination);
}

// A folder of a home that takes no change while this lives: mounted again on itself read-only (as
// root), else without write permission.
class UnchangeableFolder {
public:
    explicit UnchangeableFolder(fs::path folder) : folder_(std::move(folder)) {
        if (folder_.empty()) return;
        if (::geteuid() == 0) {
            mounted_ = ::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) == 0;
            EXPECT_TRUE(mounted_) << folder_;
            EXPECT_EQ(::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
        } else {
            fs::permissions(folder_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        }
    }
    ~UnchangeableFolder() {
        std::error_code ec;
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
        else if (!folder_.empty())
            fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add, ec);
    }
    UnchangeableFolder(const UnchangeableFolder&) = delete;
    UnchangeableFolder& operator=(const UnchangeableFolder&) = delete;

private:
    fs::path folder_;
    bool mounted_ = false;
};

// The map set listed second removed with its data: Down to its row, the list's menu, 参照先を削除,
// and the question's second button (Tab from its default, 参照のみ). What it says is the caller's.
void removeTheSecondMapWithItsData(torvek_testing::Scenario& s) {
    ASSERT_TRUE(keys(s, {"Down"})) << s.error();
    ASSERT_TRUE(s.x().key("Menu")) << s.x().error();
    const auto menu = s.next("menu ");
    ASSERT_TRUE(menu) << s.error();
    ASSERT_NE(menu->event.find("参照先を削除(D)"), std::string::npos) << menu->event;
    ASSERT_TRUE(s.x().key("d")) << s.x().error();
    const auto question = s.next("window ");
    ASSERT_TRUE(question) << s.error();
    ASSERT_EQ(torvek_testing::Scenario::seenIn(question->event).name, "参照先削除") << question->event;
    ASSERT_TRUE(keys(s, {"Tab"})) << s.error();
    ASSERT_TRUE(s.x().key("space")) << s.x().error();
}

// The home's disc folder chosen as the source of the facility data (its browse button, the folder
// typed), the first of its genres chosen and installed (>>) into the place the page proposes; a
// question about the disk's room answered はい(Y). Where the install is `told` refused the box is
// left to the caller; else the genres' end is waited for, without a word.
void installTheFirstGenre(torvek_testing::Scenario& s, const fs::path& home, const std::vector<Told>& told) {
    ASSERT_TRUE(tabToNamed(s, "browseSource")) << s.error();
    ASSERT_TRUE(s.x().key("space")) << s.x().error();
    ASSERT_TRUE(s.next("window ")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().type((home / "disc").string())) << s.x().error();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(tabToNamed(s, "installable")) << s.error();
    ASSERT_TRUE(s.x().key(std::vector<std::string>{"Home", "space"})) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(tabToNamed(s, "install")) << s.error();
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("space")) << s.x().error();
    if (refusedAtOk(told)) {
        // The room is asked about first.
        const auto asked = s.run().waitForPrefix(std::string(ui::kEventMessageBox) + " ", mark);
        ASSERT_TRUE(asked) << s.error();
        ASSERT_TRUE(s.settle()) << s.error();
        ASSERT_TRUE(s.x().key("y")) << s.x().error();
        return;
    }
    ASSERT_TRUE(s.run().waitForPrefix("genres-installed", mark)) << s.error();
    EXPECT_EQ(messagesOf(s.run(), mark), std::vector<std::string>{}) << "the install said";
}

// On the band's kind tree (at `tree`), whose caret is on the spots' root: 新規種別 from the tree's
// shortcut menu. Where it is `told` refused the box is left to the caller; else the database holds
// the new kind.
void addANewKind(torvek_testing::Scenario& s, const QRect& tree, const fs::path& home, const std::vector<Told>& told) {
    const QPoint root = tree.topLeft() + QPoint(40, 10);
    size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().click(root, 3)) << s.x().error();
    const auto menu = s.run().waitForPrefix("menu ", mark);
    ASSERT_TRUE(menu) << "no shortcut menu on the kind tree: " << s.error();
    const std::vector<std::string> texts = torvek_testing::Scenario::menuTexts(menu->event);
    const auto item =
        std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with("新規種別"); });
    ASSERT_NE(item, texts.end()) << ::testing::PrintToString(texts);
    // With the pointer off the menu no command is marked and the first Down marks the first.
    ASSERT_TRUE(s.x().moveTo(root - QPoint(12, 12))) << s.x().error();
    ASSERT_TRUE(s.sync()) << s.error();
    std::vector<std::string> keys(static_cast<size_t>(item - texts.begin()) + 1, "Down");
    keys.push_back("Return");
    ASSERT_TRUE(s.x().key(keys)) << s.x().error();
    if (refusedAtOk(told)) return;
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_NE(bytesOf(home / kSpotDatabase).find("新規種別"), std::string::npos) << "no new kind in the database";
}

// ファイル › データベース › 新規作成, the name its file chooser proposes taken. Where it is `told`
// refused the box is left to the caller; else the new database is made and opened.
void makeANewDatabase(torvek_testing::Scenario& s, const fs::path& home, const std::vector<Told>& told) {
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("alt+f")) << s.x().error();
    const auto file = s.next("menu ");
    ASSERT_TRUE(file) << s.error();
    ASSERT_TRUE(torvek_testing::Scenario::menuTexts(file->event).front().starts_with("データベース")) << file->event;
    ASSERT_TRUE(s.x().key("Right")) << s.x().error();
    const auto databases = s.next("menu ");
    ASSERT_TRUE(databases) << s.error();
    ASSERT_TRUE(torvek_testing::Scenario::menuTexts(databases->event).front().starts_with("新規作成"))
        << databases->event;
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix("window QFileDialog", mark)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    const bool there = fs::exists(home / kNewDatabase);
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    if (there) {
        // A home whose earlier run made it: the file dialog asks before replacing it, はい(Y).
        ASSERT_TRUE(s.next("window QMessageBox")) << s.error();
        ASSERT_TRUE(s.settle()) << s.error();
        ASSERT_TRUE(s.x().key("alt+y")) << s.x().error();
    }
    if (refusedAtOk(told)) return;
    EXPECT_TRUE(s.run().waitForPrefix("database-open " + (home / kNewDatabase).string(), mark)) << s.error();
}

// ファイル › データベース › エクスポート: comma-separated text chosen on the wizard's first page (just
// above the database it proposes) or the database kept, `file` typed into the chooser of its second,
// the spots' root (and for a database the figures' root, the tree's last row) checked on its third,
// then Finish. Where the export is `told` refused the box is left to the caller; else the file is
// written.
void exportTheSpots(torvek_testing::Scenario& s, const fs::path& file, const std::vector<Told>& told,
                    bool database = false) {
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const bool there = fs::exists(file);
    size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("alt+f")) << s.x().error();
    ASSERT_TRUE(s.next("menu ")) << s.error();
    ASSERT_TRUE(s.x().key("Right")) << s.x().error();
    const auto databases = s.next("menu ");
    ASSERT_TRUE(databases) << s.error();
    const std::vector<std::string> texts = torvek_testing::Scenario::menuTexts(databases->event);
    const auto item =
        std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with("エクスポート"); });
    ASSERT_NE(item, texts.end()) << databases->event;
    std::vector<std::string> down(static_cast<size_t>(item - texts.begin()), "Down");
    down.push_back("Return");
    ASSERT_TRUE(s.x().key(down)) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix("window QWizard ", mark)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(keys(s, {"alt+s"})) << s.error();  // the list of formats
    if (!database) {
        ASSERT_TRUE(keys(s, {"Up"})) << s.error();
    }
    ASSERT_TRUE(keys(s, {"alt+n"})) << s.error();
    // The file row: its box, then its 参照... button.
    ASSERT_TRUE(keys(s, {"alt+e", "Tab"})) << s.error();
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("space")) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix("window QFileDialog", mark)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().type(file.string()) && s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    // A home whose earlier run exported: the file dialog asks before replacing it, はい(Y).
    const auto asked = s.settle();
    ASSERT_TRUE(asked) << s.error();
    if (asked->starts_with("QMessageBox")) {
        ASSERT_TRUE(s.x().key("alt+y")) << s.x().error();
        ASSERT_TRUE(s.settle()) << s.error();
    }
    ASSERT_TRUE(keys(s, {"alt+n"})) << s.error();
    // The kind tree: its first row, the spots' root, checked.
    bool onTree = false;
    for (int press = 0; press < 8 && !onTree; ++press) {
        const auto moves = s.pressForFocus("Tab");
        ASSERT_TRUE(moves) << s.error();
        for (const torvek_testing::ProbeSeen& seen : *moves) onTree = onTree || seen.className == "QTreeWidget";
    }
    ASSERT_TRUE(onTree) << "the kind tree never took the keyboard";
    ASSERT_TRUE(keys(s, {"Home", "space"})) << s.error();
    if (database) {
        ASSERT_TRUE(keys(s, {"End", "space"})) << s.error();
    }
    ASSERT_TRUE(keys(s, {"alt+n"})) << s.error();
    ASSERT_TRUE(s.x().key("alt+f")) << s.x().error();
    if (refusedAtOk(told)) return;
    // The file is put in place whole once the run has written it.
    const fs::file_time_type before = there ? fs::last_write_time(file) : fs::file_time_type();
    const auto written = [&] { return fs::exists(file) && fs::last_write_time(file) != before; };
    for (int look = 0; look < 600 && !written(); ++look) ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_TRUE(written()) << file << " was not written";
    EXPECT_GT(fs::exists(file) ? fs::file_size(file) : 0, 0u) << file << " is empty";
}

// The boxes the start showed, closed as a user closes them.
void closeStartBoxes(torvek_testing::Scenario& s) {
    for (int boxes = 0; boxes < 4; ++boxes) {
        const auto front = s.sync();
        EXPECT_TRUE(front) << s.error();
        if (!front || !front->starts_with("QMessageBox")) break;
        EXPECT_TRUE(s.x().key("Return")) << s.x().error();
    }
}

// One run of the row's program on `home` (taken as it is, not copied), driven as the row says, as
// far as its end. Answers the run for the checks.
std::unique_ptr<ProgramRun> runOn(const Row& row, const fs::path& home, const std::vector<Told>& told, int exitCode,
                                  std::unique_ptr<torvek_testing::Scenario>& scenario) {
    // A message that never comes is told after a while, not at the run's bound.
    ProgramRun::Options options{
        .program = row.program, .patience = std::chrono::seconds(30), .environment = {{"TORVEK_HOME", home.string()}}};
    const auto toldWhen = [&](When when, ProgramRun& run) {
        for (const Told& t : told)
            if (t.when == when) {
                EXPECT_TRUE(waitUntilTold(run, home, t)) << t.file << ": " << run.error();
            }
    };
    if (row.drive == Drive::DevSyncCameraImport || row.drive == Drive::DevSyncNaviExport ||
        row.drive == Drive::NavPilotTrackExport) {
        scenario = std::make_unique<torvek_testing::Scenario>(torvek_testing::sharedXSession(), options);
        torvek_testing::Scenario& s = *scenario;
        EXPECT_TRUE(s.start()) << s.error();
        toldWhen(When::Start, s.run());
        closeStartBoxes(s);
        EXPECT_TRUE(s.run().waitFor(row.shown)) << s.error();
        bool refused = false;
        for (const Told& t : told) refused = refused || t.when == When::Ok;
        if (row.drive == Drive::DevSyncCameraImport) importPictureWithDevSync(s, home, row, refused);
        if (row.drive == Drive::DevSyncNaviExport) exportPointsWithDevSync(s, home, row, refused);
        if (row.drive == Drive::NavPilotTrackExport) exportTrackWithNavPilot(s, home, refused);
        toldWhen(When::Ok, s.run());
        if (s.run().running()) {
            EXPECT_EQ(::kill(s.run().pid(), SIGTERM), 0);
        }
        waitForEnd(s.run());
        return nullptr;
    }
    if (row.drive == Drive::SavePackage) {
        options.arguments = {"tk://torvek/map/pos?longitude=E139.46.7.9&latitude=N35.40.52.4&realscale=12500"};
        scenario = std::make_unique<torvek_testing::Scenario>(torvek_testing::sharedXSession(), options);
        torvek_testing::Scenario& s = *scenario;
        EXPECT_TRUE(s.start()) << s.error();
        toldWhen(When::Start, s.run());
        closeStartBoxes(s);
        EXPECT_TRUE(s.run().waitFor(row.shown)) << s.error();
        EXPECT_TRUE(s.focusFrame()) << s.error();
        for (const char* key : {"alt+r", "s", "ctrl+s"}) {
            EXPECT_TRUE(s.x().key(key)) << s.x().error();
            EXPECT_TRUE(s.settle()) << s.error();
        }
        const bool there = fs::exists(home / kPackage);
        EXPECT_TRUE(s.x().type((home / kPackage).string())) << s.x().error();
        EXPECT_TRUE(s.x().key("Return")) << s.x().error();
        if (there) {
            // The file dialog asks before replacing it: はい(Y).
            EXPECT_TRUE(s.next("window QMessageBox")) << s.error();
            EXPECT_TRUE(s.settle()) << s.error();
            EXPECT_TRUE(s.x().key("alt+y")) << s.x().error();
        }
        bool refused = false;
        for (const Told& t : told) refused = refused || t.when == When::Ok;
        if (refused)
            toldWhen(When::Ok, s.run());
        else
            EXPECT_TRUE(s.run().waitFor("saved")) << s.error();
        if (s.run().running()) {
            EXPECT_EQ(::kill(s.run().pid(), SIGTERM), 0);
        }
        waitForEnd(s.run());
        return nullptr;
    }
    if (row.drive == Drive::ListSpots || row.drive == Drive::SaveCard || row.drive == Drive::NewKind) {
        scenario = std::make_unique<torvek_testing::Scenario>(torvek_testing::sharedXSession(), options);
        torvek_testing::Scenario& s = *scenario;
        EXPECT_TRUE(s.start()) << s.error();
        toldWhen(When::Start, s.run());
        EXPECT_TRUE(s.run().waitFor(row.shown)) << s.error();
        EXPECT_TRUE(s.run().waitForPrefix("database-open ")) << s.error();
        EXPECT_TRUE(s.settle()) << s.error();
        EXPECT_TRUE(s.focusFrame()) << s.error();
        // The band's list at the lower left of the frame, its kind tree just above it.
        const QRect frame = s.frame().rect;
        size_t mark = s.run().lines().size();
        EXPECT_TRUE(s.x().click(QPoint(frame.left() + 60, frame.top() + frame.height() * 2 / 3))) << s.x().error();
        const auto list = s.run().waitForPrefix("focus QTableView ", mark);
        EXPECT_TRUE(list) << s.error();
        if (list) {
            mark = s.run().lines().size();
            EXPECT_TRUE(s.x().click(torvek_testing::Scenario::seenIn(list->event).rect.topLeft() + QPoint(10, -30)))
                << s.x().error();
            const auto tree = s.run().waitForPrefix("focus QTreeWidget AttribTreeWnd ", mark);
            EXPECT_TRUE(tree) << s.error();
            // Wherever its caret starts, two rows down and Home choose the spots' root: all six spots.
            mark = s.run().lines().size();
            EXPECT_TRUE(s.x().key(std::vector<std::string>{"Down", "Down", "Home"})) << s.x().error();
            EXPECT_TRUE(s.settlesOn("map-spots ", "6", mark)) << "the spots are not listed: " << s.error();
            if (row.drive == Drive::SaveCard) {
                saveFirstSpotsCard(s, torvek_testing::Scenario::seenIn(list->event).rect, home, told);
            }
            if (row.drive == Drive::NewKind && tree) {
                addANewKind(s, torvek_testing::Scenario::seenIn(tree->event).rect, home, told);
            }
        }
        toldWhen(When::Ok, s.run());
        if (s.run().running()) {
            EXPECT_EQ(::kill(s.run().pid(), SIGTERM), 0);
        }
        waitForEnd(s.run());
        return nullptr;
    }
    if (row.drive == Drive::PressOk) {
        scenario = std::make_unique<torvek_testing::Scenario>(torvek_testing::sharedXSession(), options);
        torvek_testing::Scenario& s = *scenario;
        EXPECT_TRUE(s.start()) << s.error();
        toldWhen(When::Start, s.run());
        // The start's boxes closed, then OK.
        closeStartBoxes(s);
        EXPECT_TRUE(s.x().key("Return")) << s.x().error();
        bool refused = false;
        for (const Told& t : told) refused = refused || t.when == When::Ok;
        toldWhen(When::Ok, s.run());
        // A choice not stored keeps the dialog open for another try or a cancel: the session ends it.
        if (refused && s.run().running()) ::kill(s.run().pid(), SIGTERM);
        waitForEnd(s.run());
        return nullptr;
    }
    if (row.drive == Drive::PrintOverPdf || row.drive == Drive::InstallMap || row.drive == Drive::InstallData ||
        row.drive == Drive::RemoveMapWithData || row.drive == Drive::NewDatabase || row.drive == Drive::CsvExport ||
        row.drive == Drive::DatabaseExport) {
        const UnchangeableFolder unchangeable(row.drive == Drive::RemoveMapWithData ? home / kReadOnlyMap : fs::path());
        if (row.drive == Drive::PrintOverPdf && !fs::exists(home / row.kept.front())) {
            // The home's first print: of its map, as the print over it will be.
            torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
            registry::Key key;
            EXPECT_EQ(registry::createKey(registry::HKEY_CURRENT_USER,
                                          "Software\\Quarrow Corporation\\Torvek\\5.0\\Torvek\\General",
                                          registry::KEY_WRITE, key),
                      registry::ERROR_SUCCESS);
            EXPECT_EQ(key.setDword("ShowStartPage", 0), registry::ERROR_SUCCESS);
        }
        scenario = std::make_unique<torvek_testing::Scenario>(torvek_testing::sharedXSession(), options);
        torvek_testing::Scenario& s = *scenario;
        EXPECT_TRUE(s.start()) << s.error();
        toldWhen(When::Start, s.run());
        closeStartBoxes(s);
        EXPECT_TRUE(s.run().waitFor(row.shown)) << s.error();
        if (row.drive == Drive::PrintOverPdf)
            printTheMapOver(s, home / row.kept.front(), told);
        else if (row.drive == Drive::InstallMap)
            installTheMapDisc(s, home, told);
        else if (row.drive == Drive::RemoveMapWithData)
            removeTheSecondMapWithItsData(s);
        else if (row.drive == Drive::NewDatabase)
            makeANewDatabase(s, home, told);
        else if (row.drive == Drive::CsvExport)
            exportTheSpots(s, home / kCsvExport, told);
        else if (row.drive == Drive::DatabaseExport)
            exportTheSpots(s, home / kDatabaseExport, told, true);
        else
            installTheFirstGenre(s, home, told);
        toldWhen(When::Ok, s.run());
        if (s.run().running()) {
            EXPECT_EQ(::kill(s.run().pid(), SIGTERM), 0);
        }
        waitForEnd(s.run());
        return nullptr;
    }
    auto run = std::make_unique<ProgramRun>(options);
    EXPECT_TRUE(run->start()) << run->error();
    if (exitCode != 0) {
        waitForEnd(*run);
        return run;
    }
    EXPECT_TRUE(run->waitFor(row.shown)) << run->error();
    if (std::find(row.writes.begin(), row.writes.end(), kRoute) != row.writes.end()) {
        EXPECT_TRUE(run->waitForPrefix("guidance 1 ")) << "the route was not taken under guidance: " << run->error();
    }
    toldWhen(When::Start, *run);
    if (run->running()) {
        EXPECT_EQ(::kill(run->pid(), SIGTERM), 0);
    }
    waitForEnd(*run);
    return run;
}

const ProgramRun& ranOf(const std::unique_ptr<ProgramRun>& run,
                        const std::unique_ptr<torvek_testing::Scenario>& scenario) {
    return run ? *run : scenario->run();
}

// A copy of the sample home as the row's program left it after an earlier run of its own where it
// writes files of its own (its track, its autostart entry: the good files a failed write must not
// replace), with the sample's settings, so that this run has its settings of a first start to keep.
// An ordinary user's copy has what that user may read of the sample (not the build user's settings).
fs::path livedInHome(const Row& row, const fs::path& at) {
    if (::geteuid() == 0)
        fs::copy(kSampleHome, at, fs::copy_options::recursive);
    else
        torvek_testing::copyReadableSampleHome(at);
    bool writesBesideTheStores = false;
    for (const std::string& file : row.writes) writesBesideTheStores |= file != kUserStore && file != kMachineStore;
    // A route under guidance, its drive on the receiver's port from a capture beside the home (a
    // copied home's source is gone), and earlier drives in the track file.
    const bool guided = std::find(row.writes.begin(), row.writes.end(), kRoute) != row.writes.end();
    const fs::path capture = at.parent_path() / ("drive-of-" + at.filename().string() + ".nmea");
    if (guided) {
        EXPECT_EQ(navpilot_testing::prepareHomeWithSampleRoute(at, capture), "");
    }
    if (writesBesideTheStores) {
        std::unique_ptr<torvek_testing::Scenario> none;
        runOn(row, at, {}, 0, none);
        for (const std::string& store : {kUserStore, kMachineStore})
            if (::access((kSampleHome / store).c_str(), R_OK) == 0)
                fs::copy_file(kSampleHome / store, at / store, fs::copy_options::overwrite_existing);
    }
    if (guided) {
        EXPECT_EQ(navpilot_testing::prepareHomeWithSampleRoute(at, capture), "");
        EXPECT_TRUE(navpilot_testing::writeEarlierDrives(at, 1660));
    }
    if (row.drive == Drive::DevSyncCameraImport || row.drive == Drive::DevSyncNaviExport) usedWithDevSync(at);
    if (row.drive == Drive::RemoveMapWithData) {
        fs::copy(at / kMapFolder, at / kReadOnlyMap, fs::copy_options::recursive);
        torvek_testing::ScopedEnv env("TORVEK_HOME", at.string());
        registry::Key key;
        EXPECT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Map_1",
                                      registry::KEY_WRITE, key),
                  registry::ERROR_SUCCESS);
        EXPECT_EQ(key.setDword("Type", 1), registry::ERROR_SUCCESS);
        EXPECT_EQ(key.setString("Path", kReadOnlyMap), registry::ERROR_SUCCESS);
    }
    if (std::string(row.program) == "Torvek") {
        // It opens on its map, not on its start page: the map is drawn in every cell.
        torvek_testing::ScopedEnv env("TORVEK_HOME", at.string());
        registry::Key key;
        EXPECT_EQ(registry::createKey(registry::HKEY_CURRENT_USER,
                                      "Software\\Quarrow Corporation\\Torvek\\5.0\\Torvek\\General",
                                      registry::KEY_WRITE, key),
                  registry::ERROR_SUCCESS);
        EXPECT_EQ(key.setDword("ShowStartPage", 0), registry::ERROR_SUCCESS);
        if (row.drive == Drive::ListSpots || row.drive == Drive::SaveCard || row.drive == Drive::NewKind) {
            EXPECT_EQ(key.setString("ExplorerBar", "qRC.Torvek.Bands.DatabaseBand.5"), registry::ERROR_SUCCESS);
        }
    }
    return at;
}

std::string installedMapFolder(const fs::path& home) {
    torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
    registry::Key key;
    std::string path;
    if (registry::openKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Map_0",
                          registry::KEY_READ, key) == registry::ERROR_SUCCESS)
        key.getString("Path", path);
    return path;
}

// The data locations an older build stored whole: into the home the copy is made from.
void storeDataLocationsWhole(const fs::path& home) {
    fs::create_directories(home / "data/LocalData");
    fs::copy_file(home / "disc/Guide.dbs", home / "data/LocalData/Guide.dbs");
    fs::copy_file(home / "disc/Adr_L.dbs", home / "data/LocalData/Address.dbs");
    torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
    const struct {
        const char* key;
        fs::path disc, installed;
    } locations[] = {
        {"SOFTWARE\\Quarrow Corporation\\DirectoryServices\\VenueDirectory", home / "disc/Guide.dbs",
         home / "data/LocalData/Guide.dbs"},
        {"SOFTWARE\\Quarrow Corporation\\DirectoryServices\\StreetDirectory", home / "disc/Adr_L.dbs",
         home / "data/LocalData/Address.dbs"},
    };
    for (const auto& l : locations) {
        registry::Key key;
        ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, l.key, registry::KEY_WRITE, key),
                  registry::ERROR_SUCCESS);
        ASSERT_EQ(key.setString("DataPath_0", l.disc.string()), registry::ERROR_SUCCESS);
        ASSERT_EQ(key.setString("DataPath_1", l.installed.string()), registry::ERROR_SUCCESS);
    }
}

class FailureTable : public ::testing::TestWithParam<Condition> {};

TEST_P(FailureTable, EachProgramSaysWhatItCouldNotKeepAndKeepsWhatWasThere) {
    const Condition condition = GetParam();
    if ((condition == kFullDisk || condition == kReadOnlyHome) && ::geteuid() != 0)
        GTEST_SKIP() << "a small filesystem is mounted only as root";
    if (condition == kOwnReadOnlyHome) {
        TORVEK_RUN_AS_ORDINARY_USER();
    }
    for (const Row& row : table()) {
        const Cell& cell = row.cells[condition];
        SCOPED_TRACE(std::string(row.program) + (row.what ? std::string("'s ") + row.what : "") + " on " +
                     kConditionNames[condition]);
        if (cell.notApplicable) continue;
        const std::string name =
            std::string(row.program) + (row.what ? std::string("-") + row.what : "") + "-" + std::to_string(condition);
        std::unique_ptr<torvek_testing::SmallDisk> disk;
        fs::path home;
        fs::path source;  // the copied home's, gone before the run
        switch (condition) {
        case kFullDisk:
        case kReadOnlyHome:
            disk = std::make_unique<torvek_testing::SmallDisk>("disk-" + name,
                                                               torvek_testing::SmallDiskOptions{.size = "16m"});
            ASSERT_TRUE(disk->mounted());
            home = livedInHome(row, disk->dir() / "home");
            ASSERT_TRUE(condition == kFullDisk ? disk->fill() : disk->remountReadOnly());
            break;
        case kUnreadableSettings:
            home = livedInHome(row, torvek_testing::dataRoot() / name);
            fs::remove(home / kUserStore);
            fs::create_directories(home / kUserStore / "folder");
            break;
        case kMapFolderGone:
            home = livedInHome(row, torvek_testing::dataRoot() / name);
            ASSERT_EQ(installedMapFolder(home), kMapFolder);
            fs::rename(home / kMapFolder, torvek_testing::dataRoot() / (name + "-moved-away"));
            break;
        case kCopiedHome: {
            source = livedInHome(row, torvek_testing::dataRoot() / (name + "-source"));
            if (std::string(row.program) == "ContentSetup") storeDataLocationsWhole(source);
            std::unique_ptr<torvek_testing::Scenario> scenario;
            const auto first = runOn(row, source, {}, 0, scenario);
            std::vector<std::string> said = messagesOf(ranOf(first, scenario));
            std::erase_if(said, [&](const std::string& m) { return row.done && m == row.done; });
            EXPECT_EQ(said, std::vector<std::string>{}) << "the source's own run";
            home = torvek_testing::dataRoot() / (name + "-copy");
            fs::copy(source, home, fs::copy_options::recursive);
            fs::remove_all(source);
            break;
        }
        case kOwnReadOnlyHome:
            home = livedInHome(row, torvek_testing::dataRoot() / name);
            fs::create_directories(home / kRunFolder);  // used before
            torvek_testing::ownerMayWrite(home, false);
            if (::access(home.c_str(), W_OK) == 0) {
                torvek_testing::ownerMayWrite(home, true);
                GTEST_SKIP() << "this user passes every permission check";
            }
            break;
        case kConditions: break;
        }
        const std::map<std::string, uintmax_t> before = sizesIn(home);
        const std::map<fs::path, fs::perms> modesBefore = torvek_testing::modesBelow(home);
        std::map<std::string, std::string> bytesBefore;
        if (condition == kOwnReadOnlyHome)
            for (const auto& [file, size] : before) bytesBefore[file] = bytesOf(home / file);
        const std::string documentBefore = row.document ? bytesOf(home / row.document) : std::string();
        std::map<std::string, std::string> keptBefore;
        for (const std::string& file : row.kept) keptBefore[file] = bytesOf(home / file);

        std::unique_ptr<torvek_testing::Scenario> scenario;
        const auto owned = runOn(row, home, cell.told, cell.exitCode, scenario);
        const ProgramRun& run = ranOf(owned, scenario);
        EXPECT_FALSE(run.endingSignal().has_value()) << "ended by signal " << run.endingSignal().value_or(0);
        EXPECT_EQ(run.exitCode(), cell.exitCode);
        if (condition == kOwnReadOnlyHome) {
            const std::map<fs::path, fs::perms> modesAfter = torvek_testing::modesBelow(home);
            for (const auto& [entry, mode] : modesBefore) {
                const auto now = modesAfter.find(entry);
                EXPECT_TRUE(now != modesAfter.end() && now->second == mode)
                    << entry << ": the mode its owner set was changed or it is gone";
            }
            EXPECT_EQ(modesAfter.size(), modesBefore.size()) << "the run left an entry in the read-only home";
            std::map<std::string, std::string> bytesAfter;
            for (const auto& [file, size] : sizesIn(home)) bytesAfter[file] = bytesOf(home / file);
            EXPECT_TRUE(bytesAfter == bytesBefore) << "a file of the read-only home was changed";
            torvek_testing::ownerMayWrite(home, true);
        }

        // Told with the file and the reason, each once it was so, and nothing else said.
        const std::vector<std::string> messages = messagesOf(run);
        for (const Told& t : cell.told) {
            bool found = false;
            for (const std::string& m : messages) found = found || says(m, home, t);
            EXPECT_TRUE(found) << "not told: " << t.file << " " << ::testing::PrintToString(t.words)
                               << "\nsaid: " << ::testing::PrintToString(messages);
        }
        for (const std::string& m : messages) {
            bool expected = false;
            for (const Told& t : cell.told) expected = expected || says(m, home, t);
            expected = expected || (row.done && m == row.done);
            EXPECT_TRUE(expected) << "said besides: " << m;
        }

        // No file that was there is gone or shorter, but for what the task wrote anew.
        const std::map<std::string, uintmax_t> after = sizesIn(home);
        for (const auto& [file, size] : before) {
            const auto now = after.find(file);
            bool toldOfIt = false;
            for (const Told& t : cell.told) toldOfIt = toldOfIt || t.file == file;
            const bool writtenAnew =
                !toldOfIt && std::find(row.rewritten.begin(), row.rewritten.end(), file) != row.rewritten.end();
            if (now == after.end()) {
                ADD_FAILURE() << file << " (" << size << " bytes) is gone";
            } else if (!writtenAnew) {
                EXPECT_GE(now->second, size) << file << " was replaced by a shorter one";
            }
        }
        if (row.document) {
            bool toldOfIt = false;
            for (const Told& t : cell.told) toldOfIt = toldOfIt || t.file == row.document;
            if (toldOfIt) {
                EXPECT_EQ(bytesOf(home / row.document), documentBefore) << row.document << " was changed";
            } else if (cell.told.empty()) {
                EXPECT_NE(bytesOf(home / row.document).find(typedOnCard(home)), std::string::npos)
                    << row.document << " does not hold what was typed";
            }
        }
        for (const auto& [file, bytes] : keptBefore) {
            bool toldOfIt = false;
            for (const Told& t : cell.told) toldOfIt = toldOfIt || t.file == file;
            if (toldOfIt) {
                EXPECT_TRUE(bytesOf(home / file) == bytes) << file << " was changed though told not kept";
            }
        }
        if (condition == kUnreadableSettings) {
            EXPECT_TRUE(fs::is_directory(home / kUserStore / "folder"));
        }
        // Where it worked, what it writes is there.
        if (cell.told.empty()) {
            for (const std::string& file : row.writes) {
                EXPECT_GT(after.count(file) ? after.at(file) : 0, 0u) << file << " was not written";
            }
        }
        if (condition == kCopiedHome) {
            EXPECT_FALSE(fs::exists(source)) << "the run made the source's folders again";
            for (const auto& [file, size] : after) {
                // Qt keeps its chooser's last folders whole; the programs give each chooser the
                // folder it starts in, so the copy's chooser does not open in the gone home.
                if (file == kFileChooserMemory) continue;
                // A spot the camera import made links its picture's copy by the copy's full path, as
                // every link names its file: the source's own import linked the source's copy.
                if (row.drive == Drive::DevSyncCameraImport && file == kSpotDatabase) continue;
                EXPECT_EQ(bytesOf(home / file).find(source.string()), std::string::npos)
                    << file << " names the home it was copied from";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Homes, FailureTable,
                         ::testing::Values(kFullDisk, kReadOnlyHome, kUnreadableSettings, kMapFolderGone, kCopiedHome,
                                           kOwnReadOnlyHome),
                         [](const ::testing::TestParamInfo<Condition>& info) {
                             return std::string(kConditionTestNames[info.param]);
                         });

}  // namespace
