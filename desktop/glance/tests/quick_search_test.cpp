// The quick search's engine table, profiles and their stored form, the hot keys with their
// registration over a fake service, and the key-capture dialog with real key events, offscreen.
#include "desktop/glance/combo_boxes.h"
#include "desktop/glance/filter_list_box.h"
#include "desktop/glance/hot_key_dialog.h"
#include "desktop/glance/hot_keys.h"
#include "desktop/glance/search_engines.h"
#include "desktop/glance/search_options.h"
#include "desktop/glance/search_profiles.h"
#include "desktop/glance/tests/fake_hot_key_service.h"

#include "platform/profile/app_profile.h"
#include "platform/registry/registry.h"
#include "platform/ui/runners.h"
#include "programkit/window_placement.h"
#include "testing/prompt_recorder.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace glance;
using glance_testing::FakeHotKeyService;

// The tests read and write raw entries in this section next to the code under test. An entry's
// name starts with its profile's name, as in "SearchProfile.0.SearchTarget".
constexpr const char* kSection = "QuickSearch";
constexpr const char* kNoKey = "(なし)";

// This has to run before any stored value is read or written, because it selects the registry key
// the profile functions work under. Band's constructor calls it; a test that touches the store or
// loads hot keys without a Band, or before building one, calls it itself.
void useGlanceProfile() { profile::SetProductRegistryKey("Quarrow Corporation", "Glance", "Torvek", "5.0"); }

// A band's parts as the band hands them over: the target box filled from the engine table.
struct Band {
    // The table has to be filled before targetBox, since the constructor copies the captions from
    // it.
    SearchEngineTable engines;
    SearchProfileSet profiles;
    QComboBox targetBox;
    SearchTextComboBox searchText;
    // The two sets run in parallel: entry n of each belongs to search profile n. When an entry
    // here is only the user-defined mark, the real key is in entry n of customHotKeys.
    HotKeyProfileSet hotKeys{kHotKeysSection};
    HotKeyProfileSet customHotKeys{kCustomHotKeysSection};
    QWidget resultWindow;
    torvek::WindowPlacementRecord placement;

    // After this the box has one item per target in table order, so index 2 is "電話番号" and index 5
    // is "郵便番号". The tests below rely on these positions. Find's result is used unchecked, which
    // holds only because Initialize has just run.
    Band() {
        useGlanceProfile();
        engines.Initialize();
        for (const SearchField& f : engines.Find(kLocalEngineName)->GetTargets())
            targetBox.addItem(QString::fromStdString(f.Caption));
    }
    // The result holds pointers to this Band's members, so it must not outlive the Band. It is
    // built anew for each load and save.
    QuickSearchParts parts() {
        return {&targetBox, &searchText, &hotKeys, &customHotKeys, &resultWindow, &placement};
    }
    void load() { LoadSettings(profiles, parts()); }
    void save() { SaveSettings(profiles, parts()); }
};

TEST(SearchEngineTable, InitializeBuildsTheLocalEngineWithItsSixTargetsInOrder) {
    SearchEngineTable table;
    table.Initialize();
    table.Initialize();  // a second fill replaces the first
    // One engine after two fills; appending would have given two.
    ASSERT_EQ(table.GetEngines().size(), 1u);
    const SearchEngineDesc& local = table.GetEngines()[0];
    EXPECT_EQ(local.GetName(), "ローカル");
    const std::string venue = "SpotDirectoryService.VenueDirectory.1";
    const std::string street = "SpotDirectoryService.StreetDirectory.1";
    // The order matters here, because band and option page both address targets by position.
    const std::vector<SearchField> expected = {
        {"名称", "Name", 8, venue},          {"名称ヨミ", "NamePronounce", 8, venue},
        {"電話番号", "Tel", 6, venue},         {"住所", "Address", 8, street},
        {"住所ヨミ", "AddressPronounce", 8, street}, {"郵便番号", "ZipCode", 6, street},
    };
    EXPECT_EQ(local.GetTargets(), expected);
    // Only the two name targets accept filters. Neither the number nor the directory decides this
    // alone: "Tel" shares its directory with the names, and "Address" shares their 8, yet both are
    // refused.
    const std::vector<bool> filters = {true, true, false, false, false, false};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(AcceptsFilters(local.GetTargets()[i]), filters[i]) << i;
    // `local` refers into the table, so it must not be used from here on.
    table.Clear();
    EXPECT_TRUE(table.GetEngines().empty());
    EXPECT_EQ(table.Find("ローカル"), nullptr);
}

// The order is by byte value, so case counts: '1' (0x31) comes before 'B' (0x42), and 'B' before
// 'b' (0x62). "SearchProfile.B" and "SearchProfile.b" are therefore two different profiles.
TEST(SearchProfileSet, KeepsNamesInByteOrderAndAnExistingProfileOnInsert) {
    SearchProfileSet set;
    SearchProfile a;
    a.SearchTarget = "a";
    SearchProfile b;
    b.SearchTarget = "b";
    EXPECT_TRUE(set.Insert("SearchProfile.b", a));
    EXPECT_TRUE(set.Insert("SearchProfile.B", a));
    EXPECT_TRUE(set.Insert("SearchProfile.10", a));
    // A duplicate name is reported by false and the stored value stays "a"; Replace is the call
    // that overwrites.
    EXPECT_FALSE(set.Insert("SearchProfile.b", b));
    EXPECT_EQ(set.Find("SearchProfile.b")->SearchTarget, "a");
    set.Replace("SearchProfile.b", b);
    EXPECT_EQ(set.Find("SearchProfile.b")->SearchTarget, "b");
    std::vector<std::string> names;
    for (const auto& [name, p] : set.Profiles()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"SearchProfile.10", "SearchProfile.B", "SearchProfile.b"}));
    EXPECT_EQ(set.Find("SearchProfile.9"), nullptr);
    EXPECT_EQ(set.Name(), "QuickSearch");
}

