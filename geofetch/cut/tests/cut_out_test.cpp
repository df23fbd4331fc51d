// The cut-out as clients drive it: the map-disc source's IMomIO members, end to end on a built map
// folder, with the cut-out opened again by the map-file source.
#include "geofetch/cut/cut_progress.h"
#include "geofetch/cut/tests/cut_fixture.h"
#include "geofetch/cut/unit_size_table.h"
#include "geofetch/source/mom_io_interface.h"
#include "geofetch/source/tk2_mom_io.h"
#include "geofetch/tkcontrol/control_tables.h"
#include "geofetch/wrap/mom_io_wrap.h"
#include "geostore/byte_order.h"
#include "geostore/model/mom_object.h"
#include "geostore/model/mom_set.h"
#include "geostore/scale_level.h"
#include "geostore/unit/mom_unit_code.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "testing/installed_maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace {

using namespace cut_testing;
using com::HRESULT;

// A safe array of unit objects, lower bound 1, as VT_ARRAY | VT_UNKNOWN or VT_ARRAY | VT_DISPATCH.
com::Variant unitsOf(const std::vector<CTKUnitCode>& codes, com::VARTYPE element = com::VT_UNKNOWN) {
    // With the lower bound 1, valid indexes run from 1 to the number of codes, so a reader that
    // assumes 0 would go wrong.
    com::SafeArray array(element, uint32_t(codes.size()), 1);
    for (size_t i = 0; i < codes.size(); ++i) {
        auto unit = com::make<CMomUnitCode>(codes[i]);
        if (element == com::VT_DISPATCH) {
            // The cast selects the dispatch form of the variant, so that the element type agrees
            // with the type the array was created with.
            array.set(1 + int32_t(i), com::Variant(static_cast<com::IDispatch*>(unit.get())));
        } else {
            array.set(1 + int32_t(i), com::Variant(unit->identity()));
        }
    }
    return com::Variant(std::move(array));
}

// Every progress call of every cut-out, in order.
struct ProgressLog {
    // Filled only when a progress object is destroyed, so it is complete once CreateChild has
    // returned, not while it runs.
    std::vector<std::string> calls;
    int made = 0;
    // Receives the position and the function that cancels the running cut-out.
    std::function<void(int, const std::function<void()>&)> onPos;
};

// Keeps its own calls while it lives and hands them to the shared log at the end, because the
// cut-out owns and destroys the progress object before a test can look at it. The log is held by
// shared pointer, so it outlasts both.
class LoggingProgress : public RecordingProgress {
public:
    LoggingProgress(std::shared_ptr<ProgressLog> log, std::function<void()> cancel)
        : log_(std::move(log)), cancel_(std::move(cancel)) {
        // The lambda captures `this`, so the object has to stay at one address; the factory
        // creates it on the heap. It reads the log's onPos at each call, which lets a test change
        // the action between runs.
        onPos = [this](int p) {
            if (log_->onPos) log_->onPos(p, cancel_);
        };
    }
    ~LoggingProgress() override { log_->calls.insert(log_->calls.end(), calls.begin(), calls.end()); }

private:
    std::shared_ptr<ProgressLog> log_;
    std::function<void()> cancel_;
};

// Replaces the process-wide progress factory for one scope and puts the previous one back at the
// end, so that later tests are not affected.
class InstalledFactory {
public:
    explicit InstalledFactory(std::shared_ptr<ProgressLog> log) {
        previous_ = cutout::SetCutProgressFactory([log](std::function<void()> cancel) {
            ++log->made;
            return std::make_unique<LoggingProgress>(log, std::move(cancel));
        });
    }
    ~InstalledFactory() { cutout::SetCutProgressFactory(previous_); }

private:
    cutout::CutProgressFactory previous_;
};

// Takes over the caller's reference and releases the set after reading it. A null set gives an
// empty result, and objects with equal codes count once.
std::set<uint32_t> codesOf(CMomSet* set) {
    std::set<uint32_t> codes;
    for (int i = 0; set && i < set->GetCount(); ++i) codes.insert(set->GetAt(i)->GetCode());
    if (set) set->Release();
    return codes;
}

