// The import wizard offscreen over a real database: the five sources and what they set, page 2's
// option matrix and file examination, the source checks, page 3's target kind list and refusals,
// page 4's column maps and Finish, a whole run through the engine, and each page drawn.
#include "recgrid/wizards/import_wizard.h"

#include "recgrid/engine/dbm_engine.h"
#include "recgrid/exchange/spot_text_writer.h"
#include "recgrid/import/import_engine.h"
#include "recgrid/spf/spf_reader.h"
#include "recgrid/wizards/field_match_dialog.h"
#include "recgrid/wizards/import_source_tree.h"
#include "recgrid/wizards/tests/wizard_files.h"

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/ui/runners.h"
#include "reclib/mwdb_spot_object.h"
#include "testing/data_root.h"
#include "testing/prompt_recorder.h"
#include "testing/spotdb/spot_db.h"

#include <QCheckBox>
#include <QDrag>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace recgrid {
namespace {

namespace fs = std::filesystem;
using recgrid_test::textFile;
using recgrid_test::versionedFile;
using torvek_testing::dataRoot;

// An older database engine whose files fail to attach with a given code (a file without its index
// answers 84 or 85), the way the real engine reports them.
class RefusingEngine : public SpfEngine {
public:
    // The code is what AddDBFile answers. InitDB still returns 0, so opening the system database
    // succeeds and the refusal comes only when a file is attached.
    explicit RefusingEngine(int32_t code) : code_(code) {}
    int32_t InitDB(const std::string&) override { return 0; }
    void CloseDB() override {}
    int32_t AddDBFile(const std::string&, uint32_t* fileId) override {
        *fileId = 1;
        return code_;
    }
    int32_t CloseDBFile(uint32_t) override { return 0; }
    // Counting succeeds with zero kinds while the lookups and reads below answer 1, so this engine
    // never supplies any content.
    int32_t GetAttribNum(uint32_t, int32_t* count) override { *count = 0; return 0; }
    int32_t GetIndAttrib(uint32_t, int32_t, uint32_t*) override { return 1; }
    int32_t GetAttribName(uint32_t, char (*)[25]) override { return 1; }
    int32_t GetAttribIcon(uint32_t, uint32_t*) override { return 1; }
    int32_t GetIconBitmapSize(uint32_t, int32_t*) override { return 1; }
    int32_t GetIconBitmap(uint32_t, void*) override { return 1; }
    int32_t SearchLib(List*, uint32_t, void*, int32_t, uint32_t, uint32_t) override { return 1; }
    int32_t GetRecordNum(List, int32_t*) override { return 1; }
    int32_t GetIndRecord(List, int32_t, uint32_t*) override { return 1; }
    int32_t DisposeList(List) override { return 0; }
    int32_t OpenRecord(uint32_t) override { return 1; }
    int32_t GetRecord(uint32_t, SDRecBlk*) override { return 1; }
    int32_t CloseRecord(uint32_t) override { return 0; }
    int32_t GetListedFieldSize(List, int32_t, uint32_t, int32_t*) override { return 1; }
    int32_t GetListedField(List, int32_t, uint32_t, void*, int32_t*) override { return 1; }

private:
    int32_t code_;
};

// The order matters: the enabled and ticked arrays of EachSourceSetsItsKindOptionsAndFileDialog
// are indexed in step with this one. A new option has to be added to both.
constexpr ImportOption kOptions[] = {kOptionTitleRow,       kOptionUnit256,   kOptionGeocodeAddress,
                                     kOptionGeocodeZipCode, kOptionHyperlink, kOptionKindFolders};

// Each test gets a fresh database with three spots, opened by a real engine, while file choosers,
// message boxes and beeps are answered by hooks or recorded. The helpers drive the wizard the way
// a user would and do not check that a page was reached; tests assert currentId where it matters.
class ImportWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = torvek_testing::makeSpotDb((dataRoot() / "target.dbm").string(), {.spotCount = 3});
        ASSERT_EQ(engine.OpenDB(db.path), 0);
        // The hook reads `chosen` when the chooser is opened, so a test sets it just before
        // browse. Each request is logged in `asked` as suffix, space, filter. An empty `chosen`
        // comes back as one empty path.
        ui::setFileChooserHook([this](const ui::FileChooserRequest& r) {
            EXPECT_EQ(r.choice, ui::FileChoice::Open);
            asked.push_back(r.defaultSuffix + " " + r.filter);
            return std::vector<std::string>{chosen};
        });
    }
    void TearDown() override {
        // The hooks are set through free functions and capture this fixture or locals of a test,
        // so they must not stay behind for the next one.
        ui::setFileChooserHook({});
        ui::setDialogHook({});
        ui::setDragHook({});
        engine.CloseDB();
    }
    // The row is selected after restart has entered the first page, and next then carries the
    // choice into the request and sets up the options of page 2.
    void toPage2(CImportWizard& w, int entry) {
        w.show();
        w.restart();
        w.sourceList()->setCurrentRow(entry);
        w.next();
    }
    // Page 2 with the file chosen, then on to page 3.
    void toPage3(CImportWizard& w, int entry, const std::string& file) {
        toPage2(w, entry);
        // Has to come before browse, which takes its answer from here through the chooser hook.
        chosen = file;
        w.browse();
        w.next();
    }
    // A text file with a title row in 1/256 seconds taken from page 2 through page 3 into the
    // kind `kindRow` of the list, every spot of the file chosen: on to the field page.
    void toFieldPage(CImportWizard& w, const std::string& file, int kindRow) {
        toPage2(w, 2);
        chosen = file;
        w.browse();
        // The options are ticked after browse because examining a file can set them as well: a
        // version 2.0 text ticks the 1/256 unit by itself.
        w.option(kOptionTitleRow)->setChecked(true);
        w.option(kOptionUnit256)->setChecked(true);
        w.next();
        // Both ticks are needed, as page 3 refuses to go on without a target kind or without
        // something chosen from the source.
        w.targetKindList()->topLevelItem(kindRow)->setCheckState(0, Qt::Checked);
        w.sourceTree()->spotRoot()->setCheckState(0, Qt::Checked);
        w.next();
    }
    // Counts through the engine's own connection, so spots the import has just written are seen
    // without closing or reopening the database.
    int32_t spotCount() {
        dao::Database* database = nullptr;
        engine.connection().GetDaoDatabase(database);
        auto rs = database->openRecordset("SELECT COUNT(*) FROM spot");
        return rs->value(0).toInt32();
    }

    torvek_testing::SpotDb db;
    CDBMEngine engine;
    // The wizard works on this object directly, and constructing one already changes it. It is
    // shared by all wizards of a test, so values have to be read before the next wizard is made.
    ImportRequest request;
    // Must stay declared before the two references below, which are bound to its members.
    // Resetting `beeps` or `messages` in a test thus resets the recorder itself.
    torvek_testing::PromptRecorder prompts;
    int& beeps = prompts.beeps;
    std::vector<std::string>& messages = prompts.messages;
    std::vector<std::string> asked;
    std::string chosen;
};