// This presumes a store without any QuickSearch or hot-key entries, so that every value comes from
// the defaults.
TEST(QuickSearchSettings, AFirstStartGivesFourDefaultProfilesAndTheFirstTarget) {
    Band band;
    // Moving the box away from 0 first shows that the load sets the selection, rather than the box
    // merely still being at its starting index.
    band.targetBox.setCurrentIndex(3);
    band.load();
    EXPECT_EQ(band.targetBox.currentIndex(), 0);
    // Profiles 0 and 1 share the same default target; the list is indexed by profile number, not
    // by target.
    const std::vector<std::string> targets = {"名称", "名称", "住所", "郵便番号"};
    ASSERT_EQ(band.profiles.Profiles().size(), 4u);
    for (int n = 0; n < 4; ++n) {
        const SearchProfile* p = band.profiles.Find(SearchProfileName(n));
        ASSERT_NE(p, nullptr) << n;
        // Only engine and target are set here, so the comparison also demands that every other
        // compared field equals that of a fresh SearchProfile: filters off and lists empty.
        SearchProfile expected;
        expected.SearchEngine = "ローカル";
        expected.SearchTarget = targets[n];
        EXPECT_EQ(*p, expected) << n;
    }
    EXPECT_EQ(band.searchText.Name(), "QuickSearch");
    EXPECT_EQ(band.customHotKeys.Count(), 4);
    EXPECT_EQ(band.customHotKeys.Entries()[2], (HotKeyProfile{"Custom.2", 0, 0}));
}

// The stored count alone decides how many entries are read. A missing entry below the count still
// takes up its place with a fallback value, and an entry without a count is ignored.
TEST(QuickSearchSettings, StoredListsAreReadByTheirCounts) {
    // The entries are written before any Band exists, so the product key cannot be left to Band's
    // constructor.
    useGlanceProfile();
    // Genre count 2 with only entry 0 stored; profile 1's prefecture count deleted, its entries kept.
    profile::WriteProfileInt(kSection, "SearchProfile.0.GenreCode.Count", 2);
    profile::WriteProfileString(kSection, "SearchProfile.0.GenreCode.Entry-0", "TK03");
    profile::WriteProfileInt(kSection, "SearchProfile.0.fCheckGenreCode", 1);
    profile::WriteProfileInt(kSection, "SearchProfile.0.PrefCode.Count", 2);
    // Entry 0 is left out on purpose, to show that a gap does not shift the later entries: the
    // list becomes {0, 14}, not {14}.
    profile::WriteProfileInt(kSection, "SearchProfile.0.PrefCode.Entry-1", 14);
    profile::WriteProfileInt(kSection, "SearchProfile.1.PrefCode.Entry-0", 13);
    // The flag is stored apart from the list, so profile 1 loads with its filter on and no
    // prefectures.
    profile::WriteProfileInt(kSection, "SearchProfile.1.fCheckPrefCode", 1);
    profile::WriteProfileString(kSection, "SearchProfile.2.SearchTarget", "電話番号");
    profile::WriteProfileInt(kSection, "SearchTarget.CurSel", 4);
    Band band;
    band.load();
    const SearchProfile& p0 = *band.profiles.Find("SearchProfile.0");
    // The count of 2 gives two elements: "TK03" from entry 0 and the fallback "." for the absent
    // entry 1.
    EXPECT_EQ(p0.GenreCodes, (std::vector<std::string>{"TK03", "."}));
    EXPECT_TRUE(p0.fCheckGenreCode);
    EXPECT_EQ(p0.PrefCodes, (std::vector<int32_t>{0, 14}));
    const SearchProfile& p1 = *band.profiles.Find("SearchProfile.1");
    EXPECT_TRUE(p1.PrefCodes.empty());
    EXPECT_TRUE(p1.fCheckPrefCode);
    EXPECT_EQ(band.profiles.Find("SearchProfile.2")->SearchTarget, "電話番号");
    // Nothing was stored for profile 3, so its default target remains although its neighbours have
    // stored values.
    EXPECT_EQ(band.profiles.Find("SearchProfile.3")->SearchTarget, "郵便番号");
    EXPECT_EQ(band.targetBox.currentIndex(), 4);
}

// The chosen target goes through three places: the box, profile 0 in memory, and the registry. The
// second takes a SetBandTarget call and the third a save.
TEST(QuickSearchSettings, TheBandTargetReachesTheRegistryOnlyAtTheSave) {
    Band band;
    band.load();
    band.targetBox.setCurrentIndex(2);
    // Index and caption are passed separately. The expectation below shows that the caption is
    // what ends up in profile 0.
    SetBandTarget(band.profiles, 2, "電話番号");
    EXPECT_EQ(band.profiles.Find("SearchProfile.0")->SearchTarget, "電話番号");
    // Getting the fallback "absent" back proves that the entry does not exist yet, which an empty
    // result could not.
    EXPECT_EQ(profile::GetProfileString(kSection, "SearchProfile.0.SearchTarget", "absent"), "absent");
    band.save();
    EXPECT_EQ(profile::GetProfileString(kSection, "SearchProfile.0.SearchTarget"), "電話番号");
    // The index is taken from the box at the save, not from the argument given to SetBandTarget;
    // here both are 2.
    EXPECT_EQ(profile::GetProfileInt(kSection, "SearchTarget.CurSel", -1), 2);
    // A profile 0 that went missing comes back as a default one with the chosen target.
    SearchProfileSet empty;
    SetBandTarget(empty, 5, "郵便番号");
    EXPECT_EQ(empty.Find("SearchProfile.0")->SearchEngine, "ローカル");
    EXPECT_EQ(empty.Find("SearchProfile.0")->SearchTarget, "郵便番号");
}