// The parameter chooses the layout of the source map: true for the newer one, false for the older
// one.
class CutOutTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        builder = sourceBuilder(GetParam());
        source = dataRoot() / "source";
        builder.write(source);
        object = com::make<CTK2MomIO>();
        ASSERT_TRUE(object->Init(source.c_str()));
        io = static_cast<XMomIO*>(object.get());
        // The source is opened a second time through a separate control, from which the tests work
        // out expected sizes without asking the object under test.
        ASSERT_EQ(control.opInitialize(source.c_str(), true), 0);
    }
    // Turns the record's size in bytes into 8-byte pages, so 4,096 bytes are 512 pages.
    int64_t pages(const CTKUnitCode& parent) { return control.opGetUnitSize(parent, false) / 8; }
    int64_t tableBytes() {
        int64_t bytes = 0;
        for (uint32_t tag : {tagBE("CCMT"), tagBE("PLMT"), tagBE("XTRA")}) {
            uint32_t size = 0;
            EXPECT_TRUE(control.opGetTable(tag, nullptr, nullptr, &size));
            bytes += size;
        }
        return bytes;
    }
    HRESULT createChild(const com::Variant& units, const fs::path& dest, int32_t flags, int32_t enableUI = 0) {
        com::Bstr text(dest.string());
        return io->CreateChild(units, text.get(), flags, enableUI);
    }
    int32_t diskSpace(const com::Variant& units, int32_t flags) {
        // Starts at -1 so that a call which leaves the output alone cannot pass for a size.
        int32_t space = -1;
        EXPECT_EQ(io->GetDiskSpace(units, flags, com::VARIANT_FALSE, &space), com::S_OK);
        return space;
    }
    // Counts the units with any selection mark over the five groups. Without a table it answers 0
    // as well.
    int selectedInSource() {
        const CUnitSizeTable* t = object->GetUnitSizeTable();
        int n = 0;
        for (int g = 0; t && g < 5; ++g) {
            for (int i = 0; i < t->GetCount(g); ++i) n += t->GetSelection(g, i) != 0;
        }
        return n;
    }

    MapFolderBuilder builder;
    fs::path source;
    com::Ptr<CTK2MomIO> object;
    IMomIO* io = nullptr;
    TKControl control;
};

TEST_P(CutOutTest, InitLoadsTheUnitSizeTable) {
    ASSERT_NE(object->GetUnitSizeTable(), nullptr);
    // Group 4 holds the three level-10 units: two under Tokyo and one under the eastern unit.
    EXPECT_EQ(object->GetUnitSizeTable()->GetCount(4), 3);
    MapFolderBuilder without = sourceBuilder(GetParam());
    // A source without the table still opens as a map; only cutting out is unavailable.
    without.writeUnitSizeTable = false;
    without.write(dataRoot() / "nosize");
    CTK2MomIO other;
    ASSERT_TRUE(other.Init((dataRoot() / "nosize").c_str()));
    EXPECT_EQ(other.GetUnitSizeTable(), nullptr);
    EXPECT_FALSE(other.CanCreateChild());
}

TEST_P(CutOutTest, CutOutOpensAsAMapWithTheKeptUnits) {
    const com::Variant units = unitsOf({tokyo(kLevel6)});
    // With flags 10 the selected level-6 unit brings its level-10 children along, so all three
    // records count. The tests that pass flags 2 expect the selected unit alone.
    const int64_t p = pages(tokyo(kLevel6)) + pages(tokyoChild(0, 0)) + pages(tokyoChild(1, 0));
    // The estimate charges 9 bytes for each 8-byte page: 100 pages count as 900 bytes although
    // they hold 800.
    EXPECT_EQ(diskSpace(units, 10), 2048 + 9 * p + tableBytes());
    const fs::path dest = dataRoot() / "cut";
    ASSERT_EQ(createChild(units, dest, 10), com::S_OK);
    EXPECT_TRUE(fs::exists(dest / "table.lst"));
    EXPECT_TRUE(fs::exists(dest / "torvek.dat"));
    // The caller's array is still its own.
    EXPECT_EQ(units.vt, com::VT_ARRAY | com::VT_UNKNOWN);
    EXPECT_EQ(com::SafeArray::copyOf(units.parray).size(), 1u);

    // The source keeps no selection; an empty list needs the header and the tables only.
    EXPECT_EQ(selectedInSource(), 0);
    // This would come out larger if marks from the cut-out before it were still set.
    EXPECT_EQ(diskSpace(unitsOf({}), 10), 2048 + tableBytes());

    CTK2MomIO cut;
    ASSERT_TRUE(cut.Init(dest.c_str()));
    EXPECT_STREQ(cut.GetTitle(), "Test map");
    EXPECT_FALSE(cut.CanCreateChild());  // the copied tables did not include a unit-size table
    auto load = [&](const CTKUnitCode& unit) {
        // The point lies one step inside the corner in both directions, so it cannot fall to a
        // neighbour that shares the edge.
        const CTKPoint256 at = unit.opGetCorner();
        return codesOf(cut.Load(CMomIO::FigureData, CMomIO::NoRaster, at.x + 1, at.y + 1, GetMomScale(unit.mask)));
    };
    // The Tokyo unit also holds the FPBD polygon 61, but a FigureData load answers only the DPBD
    // code 6.
    EXPECT_EQ(load(tokyo(kLevel6)), std::set<uint32_t>{6});
    EXPECT_EQ(load(tokyoChild(0, 0)), std::set<uint32_t>{10});
    EXPECT_EQ(load(tokyoChild(1, 0)), std::set<uint32_t>{10});
    EXPECT_TRUE(load(east6()).empty());
    EXPECT_TRUE(load(eastChild()).empty());
    // The children come along with the selection, but the level-2 unit above it does not.
    EXPECT_TRUE(load(tokyo(kLevel2)).empty());
    // The source itself still has them all.
    const CTKPoint256 e = east6().opGetCorner();
    EXPECT_EQ(codesOf(object->Load(CMomIO::FigureData, CMomIO::NoRaster, e.x + 1, e.y + 1, GetMomScale(kLevel6))),
              std::set<uint32_t>{66});
}

