// One failure table over the suite's eight programs: each is started on the homes a user meets it on
// when something is wrong (a full disk, a read-only home, settings it cannot read, the installed
// map's folder gone, a home copied from one that is gone), does its own writes there (its settings
// at the end, its track, its autostart entry, its data locations, the chosen program, a package its
// user saves), and the table says for each cell what the user must be told: which file and why, or
// nothing because it works. In every cell no file that was there is left shorter or gone, and the
// program ends with the code the table gives.
#include "navpilot/app/tests/guided_route_home.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "testing/data_root.h"
#include "testing/desktop/scenario.h"
#include "testing/desktop/shared_session.h"
#include "testing/program/program_run.h"
#include "testing/scoped_env.h"
#include "testing/small_disk.h"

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
const std::string kFileChooserMemory = "config/QtProject.conf";  // the last folders of Qt's file chooser
// Torvek's spots, the sample's six.
const std::string kSpotDatabase = "data/Databases/サンプル.dbm";

// The reasons, as the suite's file messages give them.
const std::string kDiskFull = "ディスクに空きがありません";
const std::string kReadOnly = "読み込み専用の場所です";
const std::string kFolderInPlace = "フォルダです";
const std::string kCannotRead = "を読めません";
const std::string kNotKept = "を保存できませんでした";
const std::string kNotWritten = "に書き込めませんでした";
const std::string kFewerPoints = "保存済みの軌跡より点が少ないため";
const std::string kMapMissing = "地図を表示できません";
const std::string kPackageNotMade = "ファイルの作成に失敗しました";
const std::string kCardNotWritten = "カードのデータをデータベースのファイルに書き込めませんでした";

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
enum Condition { kFullDisk, kReadOnlyHome, kUnreadableSettings, kMapFolderGone, kCopiedHome, kConditions };
const char* const kConditionNames[] = {"a full small disk", "a read-only home", "an unreadable settings file",
                                       "the map folder gone", "a copied home whose source is gone"};
const char* const kConditionTestNames[] = {"FullDisk", "ReadOnlyHome", "UnreadableSettings", "MapFolderGone",
                                           "CopiedHome"};

enum class Drive {
    Session,  // shown, then ended by the session's end (its settings, its track are written then)
    PressOk,  // its one write is the choice its OK stores: OK pressed in an X session
    // In an X session, started on the station: a range selected (範囲 → 選択) and saved as a package
    // (Ctrl+S, its name typed); then ended by the session's end.
    SavePackage,
    // In an X session, on its map with the database band: the spots' root chosen in the band's kind
    // tree, every spot of its database listed and put on the map. Then ended by the session's end.
    ListSpots,
    // Listed so, then the first spot's card opened from the list's shortcut menu (カードで開く), its
    // name field typed into and saved (スポット › データの保存). Then ended by the session's end.
    SaveCard,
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
};

Told lockNamed() { return {kRunFolder, {kReadOnly}, When::Start}; }
Told settingsUnreadable() { return {kUserStore, {kCannotRead, kFolderInPlace}, When::Start}; }
Told mapFolderNamed() { return {kMapFolder, {kMapMissing}, When::Start}; }
Told full(const std::string& file, When when) { return {file, {kNotKept, kDiskFull}, when}; }

const char* const kNoMap = "shows no map";