// The values are checked twice: entry by entry in the registry, then by loading them into a second
// Band. The first check fixes the stored names, which a round trip alone would not notice
// changing.
TEST(QuickSearchSettings, SaveWritesEveryValueAndTheNextStartReadsThemBack) {
    Band band;
    band.load();
    SearchProfile p;
    p.SearchEngine = "ローカル";
    p.SearchTarget = "名称ヨミ";
    p.fCheckAround = true;
    // A negative value is used to show that the sign survives storage.
    p.lAround = -300;
    p.fCheckPrefCode = true;
    p.PrefCodes = {13, 47};
    p.fCheckGenreCode = true;
    p.GenreCodes = {"TK09", "TKFF"};
    band.profiles.Replace("SearchProfile.1", p);
    // With no item selected the box reports -1, yet the save writes 0 for it, as the first entry
    // in the list below expects.
    band.targetBox.setCurrentIndex(-1);
    band.resultWindow.setGeometry(40, 50, 300, 200);
    band.save();

    struct Int { const char* entry; int32_t value; };
    // The fallback -99 differs from every expected value, so a missing entry fails even where 0 is
    // expected.
    for (const Int& v : std::vector<Int>{{"SearchTarget.CurSel", 0},
                                          {"SearchProfile.1.fCheckAround", 1},
                                          {"SearchProfile.1.lAround", -300},
                                          {"SearchProfile.1.fCheckGenreCode", 1},
                                          {"SearchProfile.1.GenreCode.Count", 2},
                                          {"SearchProfile.1.fCheckPrefCode", 1},
                                          {"SearchProfile.1.PrefCode.Count", 2},
                                          {"SearchProfile.1.PrefCode.Entry-0", 13},
                                          {"SearchProfile.1.PrefCode.Entry-1", 47},
                                          {"SearchProfile.3.fCheckPrefCode", 0},
                                          {"SearchProfile.3.PrefCode.Count", 0},
                                          {"SearchProfile.3.GenreCode.Count", 0}})
        EXPECT_EQ(profile::GetProfileInt(kSection, v.entry, -99), v.value) << v.entry;
    struct Text { const char* section; const char* entry; const char* value; };
    // Besides the changed profile 1 this covers an untouched default (profile 2) and one entry
    // from each hot-key section, since a single save writes all three sections.
    for (const Text& v : std::vector<Text>{{kSection, "SearchProfile.1.SearchEngine", "ローカル"},
                                            {kSection, "SearchProfile.1.SearchTarget", "名称ヨミ"},
                                            {kSection, "SearchProfile.1.GenreCode.Entry-0", "TK09"},
                                            {kSection, "SearchProfile.1.GenreCode.Entry-1", "TKFF"},
                                            {kSection, "SearchProfile.2.SearchTarget", "住所"},
                                            {"HotKeys", "HotKeyProfile.3.DisplayName", "Ctrl+F7"},
                                            {"CustomHotKeys", "HotKeyProfile.0.DisplayName", "Custom.0"}})
        EXPECT_EQ(profile::GetProfileString(v.section, v.entry, "absent"), v.value) << v.entry;
    // The modifier value 2 is Ctrl, and function keys count up from 0x70 for F1, so 0x76 is F7.
    EXPECT_EQ(profile::GetProfileInt("HotKeys", "HotKeyProfile.3.ModifierKeys", -99), 2);
    EXPECT_EQ(profile::GetProfileInt("HotKeys", "HotKeyProfile.3.VirtualKeyCode", -99), 0x76);
    EXPECT_EQ(profile::GetProfileInt("CustomHotKeys", "HotKeyProfile.3.VirtualKeyCode", -99), 0);
    // A separate record is loaded from the store, so the comparison does not simply look at the
    // band's own copy again.
    torvek::WindowPlacementRecord stored;
    stored.LoadWindowPlacement(kSection, "SearchResult.WindowPlacement");
    // The record in the band must match too: the save takes the placement from resultWindow and
    // leaves it in band.placement through the pointer in the parts. The width of 300 on the next
    // line can only come from the setGeometry call.
    EXPECT_EQ(stored.rcNormalPosition, band.placement.rcNormalPosition);
    EXPECT_EQ(stored.rcNormalPosition.right - stored.rcNormalPosition.left, 300);

    // A second Band with fresh objects stands for the next program start; the only thing it shares
    // with the first is the store.
    Band next;
    next.load();
    EXPECT_EQ(*next.profiles.Find("SearchProfile.1"), p);
    EXPECT_EQ(next.hotKeys.Entries(), band.hotKeys.Entries());
}

// Exactly one profile gets list entries, so the expected names show both forms: lists with a count
// of 0 and no entries, and lists with their entries directly after the count.
TEST(QuickSearchSettings, SaveWritesTheSectionInItsOrder) {
    Band band;
    band.load();
    SearchProfile p = *band.profiles.Find("SearchProfile.2");
    p.GenreCodes = {"TK01"};
    p.PrefCodes = {13};
    band.profiles.Replace("SearchProfile.2", p);
    band.save();
    registry::Key key;
    // The names are read through the registry itself, because the profile functions look up single
    // entries and would not show their order.
    ASSERT_EQ(registry::openKey(registry::HKEY_CURRENT_USER, profile::profileKeyPath() + "\\QuickSearch",
                                registry::KEY_READ, key),
              registry::ERROR_SUCCESS);
    std::vector<std::string> names;
    ASSERT_EQ(key.valueNames(names), registry::ERROR_SUCCESS);
    // The selection comes first and the window placement last, with the profiles between them.
    // That makes 36 names: 4 times 8 fixed ones, 2 list entries for profile 2, and these two.
    std::vector<std::string> expected = {"SearchTarget.CurSel"};
    for (int n = 0; n < 4; ++n) {
        const std::string s = SearchProfileName(n);
        for (const char* v : {".SearchEngine", ".SearchTarget", ".fCheckAround", ".lAround", ".fCheckGenreCode",
                              ".GenreCode.Count"})
            expected.push_back(s + v);
        if (n == 2)
            expected.push_back(s + ".GenreCode.Entry-0");
        expected.push_back(s + ".fCheckPrefCode");
        expected.push_back(s + ".PrefCode.Count");
        if (n == 2)
            expected.push_back(s + ".PrefCode.Entry-0");
    }
    expected.push_back("SearchResult.WindowPlacement");
    EXPECT_EQ(names, expected);
}