TEST_P(CutOutTest, ClientsCutOutThroughTheInstalledMapsWrapper) {
    // The map has to be installed before the wrapper's Init, so that the wrapper finds it as a
    // source.
    torvek_testing::installMap(0, 1, source.string());
    CMomIOWrap wrap;
    ASSERT_TRUE(wrap.Init());
    EXPECT_TRUE(wrap.CurrentlyCreateChild());
    const com::Variant maps = wrap.GetCurrentMaps();
    ASSERT_EQ(maps.vt, com::VT_ARRAY | com::VT_UNKNOWN);
    com::Variant first = com::SafeArray::copyOf(maps.parray).at(0);
    ASSERT_EQ(first.vt, com::VT_UNKNOWN);
    // The array holds plain unknown pointers, so a client has to query each element for IMomIO.
    com::Ptr<IMomIO> disc = com::Ptr<com::IUnknown>(first.punkVal).query<IMomIO>();
    ASSERT_TRUE(disc);
    com::VARIANT_BOOL can = 0;
    ASSERT_EQ(disc->CanCreateChild(&can), com::S_OK);
    EXPECT_EQ(can, com::VARIANT_TRUE);

    // Units given as dispatch pointers are marked like unknown ones.
    const fs::path dest = dataRoot() / "wrapped";
    com::Bstr text(dest.string());
    // The two units are of different levels, and the eastern child is selected without its level-6
    // parent. Each is marked in its own right.
    ASSERT_EQ(disc->CreateChild(unitsOf({tokyo(kLevel6), eastChild()}, com::VT_DISPATCH), text.get(), 2, 0), com::S_OK);
    CTK2MomIO cut;
    ASSERT_TRUE(cut.Init(dest.c_str()));
    const CTKPoint256 t = tokyo(kLevel6).opGetCorner(), c = eastChild().opGetCorner(), d = tokyoChild(0, 0).opGetCorner();
    EXPECT_EQ(codesOf(cut.Load(CMomIO::FigureData, CMomIO::NoRaster, t.x + 1, t.y + 1, GetMomScale(kLevel6))),
              std::set<uint32_t>{6});
    EXPECT_EQ(codesOf(cut.Load(CMomIO::FigureData, CMomIO::NoRaster, c.x + 1, c.y + 1, GetMomScale(kLevel10))),
              std::set<uint32_t>{110});
    // Flags 2 leave out the children of the selected Tokyo unit, so this place is empty in the
    // cut-out.
    EXPECT_TRUE(codesOf(cut.Load(CMomIO::FigureData, CMomIO::NoRaster, d.x + 1, d.y + 1, GetMomScale(kLevel10))).empty());
    // The wrapper answers for the unit through the source.
    auto unit = com::make<CMomUnitCode>(tokyo(kLevel6));
    EXPECT_TRUE(wrap.IsDataAvailable(unit.get()));
}