TEST_F(ImportWizardTest, CreatingTheSheetResetsTheSourceAndTheOptions) {
    // Every field starts with a value other than its default, so that a field the constructor
    // misses cannot pass as reset.
    request = {.sourceKind = 48, .textFormat = 20, .sourcePath = "x", .titleRow = true, .unit256 = true,
               .geocodeByAddress = true, .geocodeByZipCode = true, .networkIdAsHyperlink = true,
               .takeOverKindFolders = true, .targetKindPosition = 2, .chosenItems = {4}, .columnMap = {1}};
    // Constructing the wizard is enough for the reset; it is neither shown nor started here.
    CImportWizard w(engine, request);
    EXPECT_EQ(request.sourceKind, 0);
    EXPECT_EQ(request.textFormat, 0);
    EXPECT_TRUE(request.sourcePath.empty());
    EXPECT_FALSE(request.titleRow || request.unit256 || request.geocodeByAddress || request.geocodeByZipCode ||
                 request.networkIdAsHyperlink || request.takeOverKindFolders);
    // What later pages replace stays until then.
    EXPECT_EQ(request.targetKindPosition, 2);
    EXPECT_EQ(request.chosenItems, std::vector<int32_t>{4});
    EXPECT_EQ(request.columnMap, std::vector<int32_t>{1});
}