TEST(HotKeys, AFirstStartGivesNoKeyF4F6AndCtrlF7) {
    useGlanceProfile();
    HotKeyProfileSet keys(kHotKeysSection);
    keys.LoadHotKeys();
    // Each entry is text, modifiers and virtual key code. 0x73 is F4 and 0x75 is F6, counting from
    // 0x70 for F1.
    const std::vector<HotKeyProfile> expected = {
        {kNoKey, 0, 0}, {"F4", 0, 0x73}, {"F6", 0, 0x75}, {"Ctrl+F7", 2, 0x76}};
    EXPECT_EQ(keys.Entries(), expected);
    // Modifiers and key must both match. F7 alone is not found, although Ctrl+F7 is at index 3.
    EXPECT_EQ(keys.FindHotKey(2, 0x76), 3);
    EXPECT_EQ(keys.FindHotKey(0, 0x76), -1);

    HotKeyProfileSet choices;
    choices.FillChoices();
    // The position in this list is the choice number that the options sheet stores with its
    // hot-key items, so 4 means Ctrl+F8 in the tests below. The last one is no key but the
    // user-defined mark, recognised by its pair of -1 values.
    const std::vector<HotKeyProfile> fixed = {{kNoKey, 0, 0},     {"F4", 0, 0x73},     {"F6", 0, 0x75},
                                              {"Ctrl+F7", 2, 0x76}, {"Ctrl+F8", 2, 0x77}, {"ユーザ設定...", -1, -1}};
    EXPECT_EQ(choices.Entries(), fixed);
}

// Key 0 means no key whatever the modifiers are, and the pair of -1 is the user-defined mark.
// Otherwise the modifiers are bits, 2 for Ctrl and 4 for Shift, so 6 with 0x7B gives
// "Ctrl+Shift+F12". Names exist for F1 to F12 only: 0x7C, one past F12, and 0x41 become "不明", with
// any modifier prefix kept.
TEST(HotKeys, FormatHotKeyNameNamesModifiersThenTheKey) {
    struct Case { int32_t modifiers; int32_t key; const char* text; };
    for (const Case& c : std::vector<Case>{{0, 0, "(なし)"},
                                            {2, 0, "(なし)"},
                                            {-1, -1, "ユーザ設定..."},
                                            {6, 0x7B, "Ctrl+Shift+F12"},
                                            {4, 0x70, "Shift+F1"},
                                            {2, 0x77, "Ctrl+F8"},
                                            {0, 0x7C, "不明"},
                                            {2, 0x41, "Ctrl+不明"}})
        EXPECT_EQ(FormatHotKeyName({"", c.modifiers, c.key}), c.text) << c.modifiers << " " << c.key;
}

struct Pressed : HotKeyOwner {
    // One inner vector per press: id, modifiers, key. The id is cast to unsigned so that all three
    // fit in one element type.
    std::vector<std::vector<uint32_t>> presses;
    void HotKeyPressed(int id, uint32_t modifiers, uint32_t key) override {
        presses.push_back({static_cast<uint32_t>(id), modifiers, key});
    }
};

TEST(HotKeys, RegisterTakesTheCustomKeyOfAUserDefinedEntryAndSkipsWhatCannotBeHad) {
    Band band;
    band.load();
    // Entry 2 now holds only the mark, so the registration has to look in the custom set at the
    // same index for Ctrl+Shift+F9 (6, 0x78).
    band.hotKeys.Entries()[2] = {"ユーザ設定...", -1, -1};
    band.customHotKeys.Entries()[2] = {"", 6, 0x78};
    FakeHotKeyService service;
    service.takenElsewhere.insert({2, 0x76});  // Ctrl+F7 held by another program
    Pressed owner;
    // The ids are matched to the entries by index, and an id of 0 leaves its entry out, here F4.
    // There is one id more than there are entries.
    const std::vector<int> ids = {service.NewId(), 0, service.NewId(), service.NewId(), service.NewId()};
    // The return value counts the keys actually obtained, not the entries tried.
    EXPECT_EQ(RegisterHotKeys(band.hotKeys, band.customHotKeys, service, owner, ids), 1);
    // Entry 0 has no key, id 1 is 0, entry 3 is refused: only Ctrl+Shift+F9 is active.
    ASSERT_EQ(service.held.size(), 1u);
    EXPECT_EQ(service.held.begin()->first, ids[2]);
    // The registration also rewrites the entry: the mark is replaced by the real key, which is
    // what the save below then stores.
    EXPECT_EQ(band.hotKeys.Entries()[2], (HotKeyProfile{"", 6, 0x78}));
    EXPECT_TRUE(service.Press(6, 0x78));
    EXPECT_EQ(owner.presses, (std::vector<std::vector<uint32_t>>{{static_cast<uint32_t>(ids[2]), 6, 0x78}}));
    // A refused key is not passed on either, so nothing is added to the owner's presses.
    EXPECT_FALSE(service.Press(2, 0x76));

    band.save();
    EXPECT_EQ(profile::GetProfileInt("HotKeys", "HotKeyProfile.2.ModifierKeys", -99), 6);
    EXPECT_EQ(profile::GetProfileInt("HotKeys", "HotKeyProfile.2.VirtualKeyCode", -99), 0x78);
    EXPECT_EQ(profile::GetProfileInt("CustomHotKeys", "HotKeyProfile.2.VirtualKeyCode", -99), 0x78);
    // The next start reads the real key; the custom keys are built afresh, never read back.
    Band next;
    next.load();
    EXPECT_EQ(next.hotKeys.Entries()[2], (HotKeyProfile{"", 6, 0x78}));
    EXPECT_EQ(next.customHotKeys.Entries()[2], (HotKeyProfile{"Custom.2", 0, 0}));

    // The same service, owner and ids are passed as at the registration, so that what was taken
    // under them is released.
    UnregisterHotKeys(band.hotKeys, service, owner, ids);
    EXPECT_TRUE(service.held.empty());
    EXPECT_FALSE(service.Press(6, 0x78));
    // Registered again with the key free: F4 and F6 active too.
    service.takenElsewhere.clear();
    // Two are obtained: entry 2 with Ctrl+Shift+F9 and entry 3 with Ctrl+F7, which is no longer
    // taken. Entry 0 still has no key and entry 1 still has the id 0.
    EXPECT_EQ(RegisterHotKeys(band.hotKeys, band.customHotKeys, service, owner, ids), 2);
    EXPECT_EQ(service.held.count(ids[3]), 1u);
}

// The capture dialog driven through the dialog runner's hook with key events as a user types them.
struct CaptureRun {
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    // Whether the hook tries to accept at the end. It does so only when the dialog has OK enabled,
    // so a refused key gives Rejected even with this set.
    bool pressOk = true;
    QString current, shown;
    bool okEnabled = false;
    HotKeyProfile captured;
    int result = 0;