// A cut-out written far below the root, at a path longer than the 260 bytes of the other system,
// is listed as an installed map and read back through the wrapper.
TEST_P(CutOutTest, ACutOutAtALongPathIsReadThroughTheWrapper) {
    // Each pass below adds a separator and 60 characters, 61 bytes, so the path ends between 601
    // and 661 bytes. Each single name stays within the usual 255-byte limit, so only the total
    // length is put to the test.
    fs::path dest = dataRoot() / "deep";
    while (dest.string().size() <= 600) dest /= std::string(60, 'c');
    ASSERT_EQ(createChild(unitsOf({tokyo(kLevel6)}), dest, 10), com::S_OK);
    ASSERT_TRUE(fs::exists(dest / "torvek.dat"));

    torvek_testing::installMap(0, 1, dest.string());
    CMomIOWrap wrap;
    ASSERT_TRUE(wrap.Init());
    ASSERT_EQ(wrap.GetCount(), 1);
    // Compares the text of the path, which must come back whole and not cut at some fixed length.
    EXPECT_EQ(std::string(wrap.GetSources()[0]->GetPathName()), dest.string());
    auto load = [&](const CTKUnitCode& unit) {
        const CTKPoint256 at = unit.opGetCorner();
        return codesOf(wrap.Load(CMomIO::FigureData, CMomIO::NoRaster, at.x + 1, at.y + 1, GetMomScale(unit.mask)));
    };
    EXPECT_EQ(load(tokyo(kLevel6)), std::set<uint32_t>{6});
    EXPECT_EQ(load(tokyoChild(0, 0)), std::set<uint32_t>{10});
    EXPECT_TRUE(load(east6()).empty());  // not cut out
}