// clang-format off
const std::vector<Row>& table() {
    static const std::vector<Row> rows = {
        {"Torvek", "window-shown", Drive::Session, {kUserStore},
         {{.told = {full(kUserStore, When::End)}},
          {.exitCode = 1, .told = {lockNamed()}},
          {.told = {settingsUnreadable()}},
          {.told = {mapFolderNamed()}},
          {}}},
        // Listing the spots of a kind is a read: it works wherever the program starts on its data.
        {"Torvek", "window-shown", Drive::ListSpots, {kUserStore},
         {{.told = {full(kUserStore, When::End)}},
          {.notApplicable = "does not start on a read-only home (its row above)"},
          {.notApplicable = "the band it lists in is chosen in the settings it cannot read"},
          {.notApplicable = "the map that shows the spots is gone"},
          {}},
         "spot listing"},
        {"Torvek", "window-shown", Drive::SaveCard, {kUserStore},
         {{.told = {{kSpotDatabase, {kCardNotWritten, kDiskFull}, When::Ok}, full(kUserStore, When::End)}},
          {.notApplicable = "does not start on a read-only home (its row above)"},
          {.notApplicable = "the band its card is opened from is chosen in the settings it cannot read"},
          {.notApplicable = "its card is opened from the spots the map lists, and the map is gone"},
          {}},
         "spot database", kSpotDatabase.c_str()},
        {"NavPilot", "window-shown", Drive::Session, {kUserStore, kTrack, kRawLog},
         // The raw log of the earlier run still has room in its last block: it takes this run's
         // lines; the track is written whole beside the last one and cannot be.
         {{.told = {full(kTrack, When::End), full(kUserStore, When::End)}},
          {.exitCode = 1, .told = {lockNamed()}},
          {.told = {settingsUnreadable()}},
          {.told = {mapFolderNamed()}},
          {}},
         nullptr, nullptr, {kTrack}},
        // A route under guidance is written again at the close, told where the disk refuses it. The
        // track file holds more earlier drives than the run has points: it is kept and told so. The
        // receiver's drive fills the raw log's last block, and the next one is refused.
        {"NavPilot", "window-shown", Drive::Session, {kUserStore, kTrack, kRawLog, kRoute},
         {{.told = {{kRawLog, {kNotWritten, kDiskFull}, When::End}, full(kRoute, When::End),
                    {kTrack, {kNotKept, kFewerPoints}, When::End}, full(kUserStore, When::End)}},
          {.exitCode = 1, .told = {lockNamed()}},
          {.told = {settingsUnreadable()}},
          {.told = {mapFolderNamed()}},
          {}},
         "route", nullptr, {kRoute, kTrack}},
        {"DevSync", "shown", Drive::Session, {kUserStore},
         {{.told = {full(kUserStore, When::End)}},
          {.exitCode = 1, .told = {lockNamed()}},
          {.told = {settingsUnreadable()}},
          {.notApplicable = kNoMap},
          {}}},
        {"LinkOpen", "shown", Drive::PressOk, {kUserStore},
         {{.told = {full(kUserStore, When::Ok)}},
          // It takes no lock: the dialog shows, and the choice is refused with the reason.
          {.told = {{kUserStore, {kNotKept, kReadOnly}, When::Ok}}},
          {.told = {settingsUnreadable(), {kUserStore, {kNotKept, kCannotRead}, When::Ok}}},
          {.notApplicable = "hands a map link on, shows no map"},
          {}}},
        {"Glance", "bar-shown", Drive::Session, {kUserStore, kAutostartEntry},
         // The home's entry already says what the start would write: the full disk is not asked.
         {{.told = {full(kUserStore, When::End)}},
          {.exitCode = 1, .told = {lockNamed()}},
          {.told = {settingsUnreadable()}},
          {.notApplicable = "searches, shows no map"},
          {}}},
        // Its writes are installs a user starts; a start and an end write nothing.
        {"ChartSetup", "shown", Drive::Session, {},
         {{},
          {.exitCode = 1, .told = {lockNamed()}},
          {.told = {settingsUnreadable()}},
          {.notApplicable = "lists the installed maps, draws none"},
          {}}},
        {"ChartSetupCE", "shown", Drive::Session, {kUserStore},
         {{.told = {full(kUserStore, When::End)}},
          {.exitCode = 1, .told = {lockNamed()}},
          {.told = {settingsUnreadable()}},
          {.told = {mapFolderNamed()}},
          {}}},
        {"ChartSetupCE", "drawn", Drive::SavePackage, {kUserStore, kPackage},
         {{.told = {{kPackage, {kPackageNotMade, kDiskFull}, When::Ok}, full(kUserStore, When::End)}},
          {.notApplicable = "does not start on a read-only home (its row above)"},
          {.told = {settingsUnreadable()}},
          {.notApplicable = "no map to select a range on"},
          {}},
         "package"},
        // Its close keeps the data locations in the machine part of the store.
        {"ContentSetup", "shown", Drive::Session, {kMachineStore},
         {{.told = {full(kMachineStore, When::End)}},
          {.exitCode = 1, .told = {lockNamed()}},
          {.told = {settingsUnreadable()}},
          {.notApplicable = kNoMap},
          {}}},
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
    std::vector<std::string> messages;
    for (size_t i = from; i < run.lines().size(); ++i)
        if (run.lines()[i].event.starts_with(box)) messages.push_back(run.lines()[i].event.substr(box.size()));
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
    if (row.drive == Drive::SavePackage) {
        options.arguments = {"tk://torvek/map/pos?longitude=E139.46.7.9&latitude=N35.40.52.4&realscale=12500"};
        scenario = std::make_unique<torvek_testing::Scenario>(torvek_testing::sharedXSession(), options);
        torvek_testing::Scenario& s = *scenario;
        EXPECT_TRUE(s.start()) << s.error();
        toldWhen(When::Start, s.run());
        // A box the start showed is closed as a user closes it.
        for (int boxes = 0; boxes < 4; ++boxes) {
            const auto front = s.sync();
            EXPECT_TRUE(front) << s.error();
            if (!front || !front->starts_with("QMessageBox")) break;
            EXPECT_TRUE(s.x().key("Return")) << s.x().error();
        }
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
    if (row.drive == Drive::ListSpots || row.drive == Drive::SaveCard) {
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
            EXPECT_TRUE(s.run().waitForPrefix("focus QTreeWidget AttribTreeWnd ", mark)) << s.error();
            // Wherever its caret starts, two rows down and Home choose the spots' root: all six spots.
            mark = s.run().lines().size();
            EXPECT_TRUE(s.x().key(std::vector<std::string>{"Down", "Down", "Home"})) << s.x().error();
            EXPECT_TRUE(s.settlesOn("map-spots ", "6", mark)) << "the spots are not listed: " << s.error();
            if (row.drive == Drive::SaveCard) {
                saveFirstSpotsCard(s, torvek_testing::Scenario::seenIn(list->event).rect, home, told);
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
        // A box the start showed is closed as a user closes it; then OK.
        for (int boxes = 0; boxes < 4; ++boxes) {
            const auto front = s.sync();
            EXPECT_TRUE(front) << s.error();
            if (!front || !front->starts_with("QMessageBox")) break;
            EXPECT_TRUE(s.x().key("Return")) << s.x().error();
        }
        EXPECT_TRUE(s.x().key("Return")) << s.x().error();
        bool refused = false;
        for (const Told& t : told) refused = refused || t.when == When::Ok;
        toldWhen(When::Ok, s.run());
        // A choice not stored keeps the dialog open for another try or a cancel: the session ends it.
        if (refused && s.run().running()) ::kill(s.run().pid(), SIGTERM);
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
fs::path livedInHome(const Row& row, const fs::path& at) {
    fs::copy(kSampleHome, at, fs::copy_options::recursive);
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
            fs::copy_file(kSampleHome / store, at / store, fs::copy_options::overwrite_existing);
    }
    if (guided) {
        EXPECT_EQ(navpilot_testing::prepareHomeWithSampleRoute(at, capture), "");
        EXPECT_TRUE(navpilot_testing::writeEarlierDrives(at / kTrack, 1660));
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
        if (row.drive == Drive::ListSpots || row.drive == Drive::SaveCard) {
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
            EXPECT_EQ(messagesOf(ranOf(first, scenario)), std::vector<std::string>{}) << "the source's own run";
            home = torvek_testing::dataRoot() / (name + "-copy");
            fs::copy(source, home, fs::copy_options::recursive);
            fs::remove_all(source);
            break;
        }
        case kConditions: break;
        }
        const std::map<std::string, uintmax_t> before = sizesIn(home);
        const std::string documentBefore = row.document ? bytesOf(home / row.document) : std::string();
        std::map<std::string, std::string> keptBefore;
        for (const std::string& file : row.kept) keptBefore[file] = bytesOf(home / file);

        std::unique_ptr<torvek_testing::Scenario> scenario;
        const auto owned = runOn(row, home, cell.told, cell.exitCode, scenario);
        const ProgramRun& run = ranOf(owned, scenario);
        EXPECT_FALSE(run.endingSignal().has_value()) << "ended by signal " << run.endingSignal().value_or(0);
        EXPECT_EQ(run.exitCode(), cell.exitCode);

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
            EXPECT_TRUE(expected) << "said besides: " << m;
        }

        // No file that was there is gone or shorter.
        const std::map<std::string, uintmax_t> after = sizesIn(home);
        for (const auto& [file, size] : before) {
            const auto now = after.find(file);
            if (now == after.end()) {
                ADD_FAILURE() << file << " (" << size << " bytes) is gone";
            } else {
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
                EXPECT_EQ(bytesOf(home / file).find(source.string()), std::string::npos)
                    << file << " names the home it was copied from";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Homes, FailureTable,
                         ::testing::Values(kFullDisk, kReadOnlyHome, kUnreadableSettings, kMapFolderGone, kCopiedHome),
                         [](const ::testing::TestParamInfo<Condition>& info) {
                             return std::string(kConditionTestNames[info.param]);
                         });

}  // namespace