    // The hook plays the user inside runDialog: it notes the current key, types the keys, samples
    // OK and the new key's text, and returns the dialog's result. NewKey is read afterwards from
    // the dialog object, which is still alive then.
    void run(int index, const HotKeyProfileSet& hotKeys, const HotKeyProfileSet& custom) {
        ui::setDialogHook([this](QDialog& dialog) {
            // The cast is to a reference, so any other dialog arriving here throws instead of
            // being passed over.
            auto& d = dynamic_cast<CHotKeyDialog&>(dialog);
            current = d.CurrentKeyText();
            // OK has to start disabled; otherwise the current setting could be confirmed without a
            // key having been typed.
            EXPECT_FALSE(d.OkEnabled());
            for (const auto& [key, modifiers] : keys)
                QTest::keyClick(&d, key, modifiers);
            // OK is read only after the last key, so for a sequence of keys this is the state the
            // final one left behind.
            okEnabled = d.OkEnabled();
            shown = d.NewKeyText();
            if (pressOk && d.OkEnabled())
                return static_cast<int>(QDialog::Accepted);
            return static_cast<int>(QDialog::Rejected);
        });
        CHotKeyDialog dialog(index, hotKeys, custom);
        result = ui::runDialog(dialog);
        captured = dialog.NewKey();
        // The hook captures this object, so it is removed before the run ends; a later dialog
        // would otherwise call into a dead CaptureRun.
        ui::setDialogHook({});
    }
};

TEST(CHotKeyDialog, CapturesCtrlShiftF9AndRefusesF10AndF12) {
    useGlanceProfile();
    HotKeyProfileSet keys(kHotKeysSection);
    keys.LoadHotKeys();
    HotKeyProfileSet custom(kCustomHotKeysSection);
    custom.FillCustomDefaults();
    // It collects the message boxes for the whole test. The final check that there are none shows
    // that unsuitable keys are refused silently, unlike a key that is already in use.
    torvek_testing::PromptRecorder prompts;

    CaptureRun ctrlShiftF9;
    ctrlShiftF9.keys = {{Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier}};
    // Index 2 is the profile being edited, whose present key F6 appears as the current text.
    ctrlShiftF9.run(2, keys, custom);
    EXPECT_EQ(ctrlShiftF9.current, "F6");
    EXPECT_EQ(ctrlShiftF9.result, QDialog::Accepted);
    EXPECT_EQ(ctrlShiftF9.shown, "Ctrl+Shift+F9");
    EXPECT_EQ(ctrlShiftF9.captured, (HotKeyProfile{"", 6, 0x78}));

    struct Case { Qt::Key key; bool ok; };
    // F11 on its own is accepted while F10 and F12 are not, so the refusal concerns single keys
    // and not the upper end of the row. A letter without modifiers is refused too.
    for (const Case& c : std::vector<Case>{{Qt::Key_F10, false}, {Qt::Key_F12, false}, {Qt::Key_F11, true},
                                           {Qt::Key_A, false}, {Qt::Key_F1, true}}) {
        CaptureRun run;
        run.keys = {{c.key, Qt::NoModifier}};
        run.run(2, keys, custom);
        EXPECT_EQ(run.okEnabled, c.ok) << c.key;
    }
    // A good key followed by F12 leaves OK disabled; Enter then confirms nothing.
    CaptureRun thenF12;
    thenF12.keys = {{Qt::Key_F11, Qt::NoModifier}, {Qt::Key_F12, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}};
    // With pressOk off the hook ends with Rejected in any case, so okEnabled, read after the
    // Return key, is what tells that F12 took back the good key.
    thenF12.pressOk = false;
    thenF12.run(2, keys, custom);
    EXPECT_FALSE(thenF12.okEnabled);
    EXPECT_EQ(thenF12.result, QDialog::Rejected);
    EXPECT_TRUE(prompts.messages.empty());
}

// A key counts as used when another profile has it in either set, while the edited profile's own
// keys do not stand in the way.
TEST(CHotKeyDialog, RefusesAKeyAnotherProfileUsesWithItsMessage) {
    useGlanceProfile();
    HotKeyProfileSet keys(kHotKeysSection);
    keys.LoadHotKeys();
    HotKeyProfileSet custom(kCustomHotKeysSection);
    custom.FillCustomDefaults();
    custom.Entries()[1] = {"", 2, 0x70};  // profile 1's user-defined key Ctrl+F1
    // Profile 3 is switched to the user-defined mark with Shift+F3 (4, 0x72) behind it. That
    // overwrites its default Ctrl+F7, which is why that key is free further down.
    keys.Entries()[3] = {"ユーザ設定...", -1, -1};
    custom.Entries()[3] = {"", 4, 0x72};
    torvek_testing::PromptRecorder prompts;

    CaptureRun f4;
    f4.keys = {{Qt::Key_F4, Qt::NoModifier}};
    // F4 is the fixed key of profile 1, so this run collides with the hot-key set; the custom set
    // is tried below through IsHotKeyFree.
    f4.run(3, keys, custom);
    EXPECT_EQ(f4.current, "Shift+F3");  // the user-defined key, not the mark
    EXPECT_FALSE(f4.okEnabled);
    EXPECT_EQ(f4.result, QDialog::Rejected);
    EXPECT_EQ(prompts.messages,
              (std::vector<std::string>{"ホットキー設定は既に使用されています。別の設定を入力してください。"}));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].icon, ui::Icon::Warning);

    // The dialog is built but not run, since IsHotKeyFree needs only the index and the two sets.
    CHotKeyDialog dialog(3, keys, custom);
    // Profile 1's entry in `keys` is still F4 and not the mark, yet its custom key counts as used
    // all the same.
    EXPECT_FALSE(dialog.IsHotKeyFree(2, 0x70));  // another profile's custom key
    EXPECT_TRUE(dialog.IsHotKeyFree(4, 0x72));   // its own custom key
    EXPECT_TRUE(dialog.IsHotKeyFree(2, 0x76));   // Ctrl+F7: profile 3 gave it up for its own key
    // The pair 0, 0 means no key, so it is never offered as a free one.
    EXPECT_FALSE(dialog.IsHotKeyFree(0, 0));
    EXPECT_FALSE(dialog.IsHotKeyFree(0, 0x75));  // F6 of profile 2
}

// ---- the options sheet