INSTANTIATE_TEST_SUITE_P(Layouts, CutOutTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Newer" : "Older"; });

// A class of its own lets these tests be instantiated for the newer layout only, while those of
// CutOutTest run for both.
class CutOutMembers : public CutOutTest {};

TEST_P(CutOutMembers, GetDiskSpaceCountsOnlyTheLatestList) {
    std::vector<bool> cursor;
    // The hook refers to the local vector, so it has to be taken out again before the test ends.
    SetMomWaitCursorHook([&](bool on) { cursor.push_back(on); });
    EXPECT_EQ(diskSpace(unitsOf({tokyo(kLevel6)}), 2), 2048 + 9 * pages(tokyo(kLevel6)) + tableBytes());
    SetMomWaitCursorHook(nullptr);
    // The wait cursor is switched on once and off once around a single call.
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
    // The Tokyo unit from the call before no longer counts: each call starts from an empty
    // selection.
    EXPECT_EQ(diskSpace(unitsOf({east6()}), 2), 2048 + 9 * pages(east6()) + tableBytes());
    EXPECT_EQ(diskSpace(unitsOf({east6()}, com::VT_DISPATCH), 2), 2048 + 9 * pages(east6()) + tableBytes());
    // Elements that are no units and other variant types mark nothing.
    com::SafeArray mixed(com::VT_UNKNOWN, 2, 0);
    // The element is a valid object but no unit, so it is skipped and the unit after it still
    // counts. The array's lower bound is 0 here, unlike the 1 of unitsOf.
    mixed.set(0, com::Variant(static_cast<com::IUnknown*>(io)));
    mixed.set(1, com::Variant(com::make<CMomUnitCode>(east6())->identity()));
    EXPECT_EQ(diskSpace(com::Variant(std::move(mixed)), 2), 2048 + 9 * pages(east6()) + tableBytes());
    // A variant that is no array counts as an empty list here, whereas CreateChild refuses the
    // same kind of argument.
    EXPECT_EQ(diskSpace(com::Variant(int32_t(5)), 2), 2048 + tableBytes());
    EXPECT_EQ(io->GetDiskSpace(unitsOf({}), 2, com::VARIANT_FALSE, nullptr), com::E_INVALIDARG);
}

TEST_P(CutOutMembers, IsDataAvailableAsksTheUnitSizeTable) {
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the first check would notice a flag
    // that was never written.
    com::VARIANT_BOOL flag = 7;
    auto unit = [](const CTKUnitCode& code) { return com::make<CMomUnitCode>(code); };
    EXPECT_EQ(io->IsDataAvailable(unit(tokyo(kLevel6))->identity(), &flag), com::S_OK);
    EXPECT_EQ(flag, com::VARIANT_TRUE);
    // Nine units away in both directions the builder placed nothing.
    EXPECT_EQ(io->IsDataAvailable(unit(east6().opGetMovedCode(9, 9))->identity(), &flag), com::S_OK);
    EXPECT_EQ(flag, com::VARIANT_FALSE);
    // The bit 0x40000 belongs to a level at which the source has no units.
    EXPECT_EQ(io->IsDataAvailable(unit(tokyo(0x40000))->identity(), &flag), com::S_OK);
    EXPECT_EQ(flag, com::VARIANT_FALSE);
    // An object of the wrong kind and a null pointer give different error codes.
    EXPECT_EQ(io->IsDataAvailable(static_cast<com::IUnknown*>(io), &flag), com::E_INVALIDARG);
    EXPECT_EQ(io->IsDataAvailable(nullptr, &flag), com::E_FAIL);
    EXPECT_EQ(io->IsDataAvailable(unit(tokyo(kLevel6))->identity(), nullptr), com::E_FAIL);
}

TEST_P(CutOutMembers, UnusableArgumentsFailAndWriteNothing) {
    const fs::path dest = dataRoot() / "nothing";
    EXPECT_EQ(createChild(com::Variant(int32_t(3)), dest, 2), com::E_FAIL);
    // The unit itself is usable, but it is passed bare and not in an array, which is refused.
    com::Variant single(com::make<CMomUnitCode>(tokyo(kLevel6))->identity());
    EXPECT_EQ(createChild(single, dest, 2), com::E_FAIL);
    EXPECT_EQ(io->CreateChild(unitsOf({tokyo(kLevel6)}), nullptr, 2, 0), com::E_FAIL);
    // The arguments have to be checked before the folder is made, or an empty folder would stay
    // behind.
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_EQ(selectedInSource(), 0);
}

TEST_P(CutOutMembers, StoredBackslashesAndATrailingSeparatorNameTheSameFolder) {
    // On a POSIX system a backslash is an ordinary character in a file name, so fs::path passes
    // this text on unchanged. CreateChild has to turn it into folders itself, or one oddly named
    // entry would appear.
    const std::string dest = dataRoot().string() + "\\back\\slash\\";
    ASSERT_EQ(createChild(unitsOf({tokyo(kLevel6)}), dest, 2), com::S_OK);
    EXPECT_TRUE(fs::exists(dataRoot() / "back" / "slash" / "table.lst"));
    EXPECT_TRUE(fs::exists(dataRoot() / "back" / "slash" / "torvek.dat"));
}

TEST_P(CutOutMembers, ProgressGoesThroughTheInstalledFactoryWhenAskedFor) {
    auto log = std::make_shared<ProgressLog>();
    InstalledFactory installed(log);
    // With enableUI 0 the factory is not even asked, so this run adds nothing to the log compared
    // below.
    ASSERT_EQ(createChild(unitsOf({tokyo(kLevel6)}), dataRoot() / "quiet", 2, 0), com::S_OK);
    EXPECT_EQ(log->made, 0);
    ASSERT_EQ(createChild(unitsOf({tokyo(kLevel6)}), dataRoot() / "shown", 2, 1), com::S_OK);
    EXPECT_EQ(log->made, 1);
    // The order is part of the contract: the three status texts for counting the units, preparing
    // and running come first, then the range and step, then rising positions up to 100.
    const std::vector<std::string> expected = {
        "status 切り出しのユニットの計算中...", "status 切り出しの準備中...", "status 切り出しの実行中...", "range 0 100",
        "step 5", "pos 0", "pos 2", "pos 10", "pos 20", "pos 30", "pos 40", "pos 50", "pos 70", "pos 80", "pos 98",
        "pos 100"};
    EXPECT_EQ(log->calls, expected);
}

TEST_P(CutOutMembers, CancelTakesBackWhatTheRunMade) {
    auto log = std::make_shared<ProgressLog>();
    log->onPos = [](int p, const std::function<void()>& cancel) {
        // The cancel arrives from inside the SetPos call for 50, and the run has to stop before it
        // reports 70.
        if (p == 50) cancel();
    };
    InstalledFactory installed(log);
    // New folders are removed again; an existing one keeps what it had.
    const fs::path fresh = dataRoot() / "new" / "a" / "b";
    EXPECT_EQ(createChild(unitsOf({tokyo(kLevel6)}), fresh, 10, 1), com::E_FAIL);
    EXPECT_FALSE(fs::exists(dataRoot() / "new"));
    const fs::path existing = dataRoot() / "existing";
    fs::create_directories(existing);
    writeAll(existing / "keep.txt", {1, 2, 3});
    // Only `sub` is made by this run, so the clean-up must stop there and leave its parent alone.
    EXPECT_EQ(createChild(unitsOf({tokyo(kLevel6)}), existing / "sub", 10, 1), com::E_FAIL);
    EXPECT_TRUE(fs::exists(existing / "keep.txt"));
    EXPECT_FALSE(fs::exists(existing / "sub"));
    // Here the target folder was there before. It has to stay with its old file, while whatever
    // this run wrote into it goes.
    EXPECT_EQ(createChild(unitsOf({tokyo(kLevel6)}), existing, 10, 1), com::E_FAIL);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(existing)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"keep.txt"});
    // The progress stopped at the cancel: nothing after position 50.
    EXPECT_EQ(log->calls.back(), "pos 50");
    EXPECT_EQ(selectedInSource(), 0);
    // A later cut-out runs normally.
    log->onPos = nullptr;
    // The same folder and source succeed once nothing cancels, so neither the lock nor the
    // cancelled state outlives a failed run.
    EXPECT_EQ(createChild(unitsOf({tokyo(kLevel6)}), existing, 10, 1), com::S_OK);
}