TEST_F(ImportWizardTest, EachSourceSetsItsKindOptionsAndFileDialog) {
    // `enabled` and `ticked` follow the order of kOptions, and entries left out are false. Thus
    // {false, true} means that only the 1/256 unit is ticked. Both database sources have it ticked
    // and disabled at once, so the user sees it but cannot change it.
    struct Case {
        int entry;
        int kind, format;
        std::array<bool, 6> enabled, ticked;
        const char* asked;
    } cases[] = {
        {0, 16, 0, {false, false, false, false, true, false}, {}, "TXT Torvek Ver.1.0型／Ⅱ型テキスト(*.txt)|*.txt|全てのファイル(*.*)|*.*||"},
        {1, 16, 19, {true, true, true, true, false, false}, {}, "TXT タブ区切りテキスト(*.txt)|*.txt|全てのファイル(*.*)|*.*||"},
        {2, 16, 20, {true, true, true, true, false, false}, {}, "CSV カンマ区切りテキスト(*.csv)|*.csv|全てのファイル(*.*)|*.*||"},
        {3, 32, 0, {false, false, false, false, true, true}, {false, true}, "SPF Torvek Ver.1.0／Ⅱデータベース(*.spf)|*.spf|全てのファイル(*.*)|*.*||"},
        {4, 48, 0, {false, false, false, false, false, true}, {false, true}, "DBM TorvekⅢ／Ⅳデータベース(*.dbm)|*.dbm|全てのファイル(*.*)|*.*||"},
    };
    CImportWizard w(engine, request);
    w.show();
    w.restart();
    ASSERT_EQ(w.sourceList()->count(), 5);
    // The wizard opens on the last entry, the spot database, before anything was chosen.
    EXPECT_EQ(w.sourceList()->currentRow(), 4);
    EXPECT_EQ(w.marker(), 1);
    EXPECT_EQ(w.windowTitle().toStdString(), "インポートウィザード 1/4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        w.restart();
        // Leftovers of the last pass are cleared on the way forward.
        w.sourceList()->setCurrentRow(c.entry);
        w.next();
        ASSERT_EQ(w.currentId(), 1);
        EXPECT_EQ(request.sourceKind, c.kind);
        EXPECT_EQ(request.textFormat, c.format);
        // Checked before the file is chosen, so these are the states set by the source alone and
        // not by an examined file.
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(w.option(kOptions[i])->isEnabled(), c.enabled[i]) << kOptions[i];
            EXPECT_EQ(w.option(kOptions[i])->isChecked(), c.ticked[i]) << kOptions[i];
        }
        asked.clear();
        // The chooser answers with an empty path, as when nothing was picked. The request for it
        // is still logged, and the path box must stay empty.
        chosen.clear();
        w.browse();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], c.asked);
        // Ticked as leftovers for the next case. The older database, for instance, has the
        // hyperlink option enabled but expects it unticked, which holds only if entering page 2
        // clears it.
        for (QCheckBox* box : {w.option(kOptionTitleRow), w.option(kOptionHyperlink)}) box->setChecked(true);
        EXPECT_TRUE(w.pathEdit()->text().isEmpty());
    }
}

TEST_F(ImportWizardTest, ATabChoiceUndoneForASpotDatabaseLeavesNoTextFormat) {
    CImportWizard w(engine, request);
    toPage2(w, 1);
    EXPECT_EQ(request.textFormat, kTextTabSeparated);
    // Going back and picking another source has to replace the whole earlier choice. If only the
    // kind were set, the tab format would stay in the request beside a database source.
    w.back();
    w.sourceList()->setCurrentRow(4);
    w.next();
    ASSERT_EQ(w.currentId(), 1);
    EXPECT_EQ(request.sourceKind, kImportSourceSpotDatabase);
    EXPECT_EQ(request.textFormat, 0);
}