// Runs the sheet over a loaded band: `sheet` plays the user in it; a key capture opened from a page
// gets `capture` (its keys; OK when it enables OK, else cancelled).
struct OptionsRun {
    // Called once the sheet has been opened. If it returns without a successful OK, the sheet's
    // result stays Rejected, which is how a test cancels.
    std::function<void(CDirectoryOptionDialog&)> sheet;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> capture;
    // Read anew at each capture, so a test can change it between two captures in the same sheet.
    bool captureOk = true;
    int captures = 0;

    // One hook serves both dialogs. When the sheet callback picks the user-defined choice, the
    // page opens the capture dialog and the hook is entered a second time, inside the first call,
    // where the cast below tells the two apart.
    bool run(Band& band) {
        ui::setDialogHook([this](QDialog& dialog) {
            if (auto* d = dynamic_cast<CHotKeyDialog*>(&dialog)) {
                ++captures;
                for (const auto& [key, modifiers] : capture)
                    QTest::keyClick(d, key, modifiers);
                return static_cast<int>(captureOk && d->OkEnabled() ? QDialog::Accepted : QDialog::Rejected);
            }
            auto& s = dynamic_cast<CDirectoryOptionDialog&>(dialog);
            sheet(s);
            // The result is whatever the sheet itself set, so an OK that it refused is passed on
            // as Rejected.
            return s.result();
        });
        // The band's target box goes along because a new target on page 0 has to show up there as
        // well.
        const bool ok = ShowSearchOptions(band.engines, band.profiles, band.hotKeys, band.customHotKeys,
                                          &band.targetBox);
        ui::setDialogHook({});
        return ok;
    }
};

// Clicking the button rather than calling accept sends the test through the sheet's own checks,
// which may refuse to close.
void ok(CDirectoryOptionDialog& sheet) { sheet.OkButton()->click(); }

// The user picks the fixed choice in the page's hot-key box.
void chooseHotKey(CDirectoryOptionPage& page, int choice) {
    // The item is looked up by its choice number, not by its row, because keys used by other pages
    // are left out. With the choices 0, 2, 4 and 5 on offer, choice 4 is in row 2.
    QComboBox* box = page.HotKeyBox();
    const int item = box->findData(choice);
    // A failed assertion leaves only this function, so the caller carries on with the box
    // unchanged.
    ASSERT_GE(item, 0) << choice;
    box->setCurrentIndex(item);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test sends it
    // itself. Without it the page would not learn of the pick and no capture dialog would open.
    Q_EMIT box->activated(item);
}

// Gives the choice numbers in row order, so a comparison checks the order of the offer as well as
// its content.
std::vector<int> offeredChoices(const CDirectoryOptionPage& page) {
    std::vector<int> out;
    for (int i = 0; i < page.HotKeyBox()->count(); ++i) out.push_back(page.HotKeyBox()->itemData(i).toInt());
    return out;
}

TEST(SearchOptions, APageListsTheTargetsThe47PrefecturesAnd14GenresWithTheProfilesChecks) {
    Band band;
    band.load();
    SearchProfile p = *band.profiles.Find("SearchProfile.1");
    p.SearchTarget = "名称ヨミ";
    p.fCheckPrefCode = true;
    // The valid codes run from 1 to 47. -3 and 60 match no item, and they must neither check
    // anything nor survive the OK.
    p.PrefCodes = {1, 47, -3, 60};
    // The codes are in reverse list order and the genre filter is off, to show that the checks are
    // still displayed and later stored sorted.
    p.GenreCodes = {"TKFF", "TK0A"};
    band.profiles.Replace("SearchProfile.1", p);
    OptionsRun run;
    run.sheet = [](CDirectoryOptionDialog& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "検索の設定");
        CDirectoryOptionPage& page0 = *sheet.Page(0);
        // isHidden reports an explicit hide and does not depend on the sheet being on screen. Page
        // 0 belongs to the band's own search and offers no hot key.
        EXPECT_TRUE(page0.HotKeyBox()->isHidden());
        EXPECT_TRUE(page0.HotKeyLabel()->isHidden());
        ASSERT_TRUE(sheet.SelectPage(1));
        CDirectoryOptionPage& page = *sheet.Page(1);
        EXPECT_FALSE(page.HotKeyBox()->isHidden());
        ASSERT_EQ(page.TargetBox()->count(), 6);
        EXPECT_EQ(page.TargetBox()->itemText(5), "郵便番号");
        EXPECT_EQ(page.TargetBox()->currentText(), "名称ヨミ");
        ASSERT_EQ(page.PrefList()->count(), 47);
        EXPECT_EQ(page.PrefList()->item(0)->text(), "北海道");
        EXPECT_EQ(page.PrefList()->item(12)->text(), "東京都");
        EXPECT_EQ(page.PrefList()->item(46)->text(), "沖縄県");
        // A prefecture's code is its row plus 1, so row 46 holds 47 and row 12, "東京都", holds 13.
        EXPECT_EQ(page.PrefList()->item(46)->data(Qt::UserRole).toInt(), 47);
        ASSERT_EQ(page.GenreList()->count(), 14);
        EXPECT_EQ(page.GenreList()->item(0)->text(), "駅・交通関連");
        EXPECT_EQ(page.GenreList()->item(13)->data(Qt::UserRole).toString(), "TKFF");
        std::vector<int> checked;
        for (int i = 0; i < 47; ++i)
            if (page.PrefList()->GetCheck(i)) checked.push_back(i);
        EXPECT_EQ(checked, (std::vector<int>{0, 46}));
        // "TK0A" is in row 9 and "TKFF" in the last row, 13. Genres are therefore matched by their
        // code text, not by a number worked out from the row.
        EXPECT_TRUE(page.GenreList()->GetCheck(9));
        EXPECT_TRUE(page.GenreList()->GetCheck(13));
        EXPECT_TRUE(page.PrefCheck()->isChecked());
        EXPECT_TRUE(page.PrefList()->isEnabled());
        EXPECT_FALSE(page.GenreCheck()->isChecked());
        // A filter that is off disables its list but leaves the checks in it.
        EXPECT_FALSE(page.GenreList()->isEnabled());
        EXPECT_EQ(page.HotKeyBox()->currentText(), "F4");
        ok(sheet);
    };
    ASSERT_TRUE(run.run(band));
    // OK takes the checks in list order; the genre list keeps its codes in list order too.
    const SearchProfile& stored = *band.profiles.Find("SearchProfile.1");
    EXPECT_EQ(stored.PrefCodes, (std::vector<int32_t>{1, 47}));
    // The genres are stored even though their filter is off, because something is checked. The
    // case with nothing checked is covered further down.
    EXPECT_EQ(stored.GenreCodes, (std::vector<std::string>{"TK0A", "TKFF"}));
}