TEST_P(CutOutMembers, ASecondCutOutWhileOneRunsFailsAtOnce) {
    auto log = std::make_shared<ProgressLog>();
    HRESULT second = com::S_OK;
    const fs::path other = dataRoot() / "other";
    log->onPos = [&](int p, const std::function<void()>&) {
        // The second cut-out starts on the thread that runs the first, from its progress callback.
        // Waiting for the lock here would never end, so the refusal has to be immediate.
        if (p == 30) second = createChild(unitsOf({east6()}), other, 2, 1);
    };
    InstalledFactory installed(log);
    EXPECT_EQ(createChild(unitsOf({tokyo(kLevel6)}), dataRoot() / "first", 2, 1), com::S_OK);
    EXPECT_EQ(second, com::E_FAIL);
    EXPECT_FALSE(fs::exists(other));
    // The second call asked for progress too, yet only one object was made: the refusal comes
    // before the factory is used.
    EXPECT_EQ(log->made, 1);
    // Another source object is refused as well: the lock is the process's.
    auto another = com::make<CTK2MomIO>();
    ASSERT_TRUE(another->Init(source.c_str()));
    log->onPos = [&](int p, const std::function<void()>&) {
        if (p == 30) {
            com::Bstr text(other.string());
            second = static_cast<XMomIO*>(another.get())->CreateChild(unitsOf({east6()}), text.get(), 2, 0);
        }
    };
    // Reset first, because the E_FAIL left from the round above would make the next check pass
    // even if the callback never ran.
    second = com::S_OK;
    EXPECT_EQ(createChild(unitsOf({tokyo(kLevel6)}), dataRoot() / "again", 2, 1), com::S_OK);
    EXPECT_EQ(second, com::E_FAIL);
}

TEST_P(CutOutMembers, AWriterFailureIsAFailureAndCleansUp) {
    // A folder that cannot be made (a file is in the way).
    writeAll(dataRoot() / "file", {1});
    // The parent is a regular file, so no folder can be created below it.
    EXPECT_EQ(createChild(unitsOf({tokyo(kLevel6)}), dataRoot() / "file" / "cut", 2), com::E_FAIL);
    // A source whose page size cannot be carried into a cut-out.
    MapFolderBuilder b = sourceBuilder(GetParam());
    // The writer works in 8-byte pages only. This source opens normally as a map and is refused
    // only when a cut-out is asked for, and the client sees the plain E_FAIL.
    b.pageSize = 16;
    b.write(dataRoot() / "pages16");
    auto wide = com::make<CTK2MomIO>();
    ASSERT_TRUE(wide->Init((dataRoot() / "pages16").c_str()));
    com::Bstr text((dataRoot() / "cut16").string());
    EXPECT_EQ(static_cast<XMomIO*>(wide.get())->CreateChild(unitsOf({tokyo(kLevel6)}), text.get(), 2, 0), com::E_FAIL);
    // Whichever step failed, no target folder may be left over.
    EXPECT_FALSE(fs::exists(dataRoot() / "cut16"));
}

// A single layout is enough for these tests, so the name is fixed and not taken from the
// parameter.
INSTANTIATE_TEST_SUITE_P(Layouts, CutOutMembers, ::testing::Values(true),
                         [](const auto&) { return std::string("Newer"); });

}  // namespace