TEST_F(ImportWizardTest, TextFilesAreExaminedWhenChosen) {
    // `format` and `unit` are what must stand after browse, whether the file is accepted or not.
    // Entry 0 has no format until the version line of the file gives it, so a refused file leaves
    // 0, while a refused tab or comma file keeps the format its entry has set.
    struct Case {
        int entry;
        std::string file;
        bool accepted;
        int format;
        bool unit;
    } cases[] = {
        {0, versionedFile("v20.txt", kTextVersion20, {"東京タワー"}), true, kTextVersion20, true},
        {0, versionedFile("v10.txt", kTextVersion10, {"東京タワー"}), true, kTextVersion10, false},
        {0, textFile("plain.txt", {"#Torvek_TextOutData_Version\t3.0", "x"}), false, 0, false},
        {1, textFile("tab.txt", {"a\tb", "c\td"}), true, kTextTabSeparated, false},
        {1, textFile("tabgap.txt", {"a\tb", "no tab here", "c\td"}), false, kTextTabSeparated, false},
        {2, textFile("comma.csv", {"a,b", "c,d"}), true, kTextCommaSeparated, false},
        {2, textFile("commatab.csv", {"a,b", "c\td"}), false, kTextCommaSeparated, false},
        {2, textFile("empty.csv", {}), false, kTextCommaSeparated, false},
        {1, (dataRoot() / "gone.txt").string(), false, kTextTabSeparated, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Stays empty for a missing file as well as for one without content; the comparison at the
        // end is skipped for both.
        const std::string before = fs::exists(c.file) ? recgrid_test::readBytes(c.file) : "";
        // A new wizard for each case resets the source and options in the shared request, so an
        // accepted path cannot reach into the next case.
        CImportWizard w(engine, request);
        toPage2(w, c.entry);
        // The recorder lives as long as the fixture, so it is emptied here to count only what
        // browse itself causes.
        beeps = 0;
        messages.clear();
        chosen = c.file;
        w.browse();
        EXPECT_EQ(request.textFormat, c.format);
        EXPECT_EQ(w.option(kOptionUnit256)->isChecked(), c.unit);
        // One line without the separator is enough to refuse a file, as tabgap.txt shows. This is
        // stricter than the source tree, which merely leaves such lines out. A refusal beeps once,
        // shows one message and keeps neither the request's path nor the text in the box.
        if (c.accepted) {
            EXPECT_EQ(request.sourcePath, c.file);
            EXPECT_EQ(w.pathEdit()->text().toStdString(), c.file);
            EXPECT_EQ(beeps, 0);
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_TRUE(request.sourcePath.empty());
            EXPECT_TRUE(w.pathEdit()->text().isEmpty());
            EXPECT_EQ(beeps, 1);
            EXPECT_EQ(messages, std::vector<std::string>{"サポートされていないテキスト形式です"});
            w.next();  // nothing kept: the page asks for a file
            EXPECT_EQ(w.currentId(), 1);
            EXPECT_EQ(messages.back(), "ファイルを選択して下さい");
        }
        if (!before.empty()) {
            EXPECT_EQ(recgrid_test::readBytes(c.file), before);  // only read
        }
    }
}

TEST_F(ImportWizardTest, AddressAndZipCodeGeocodingExcludeEachOther) {
    CImportWizard w(engine, request);
    toPage2(w, 2);
    QCheckBox* address = w.option(kOptionGeocodeAddress);
    QCheckBox* zip = w.option(kOptionGeocodeZipCode);
    // Whichever box is ticked last wins and takes the tick off the other. The sequence goes both
    // ways and ends on the zip code, which is then the only one of the two to reach the request.
    zip->setChecked(true);
    address->setChecked(true);
    EXPECT_TRUE(address->isChecked());
    EXPECT_FALSE(zip->isChecked());
    zip->setChecked(true);
    EXPECT_FALSE(address->isChecked());
    chosen = textFile("geo.csv", {"a,b"});
    w.browse();
    w.next();
    ASSERT_EQ(w.currentId(), 2);
    EXPECT_TRUE(request.geocodeByZipCode);
    EXPECT_FALSE(request.geocodeByAddress);
}

TEST_F(ImportWizardTest, SourceDatabasesThatCannotBeReadAreRefusedOnPageTwo) {
    // The file exists but holds no database, so the refusal comes from trying to open it and not
    // from a missing path.
    const std::string garbage = recgrid_test::writeBytes("garbage.dbm", "not a database").string();
    CImportWizard w(engine, request);
    toPage2(w, 4);
    chosen = garbage;
    w.browse();
    w.next();
    EXPECT_EQ(w.currentId(), 1);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(messages, std::vector<std::string>{"データベースが読み込めません"});
    EXPECT_EQ(recgrid_test::readBytes(garbage), "not a database");

    // An older database no reader can attach.
    const fs::path data = torvek_testing::sourcePath("recgrid/spf/tests/data");
    SpfReader reader;
    ASSERT_TRUE(reader.OpenSystemDatabase(data));
    // Entry 3 needs a reader whose system database is already open; the wizard is only given a
    // pointer to it.
    w.setOlderDatabaseReader(&reader);
    // The source can be changed only on page 1. The refused file does not stop the way back.
    w.back();
    w.sourceList()->setCurrentRow(3);
    w.next();
    chosen = garbage;
    w.browse();
    w.next();
    EXPECT_EQ(w.currentId(), 1);
    EXPECT_EQ(messages.back(), "データベースが読み込めません");
    // The fixture attaches, and is detached again for the next pages.
    chosen = (data / "old.spf").string();
    // After a refusal the page stays usable: another file can be chosen and next tried again
    // without starting over.
    w.browse();
    w.next();
    ASSERT_EQ(w.currentId(), 2);
    EXPECT_GT(w.sourceTree()->spotRoot()->childCount(), 0);
}

TEST_F(ImportWizardTest, OlderDatabasesWithoutTheirIndexAreNamedSo) {
    const std::string file = recgrid_test::writeBytes("old.spf", "index gone").string();
    const struct {
        int32_t code;
        const char* message;
    } cases[] = {{84, "インデックスが無いので読み込めません"},
                 {85, "インデックスが無いので読み込めません"},
                 {11, "データベースが読み込めません"}};
    // Codes 84 and 85 lead to the message about the missing index, while 11 stands for any other
    // failure and gets the general one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The reader takes a factory for its engine, which lets the test put in one that answers
        // with the code of this case.
        SpfReader reader([code = c.code] { return std::make_unique<RefusingEngine>(code); });
        ASSERT_TRUE(reader.OpenSystemDatabase(dataRoot()));
        CImportWizard w(engine, request);
        w.setOlderDatabaseReader(&reader);
        toPage2(w, 3);
        chosen = file;
        w.browse();
        // Unlike a text file, an older database is not examined when it is chosen. Its path is
        // kept and the refusal comes only with next, which is why the counters are reset in
        // between.
        EXPECT_EQ(request.sourcePath, file);
        beeps = 0;
        messages.clear();
        w.next();
        EXPECT_EQ(w.currentId(), 1);
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
    }
    EXPECT_EQ(recgrid_test::readBytes(file), "index gone");
}