TEST(SearchOptions, APhoneTargetDisablesBothFiltersAndAnEmptyFilterThenDoesNotBlock) {
    Band band;
    band.load();
    torvek_testing::PromptRecorder prompts;
    OptionsRun run;
    run.sheet = [](CDirectoryOptionDialog& sheet) {
        CDirectoryOptionPage& page = *sheet.Page(0);
        // The default profile has the filter off, so one click turns it on.
        page.PrefCheck()->click();  // the filter on, no prefecture checked
        EXPECT_TRUE(page.PrefList()->isEnabled());
        page.TargetBox()->setCurrentIndex(2);  // 電話番号
        for (QWidget* w : std::vector<QWidget*>{page.PrefCheck(), page.PrefList(), page.GenreCheck(), page.GenreList()})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // Leaving the page is allowed although the prefecture filter is checked and empty: with a
        // phone target the filter does not apply. With a name target the same state is refused, as
        // the next test shows.
        EXPECT_TRUE(sheet.SelectPage(3));
        ok(sheet);
    };
    ASSERT_TRUE(run.run(band));
    EXPECT_TRUE(prompts.messages.empty());
    const SearchProfile& p0 = *band.profiles.Find("SearchProfile.0");
    EXPECT_EQ(p0.SearchTarget, "電話番号");
    // Disabling the control does not clear it, so the flag is stored as on together with its empty
    // list.
    EXPECT_TRUE(p0.fCheckPrefCode);
    EXPECT_TRUE(p0.PrefCodes.empty());
    // Page 0 edits the target of the band, so its new choice is carried over into the band's box
    // on OK.
    EXPECT_EQ(band.targetBox.currentText(), "電話番号");
}

TEST(SearchOptions, AnApplyingFilterWithNothingCheckedKeepsThePage) {
    Band band;
    band.load();
    torvek_testing::PromptRecorder prompts;
    OptionsRun run;
    run.sheet = [](CDirectoryOptionDialog& sheet) {
        CDirectoryOptionPage& page = *sheet.Page(0);
        page.PrefCheck()->click();
        // The check runs when a page is left, not only at OK, and a refusal keeps the active page
        // where it was.
        EXPECT_FALSE(sheet.SelectPage(1));
        EXPECT_EQ(sheet.ActivePage(), 0);
        // Row 12 is code 13. This satisfies the first filter, so the next refusal can only come
        // from the genres.
        page.PrefList()->SetCheck(12, true);
        page.GenreCheck()->click();
        ok(sheet);  // refused: the genre filter is empty
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
        page.GenreList()->SetCheck(0, true);
        ok(sheet);
    };
    ASSERT_TRUE(run.run(band));
    // One message for each refused attempt: the page change complained about the prefectures, the
    // first OK about the genres.
    EXPECT_EQ(prompts.messages, (std::vector<std::string>{"最低ひとつの県を選択してください。",
                                                          "最低ひとつのジャンルを選択してください。"}));
    const SearchProfile& p0 = *band.profiles.Find("SearchProfile.0");
    EXPECT_EQ(p0.PrefCodes, (std::vector<int32_t>{13}));
    EXPECT_EQ(p0.GenreCodes, (std::vector<std::string>{"TK01"}));
}

// When a filter is off and its list has no check left, OK keeps the codes stored before instead of
// replacing them with an empty list.
TEST(SearchOptions, AFilterTurnedOffWithEverythingUncheckedKeepsItsList) {
    Band band;
    band.load();
    SearchProfile p = *band.profiles.Find("SearchProfile.0");
    p.fCheckPrefCode = true;
    p.PrefCodes = {13, 14};
    band.profiles.Replace("SearchProfile.0", p);
    OptionsRun run;
    run.sheet = [](CDirectoryOptionDialog& sheet) {
        CDirectoryOptionPage& page = *sheet.Page(0);
        page.PrefCheck()->click();
        EXPECT_FALSE(page.PrefList()->isEnabled());
        // SetCheck works on the disabled list as well. Rows 12 and 13 are the stored codes 13 and
        // 14, so nothing is left checked.
        page.PrefList()->SetCheck(12, false);
        page.PrefList()->SetCheck(13, false);
        ok(sheet);
    };
    ASSERT_TRUE(run.run(band));
    const SearchProfile& p0 = *band.profiles.Find("SearchProfile.0");
    EXPECT_FALSE(p0.fCheckPrefCode);
    EXPECT_EQ(p0.PrefCodes, (std::vector<int32_t>{13, 14}));
}

TEST(SearchOptions, OkAfterOnlyPage2WasShownChangesProfile2Alone) {
    Band band;
    band.load();
    // A copy, not a reference, since the OK changes the band's own set.
    const SearchProfileSet before = band.profiles;
    OptionsRun run;
    run.sheet = [](CDirectoryOptionDialog& sheet) {
        ASSERT_TRUE(sheet.SelectPage(2));
        sheet.Page(2)->TargetBox()->setCurrentIndex(1);
        ok(sheet);
    };
    ASSERT_TRUE(run.run(band));
    for (int n : {0, 1, 3})
        EXPECT_EQ(*band.profiles.Find(SearchProfileName(n)), *before.Find(SearchProfileName(n))) << n;
    EXPECT_EQ(band.profiles.Find("SearchProfile.2")->SearchTarget, "名称ヨミ");
    // Page 0 was shown too (the sheet opens on it) but kept its target: the band's box is untouched.
    EXPECT_EQ(band.targetBox.currentIndex(), 0);

    // Cancel changes nothing, whatever was done in the sheet.
    OptionsRun cancel;
    cancel.sheet = [](CDirectoryOptionDialog& sheet) {
        sheet.Page(0)->TargetBox()->setCurrentIndex(5);
        ASSERT_TRUE(sheet.SelectPage(1));
        // The cancelled run changes a target on one page and a hot key on another, so the check
        // covers the profiles as well as the key entries.
        chooseHotKey(*sheet.Page(1), 4);
    };
    const SearchProfileSet afterOk = band.profiles;
    const auto keys = band.hotKeys.Entries();
    EXPECT_FALSE(cancel.run(band));
    EXPECT_EQ(band.profiles.Profiles(), afterOk.Profiles());
    EXPECT_EQ(band.hotKeys.Entries(), keys);
}

// The offer of a page depends on what the other pages hold at that moment in the open sheet, not
// on the stored entries, so the box has to be filled again when its page is selected.
TEST(SearchOptions, AKeyGivenUpOnPage1IsOfferedAgainOnPages2And3) {
    Band band;
    band.load();
    OptionsRun run;
    run.sheet = [](CDirectoryOptionDialog& sheet) {
        ASSERT_TRUE(sheet.SelectPage(2));
        // F4 (page 1's) and Ctrl+F7 (page 3's) are not offered on page 2.
        EXPECT_EQ(offeredChoices(*sheet.Page(2)), (std::vector<int>{0, 2, 4, 5}));
        EXPECT_EQ(sheet.Page(2)->HotKeyBox()->currentData().toInt(), 2);
        ASSERT_TRUE(sheet.SelectPage(1));
        chooseHotKey(*sheet.Page(1), 4);  // Ctrl+F8
        EXPECT_EQ(sheet.Page(1)->HotKeyBox()->currentText(), "Ctrl+F8");
        ASSERT_TRUE(sheet.SelectPage(2));
        // Page 1 has swapped F4 for Ctrl+F8, so choice 1 is back and 4 is gone. Choice 3 is still
        // held by page 3, and 2 is this page's own.
        EXPECT_EQ(offeredChoices(*sheet.Page(2)), (std::vector<int>{0, 1, 2, 5}));
        ASSERT_TRUE(sheet.SelectPage(3));
        EXPECT_EQ(offeredChoices(*sheet.Page(3)), (std::vector<int>{0, 1, 3, 5}));
        ok(sheet);
    };
    ASSERT_TRUE(run.run(band));
    EXPECT_EQ(band.hotKeys.Entries()[1], (HotKeyProfile{"Ctrl+F8", 2, 0x77}));
    // A fixed choice leaves no key in the custom set for this profile.
    EXPECT_EQ(band.customHotKeys.Entries()[1], HotKeyProfile{});
}

TEST(SearchOptions, AUserDefinedKeyIsRegisteredAndSavedAsItsRealKey) {
    Band band;
    band.load();
    OptionsRun run;
    run.capture = {{Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier}};
    run.sheet = [](CDirectoryOptionDialog& sheet) {
        ASSERT_TRUE(sheet.SelectPage(2));
        // Picking this choice opens the capture dialog at once, and the hook answers it with the
        // keys in `capture`.
        chooseHotKey(*sheet.Page(2), kChoiceUserDefined);
        EXPECT_EQ(sheet.Page(2)->HotKeyBox()->currentData().toInt(), kChoiceUserDefined);
        ok(sheet);
    };
    ASSERT_TRUE(run.run(band));
    EXPECT_EQ(run.captures, 1);
    // On OK the entry holds only the mark and the captured key goes to the custom set. The two
    // come together at the registration.
    EXPECT_EQ(band.hotKeys.Entries()[2], (HotKeyProfile{"ユーザ設定...", -1, -1}));
    EXPECT_EQ(band.customHotKeys.Entries()[2], (HotKeyProfile{"", 6, 0x78}));

    FakeHotKeyService service;
    Pressed owner;
    const std::vector<int> ids = {service.NewId(), service.NewId(), service.NewId(), service.NewId()};
    // F4, Ctrl+Shift+F9 and Ctrl+F7 are obtained; entry 0 has no key.
    EXPECT_EQ(RegisterHotKeys(band.hotKeys, band.customHotKeys, service, owner, ids), 3);
    EXPECT_TRUE(service.Press(6, 0x78));
    // The save comes after the registration, which has put the real key in place of the mark, so
    // the stored entry is 6 and 0x78 rather than the -1 pair.
    band.save();
    EXPECT_EQ(profile::GetProfileInt("HotKeys", "HotKeyProfile.2.ModifierKeys", -99), 6);
    EXPECT_EQ(profile::GetProfileInt("HotKeys", "HotKeyProfile.2.VirtualKeyCode", -99), 0x78);
    EXPECT_EQ(profile::GetProfileInt("CustomHotKeys", "HotKeyProfile.2.VirtualKeyCode", -99), 0x78);
}

TEST(SearchOptions, ACapturedFixedKeyIsTheFixedChoiceAndACancelledCaptureChangesNothing) {
    Band band;
    band.load();
    OptionsRun run;
    // Ctrl+F8 is also fixed choice 4, so capturing it must select that item instead of the
    // user-defined one.
    run.capture = {{Qt::Key_F8, Qt::ControlModifier}};
    // The run is captured by reference so that the callback can switch the second capture to a
    // cancel while the sheet is open.
    run.sheet = [&run](CDirectoryOptionDialog& sheet) {
        ASSERT_TRUE(sheet.SelectPage(3));
        CDirectoryOptionPage& page = *sheet.Page(3);
        chooseHotKey(page, kChoiceUserDefined);
        EXPECT_EQ(page.HotKeyBox()->currentText(), "Ctrl+F8");
        run.captureOk = false;
        chooseHotKey(page, kChoiceUserDefined);
        // The box was moved to the user-defined item before the capture opened, so a cancel has to
        // put the earlier choice back.
        EXPECT_EQ(page.HotKeyBox()->currentText(), "Ctrl+F8");
        ok(sheet);
    };
    ASSERT_TRUE(run.run(band));
    // Both picks opened the dialog, so the unchanged text after the second one comes from the
    // cancel and not from a capture that never took place.
    EXPECT_EQ(run.captures, 2);
    EXPECT_EQ(band.hotKeys.Entries()[3], (HotKeyProfile{"", 2, 0x77}));
    // A captured key that turns out to be a fixed one is kept in the hot-key entry alone, and the
    // custom entry stays empty.
    EXPECT_EQ(band.customHotKeys.Entries()[3], HotKeyProfile{});
}

}  // namespace