TEST_F(ImportWizardTest, PageThreeAsksForOneTargetKindAndSomethingToTake) {
    CImportWizard w(engine, request);
    // The target database serves as its own source, so the target list and the source tree show
    // the same three kinds.
    toPage3(w, 4, db.path);
    ASSERT_EQ(w.currentId(), 2);
    QTreeWidget* kinds = w.targetKindList();
    ASSERT_EQ(kinds->topLevelItemCount(), 3);
    EXPECT_EQ(kinds->topLevelItem(0)->text(0).toStdString(), "一般");
    EXPECT_FALSE(kinds->topLevelItem(1)->icon(0).isNull());
    EXPECT_EQ(w.checkedKind(), -1);
    beeps = 0;
    messages.clear();
    // Neither a target kind nor a source is chosen yet, and just one message appears: the target
    // kind is asked for first.
    w.next();
    EXPECT_EQ(messages, std::vector<std::string>{"インポート先種別が選択されていません"});
    kinds->topLevelItem(1)->setCheckState(0, Qt::Checked);
    // Ticking a second kind must take the tick off the first, since the request has room for one
    // target position. checkedKind gives that row, or -1 once it is unticked as well.
    kinds->topLevelItem(2)->setCheckState(0, Qt::Checked);  // one check at a time
    EXPECT_EQ(kinds->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(w.checkedKind(), 2);
    kinds->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(w.checkedKind(), -1);
    kinds->topLevelItem(1)->setCheckState(0, Qt::Checked);
    w.next();
    EXPECT_EQ(messages.back(), "インポート元スポットが選択されていません");
    // One beep for each of the two refusals.
    EXPECT_EQ(beeps, 2);
    w.sourceTree()->objectRoot()->setCheckState(0, Qt::Checked);
    w.next();
    ASSERT_EQ(w.currentId(), 3);
    EXPECT_EQ(request.targetKindPosition, 1);
    // The chosen items carry the numbers of the source tree, where the object types follow the
    // three kinds and so start at 3. The target position is the row in the kind list, counted from
    // 0.
    EXPECT_EQ(request.chosenItems, (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(w.marker(), 3);
}

TEST_F(ImportWizardTest, KindFoldersLeaveNoTargetKindToAskFor) {
    CImportWizard w(engine, request);
    toPage2(w, 4);
    chosen = db.path;
    w.browse();
    // Has to be ticked before next, because entering page 3 decides whether the target list is
    // filled at all.
    w.option(kOptionKindFolders)->setChecked(true);
    w.next();
    ASSERT_EQ(w.currentId(), 2);
    // With no list to choose from, page 3 must not ask for a target kind either, so ticking the
    // source alone is enough to go on.
    EXPECT_EQ(w.targetKindList()->topLevelItemCount(), 0);
    w.sourceTree()->spotRoot()->setCheckState(0, Qt::Checked);
    w.next();
    ASSERT_EQ(w.currentId(), 3);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(request.takeOverKindFolders);
    EXPECT_EQ(request.chosenItems, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(ImportWizardTest, PageFourBuildsTheColumnMapOfEachSource) {
    const fs::path data = torvek_testing::sourcePath("recgrid/spf/tests/data");
    SpfReader reader;
    ASSERT_TRUE(reader.OpenSystemDatabase(data));
    std::vector<int32_t> spotDatabaseMap;
    // For a spot database each of the 54 entries maps to itself: the first is 1, the last 54.
    for (int32_t f = 1; f <= 54; ++f) spotDatabaseMap.push_back(f);
    // A version 2.0 text has 15 entries, of which the 12th to 14th all go to 12 and the last to
    // 13. The hyperlink option changes only the ninth, from 9 to 54. An older database has the
    // same 15 followed by 44 to 48, which makes 20.
    struct Case {
        int entry;
        std::string file;
        bool hyperlink;
        std::vector<int32_t> map;
        bool button;
    } cases[] = {
        {0, versionedFile("v.txt", kTextVersion20, {"一", "二"}), false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 12, 13}, false},
        {0, versionedFile("v.txt", kTextVersion20, {"一", "二"}), true, {1, 2, 3, 4, 5, 6, 7, 8, 54, 10, 11, 12, 12, 12, 13}, false},
        {3, (data / "old.spf").string(), false,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 12, 13, 44, 45, 46, 47, 48}, false},
        {4, db.path, false, spotDatabaseMap, false},
        {2, textFile("c.csv", {"a,b", "c,d"}), false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        CImportWizard w(engine, request);
        w.setOlderDatabaseReader(&reader);
        toPage2(w, c.entry);
        chosen = c.file;
        w.browse();
        // Only possible between browse and next, while page 2 is still open; the map of page 4 is
        // then built from it.
        if (c.hyperlink) w.option(kOptionHyperlink)->setChecked(true);
        w.next();
        ASSERT_EQ(w.currentId(), 2);
        w.targetKindList()->topLevelItem(0)->setCheckState(0, Qt::Checked);
        w.sourceTree()->spotRoot()->setCheckState(0, Qt::Checked);
        w.next();
        ASSERT_EQ(w.currentId(), 3);
        EXPECT_EQ(request.columnMap, c.map);
        // isVisibleTo asks whether the button would show within the wizard, so the answer does not
        // depend on the wizard window itself being on screen.
        EXPECT_EQ(w.matchButton()->isVisibleTo(&w), c.button);
        // Finish is open exactly when there is a map. The comma text starts without one and gets
        // the matching button instead.
        EXPECT_EQ(w.button(QWizard::FinishButton)->isEnabled(), !c.map.empty());
    }
}

TEST_F(ImportWizardTest, ACommaTextFinishesOnlyAfterTheFieldsWereMatched) {
    // The engine starts the wizard itself through the function installed here, so the whole run
    // goes through OpenImportDBWizard and not through a wizard made by the test.
    InstallImport(engine, ShowImportWizard);
    // Titles that name no field: nothing is matched until the user matches it.
    const std::string file = textFile("spots.csv", {"店,北,東", "一号,32000000,128000000", "二号,32000256,128000256"});
    const int32_t before = spotCount();
    std::vector<std::string> seen;
    // The hook stands in for running any dialog and is entered again from inside itself:
    // matchFields, called on the wizard below, opens the matching dialog. That is why the type of
    // the dialog is tested first.
    ui::setDialogHook([&](QDialog& dialog) {
        if (auto* match = dynamic_cast<CFieldMatchDialog*>(&dialog)) {
            seen.push_back("match");
            // The first source column onto the name, dropped through the drag runner.
            ui::setDragHook([match](QDrag& drag, Qt::DropActions) {
                match->dragOverTarget(0);
                match->dropOnTarget(*drag.mimeData());
                return Qt::CopyAction;
            });
            // `seen` already holds this call, so size 1 means the first opening, which is
            // cancelled. The second one makes a match and accepts.
            if (seen.size() == 1) {
                match->reject();  // cancelled: no map yet
                return match->result();
            }
            // Starting the drag runs the drag hook set above, which drops the column on target 0
            // at once without a real mouse.
            match->startSourceDrag(0);
            match->accept();
            return match->result();
        }
        auto& w = dynamic_cast<CImportWizard&>(dialog);
        toFieldPage(w, file, 2);
        EXPECT_EQ(w.currentId(), 3);
        EXPECT_FALSE(w.button(QWizard::FinishButton)->isEnabled());
        // The refusal is tested by calling the validation directly, since the disabled Finish
        // button cannot be clicked.
        EXPECT_FALSE(w.validateCurrentPage());
        EXPECT_EQ(messages.back(), "一致するフィールドがありません");
        // The first call ends in a cancelled dialog and must leave Finish closed; only the second,
        // accepted one opens it.
        w.matchFields();
        EXPECT_FALSE(w.button(QWizard::FinishButton)->isEnabled());
        w.matchFields();
        EXPECT_TRUE(w.button(QWizard::FinishButton)->isEnabled());
        EXPECT_TRUE(w.validateCurrentPage());
        w.accept();
        return w.result();
    });
    ASSERT_TRUE(engine.OpenImportDBWizard());
    EXPECT_EQ(seen.size(), 2u);
    // Read from the engine's own request after the run, as the fixture's `request` takes no part
    // in this test.
    const ImportRequest& r = engine.importRequest();
    EXPECT_EQ(r.textFormat, kTextCommaSeparated);
    // The title row takes no number, so the two data lines are 0 and 1.
    EXPECT_EQ(r.chosenItems, (std::vector<int32_t>{0, 1}));
    // The map has 44 entries although the file has only three columns; its first entry points to
    // field 1, the name.
    ASSERT_EQ(r.columnMap.size(), 44u);
    EXPECT_EQ(r.columnMap[0], 1);
    // Row 2 of the target list must have been turned into the id of that kind, which need not be
    // equal to the row.
    EXPECT_EQ(r.targetKindId, db.kindIds[2]);
    EXPECT_EQ(spotCount(), before + 2);
}

// The comma text the export writes, read back: its title row matches the fields by name, so Finish
// is open at once; the matching dialog opens on that map with the values shown without quotes, and
// 既定値に戻す brings it back after the map was cleared. The reading and the address arrive.
TEST_F(ImportWizardTest, TheCommaTextJustExportedIsMatchedByItsTitles) {
    InstallImport(engine, ShowImportWizard);
    const fs::path file = dataRoot() / "exported.csv";
    {
        // The block ends the life of the stream, which writes out and closes the file before the
        // wizard reads it.
        reclib::CMwdbSpotObject record;
        record.SetName("港の店");
        record.SetReading("みなとのみせ");
        record.SetAddress("横浜市中区山下町1");
        // Yokohama's Yamashita-cho: a place on the map, as an import takes only those.
        record.SetLatitude(32'661'504);
        // Positions are in 1/256 seconds: 128,692,224 / 256 = 502,704 seconds, which is 139.64
        // degrees east. The latitude above gives 127,584 seconds or 35.44 degrees north in the
        // same way.
        record.SetLongitude(128'692'224);
        record.SetPrefCode(14);
        std::ofstream out(file, std::ios::binary);
        ASSERT_TRUE(WriteDelimitedTitle(out, ','));
        ASSERT_TRUE(WriteDelimitedSpotLine(out, true, record, ','));
    }
    const int32_t before = spotCount();
    int matched = 0;
    ui::setDialogHook([&](QDialog& dialog) {
        if (auto* match = dynamic_cast<CFieldMatchDialog*>(&dialog)) {
            ++matched;
            // The opening map is kept to compare with the restored one. Its entries are not simply
            // counted up: the one at index 5 holds 10, so a map filled by position alone would
            // fail here.
            const std::vector<int32_t> opened = match->workingMap();
            EXPECT_EQ(opened[0], 1);   // 名称
            EXPECT_EQ(opened[1], 2);   // 名称ヨミ
            EXPECT_EQ(opened[5], 10);  // 住所
            EXPECT_EQ(match->sourceList()->topLevelItem(0)->text(1).toStdString(), "港の店");
            // Clearing first makes sure that restoreDefaults really rebuilds the map, rather than
            // finding it untouched.
            match->clearAll();
            match->restoreDefaults();
            EXPECT_EQ(match->workingMap(), opened);
            EXPECT_EQ(match->targetList()->topLevelItem(5)->text(1).toStdString(), "住所");
            match->accept();
            return match->result();
        }
        auto& w = dynamic_cast<CImportWizard&>(dialog);
        toFieldPage(w, file.string(), 0);
        EXPECT_EQ(w.currentId(), 3);
        // Checked before the matching dialog has been opened, so the map can only come from the
        // title row.
        EXPECT_TRUE(w.button(QWizard::FinishButton)->isEnabled());
        // Not needed to finish; it opens the dialog once so that the hook can look at it.
        // Accepting the restored map has to leave the page valid.
        w.matchFields();
        EXPECT_TRUE(w.validateCurrentPage());
        w.accept();
        return w.result();
    });
    ASSERT_TRUE(engine.OpenImportDBWizard());
    EXPECT_EQ(matched, 1);
    // Asserted, because the query below reads a row that exists only if the spot was taken in.
    ASSERT_EQ(spotCount(), before + 1);
    dao::Database* database = nullptr;
    engine.connection().GetDaoDatabase(database);
    // Reading and address are read back by name of the spot, which shows that each column landed
    // in its own field and not in a neighbouring one.
    auto rs = database->openRecordset("SELECT reading, address FROM spot WHERE name = '港の店'");
    EXPECT_EQ(rs->value(0).toString(), "みなとのみせ");
    EXPECT_EQ(rs->value(1).toString(), "横浜市中区山下町1");
}

TEST_F(ImportWizardTest, BackKeepsThePagesAndForwardStartsAfresh) {
    CImportWizard w(engine, request);
    const std::string file = textFile("keep.txt", {"a\tb", "c\td"});
    toPage3(w, 1, file);
    ASSERT_EQ(w.currentId(), 2);
    w.targetKindList()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    // Something has to be ticked on both sides to reach page 4, and the target kind ticked above
    // is what the way back is tested with.
    w.sourceTree()->spotRoot()->child(1)->setCheckState(0, Qt::Checked);
    w.next();
    ASSERT_EQ(w.currentId(), 3);
    w.back();
    // The marker follows the page just left and not the one shown: 4 after going back from page 4,
    // then 3 after going back from page 3.
    EXPECT_EQ(w.marker(), 4);
    EXPECT_EQ(w.checkedKind(), 1);  // page 3 kept
    w.back();
    EXPECT_EQ(w.marker(), 3);
    EXPECT_EQ(w.pathEdit()->text().toStdString(), file);  // page 2 kept
    w.next();
    ASSERT_EQ(w.currentId(), 2);
    // Going forward into page 3 fills its lists anew even though the file is the same, so ticks
    // made there earlier are gone.
    EXPECT_EQ(w.checkedKind(), -1);  // entered forward: filled again
}

// Each page drawn offscreen once with its controls laid out: the wizard picture at the left, the
// page's own controls inside the page.
TEST_F(ImportWizardTest, EachPageIsDrawnWithItsControls) {
    CImportWizard w(engine, request);
    // A fixed size keeps the fixed pixel areas below meaningful, whatever size the wizard would
    // choose for itself.
    w.resize(640, 440);
    w.show();
    w.restart();
    w.sourceList()->setCurrentRow(2);
    const std::string file = textFile("draw.csv", {"a,b", "c,d"});
    // Each round checks one page, fills in what that page requires and moves on at its end, so the
    // assertion at the top also shows that the last step was accepted.
    for (int id = 0; id < 4; ++id) {
        SCOPED_TRACE(id);
        ASSERT_EQ(w.currentId(), id);
        // Lets pending layout and paint events run, so that the picture shows the page that was
        // just entered.
        QCoreApplication::processEvents();
        const QImage shot = w.grab().toImage();
        ASSERT_FALSE(shot.isNull());
        // Every second pixel of the top left 140 by 60 area is sampled, 2,100 in all, and more
        // than 50 have to be clearly blue. The wizard picture passes this, a plain window
        // background does not.
        int blue = 0;
        for (int y = 0; y < 60; y += 2) {
            for (int x = 0; x < 140; x += 2) {
                const QColor c = shot.pixelColor(x, y);
                if (c.blue() > 120 && c.red() < 80) ++blue;
            }
        }
        EXPECT_GT(blue, 50);
        // One control is picked as typical for each page: the source list, the path box, the
        // source tree and the matching button.
        QWidget* control = id == 0   ? static_cast<QWidget*>(w.sourceList())
                           : id == 1 ? static_cast<QWidget*>(w.pathEdit())
                           : id == 2 ? static_cast<QWidget*>(w.sourceTree())
                                     : static_cast<QWidget*>(w.matchButton());
        // The picture was taken of the whole wizard, so the control's position is mapped to the
        // wizard before it is compared or cut out.
        const QRect r(control->mapTo(&w, QPoint(0, 0)), control->size());
        EXPECT_TRUE(shot.rect().contains(r)) << r.x() << "," << r.y();
        const QImage part = shot.copy(r);
        const QColor background = w.palette().color(QPalette::Window);
        // A control that was laid out but not painted would leave only the window colour in its
        // area. More than 20 sampled pixels have to differ from it.
        int differing = 0;
        for (int y = 0; y < part.height(); y += 2) {
            for (int x = 0; x < part.width(); x += 2) {
                if (part.pixelColor(x, y) != background) ++differing;
            }
        }
        EXPECT_GT(differing, 20);
        // Page 2 lets nobody on without a file, and page 3 needs both ticks, so these are set only
        // after the page was drawn in its initial state.
        if (id == 1) {
            chosen = file;
            w.browse();
        }
        if (id == 2) {
            w.targetKindList()->topLevelItem(0)->setCheckState(0, Qt::Checked);
            w.sourceTree()->spotRoot()->setCheckState(0, Qt::Checked);
            // The target list and the source tree side by side.
            const QRect list(w.targetKindList()->mapTo(&w, QPoint(0, 0)), w.targetKindList()->size());
            const QRect tree(w.sourceTree()->mapTo(&w, QPoint(0, 0)), w.sourceTree()->size());
            // Compared in wizard coordinates, as the two controls need not share a parent.
            EXPECT_LT(list.right(), tree.left());
        }
        // Page 4 is the last, so there is nothing to move on to after it.
        if (id < 3) w.next();
    }
}

}  // namespace
}  // namespace recgrid
