// Loads the built engine with dlopen and runs what the importer of older spot databases does,
// through the C functions bound by name.
#include "geostore/byte_order.h"
#include "platform/com/module_names.h"
#include "platform/registry/registry.h"
#include "poi_test_util.h"
#include "poiengine/record_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Both classes stay incomplete, since the test only passes their pointers back to the engine. Two
// separate names let the compiler reject a List given where a Mgr is wanted.
class CSDMgrOpaque;
class CSDListOpaque;
using Mgr = CSDMgrOpaque*;
using List = CSDListOpaque*;

using geostore::tagBE;

// Owns the dlopen handle and one typed pointer for each C function the tests call. The pointers
// are usable only while this object lives, and they stay null when the load failed, so each test
// checks handle before its first call.
struct Engine {
    void* handle = nullptr;
    template <class F>
    F bind(const char* name) {
        void* p = dlsym(handle, name);
        // A missing name is reported without stopping, so a single run lists all the names that
        // did not resolve. The member is then null and must not be called.
        EXPECT_NE(nullptr, p) << name;
        return reinterpret_cast<F>(p);
    }
// Declares a member with the same name as the exported function: POI_FN(SDCloseDB, Mgr) gives
// int32_t (*SDCloseDB)(Mgr) = nullptr. C symbols carry no types, so nothing checks these parameter
// lists against the engine; a changed signature there has to be repeated here by hand.
#define POI_FN(name, ...) int32_t (*name)(__VA_ARGS__) = nullptr
    POI_FN(SDInitDB, char*, Mgr*);
    POI_FN(SDInitDB2, char*, Mgr*, int32_t);
    POI_FN(SDCloseDB, Mgr);
    POI_FN(SDMakeTestDBFile, char*);
    POI_FN(SDAddDBFile, Mgr, char*, uint32_t*);
    POI_FN(SDCloseDBFile, Mgr, uint32_t);
    POI_FN(SDGetDBAttribFlag, Mgr, uint32_t, uint32_t*);
    POI_FN(SDBeginUpdate, Mgr, uint32_t);
    POI_FN(SDEndUpdate, Mgr, uint32_t);
    POI_FN(SDMakeIconBitmap, Mgr, uint32_t, char*, int32_t);
    POI_FN(SDGetIconNum, Mgr, uint32_t, int32_t*);
    POI_FN(SDGetIndIcon, Mgr, uint32_t, int32_t, uint32_t*);
    POI_FN(SDMakeAttrib, Mgr, uint32_t, char*, uint32_t, uint32_t*);
    POI_FN(SDMakeRecord, Mgr, uint32_t, uint32_t*);
    POI_FN(SDOpenRecord, Mgr, uint32_t);
    POI_FN(SDCloseRecord, Mgr, uint32_t);
    POI_FN(SDChangeField, Mgr, uint32_t, uint32_t, void*, int32_t);
    POI_FN(SDGetAttribNum, Mgr, uint32_t, int32_t*);
    POI_FN(SDGetIndAttrib, Mgr, uint32_t, int32_t, uint32_t*);
    // A pointer to an array of 25, not to char: the caller must pass &name of a char[25], and the
    // compiler refuses a buffer of another size.
    POI_FN(SDGetAttribName, Mgr, uint32_t, char (*)[25]);
    POI_FN(SDGetAttribIcon, Mgr, uint32_t, uint32_t*);
    POI_FN(SDGetIconBitmapSize, Mgr, uint32_t, int32_t*);
    POI_FN(SDGetIconBitmap, Mgr, uint32_t, void*);
    POI_FN(SDSearchLib, Mgr, List*, uint32_t, void*, int32_t, void*, uint32_t, uint32_t);
    POI_FN(SDGetRecordNum, List, int32_t*);
    POI_FN(SDGetIndRecord, List, int32_t, uint32_t*);
    POI_FN(SDDisposeList, List);
    POI_FN(SDGetRecord, Mgr, uint32_t, SDRecBlk*);
    POI_FN(SDGetListedField, Mgr, List, int32_t, uint32_t, void*, int32_t*);
#undef POI_FN

    Engine() {
        // RTLD_NOW resolves the library's undefined functions here, so one that cannot be found
        // fails the load instead of a later call. RTLD_LOCAL keeps its symbols out of the lookups
        // of other libraries, which leaves dlsym on this handle as the way in.
        handle = dlopen(POIENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        // decltype takes the cast's type from the member itself, so the signature is written once,
        // but the string must still match the member's name.
        SDInitDB = bind<decltype(SDInitDB)>("SDInitDB");
        SDInitDB2 = bind<decltype(SDInitDB2)>("SDInitDB2");
        SDCloseDB = bind<decltype(SDCloseDB)>("SDCloseDB");
        SDMakeTestDBFile = bind<decltype(SDMakeTestDBFile)>("SDMakeTestDBFile");
        SDAddDBFile = bind<decltype(SDAddDBFile)>("SDAddDBFile");
        SDCloseDBFile = bind<decltype(SDCloseDBFile)>("SDCloseDBFile");
        SDGetDBAttribFlag = bind<decltype(SDGetDBAttribFlag)>("SDGetDBAttribFlag");
        SDBeginUpdate = bind<decltype(SDBeginUpdate)>("SDBeginUpdate");
        SDEndUpdate = bind<decltype(SDEndUpdate)>("SDEndUpdate");
        SDMakeIconBitmap = bind<decltype(SDMakeIconBitmap)>("SDMakeIconBitmap");
        SDGetIconNum = bind<decltype(SDGetIconNum)>("SDGetIconNum");
        SDGetIndIcon = bind<decltype(SDGetIndIcon)>("SDGetIndIcon");
        SDMakeAttrib = bind<decltype(SDMakeAttrib)>("SDMakeAttrib");
        SDMakeRecord = bind<decltype(SDMakeRecord)>("SDMakeRecord");
        SDOpenRecord = bind<decltype(SDOpenRecord)>("SDOpenRecord");
        SDCloseRecord = bind<decltype(SDCloseRecord)>("SDCloseRecord");
        SDChangeField = bind<decltype(SDChangeField)>("SDChangeField");
        SDGetAttribNum = bind<decltype(SDGetAttribNum)>("SDGetAttribNum");
        SDGetIndAttrib = bind<decltype(SDGetIndAttrib)>("SDGetIndAttrib");
        SDGetAttribName = bind<decltype(SDGetAttribName)>("SDGetAttribName");
        SDGetAttribIcon = bind<decltype(SDGetAttribIcon)>("SDGetAttribIcon");
        SDGetIconBitmapSize = bind<decltype(SDGetIconBitmapSize)>("SDGetIconBitmapSize");
        SDGetIconBitmap = bind<decltype(SDGetIconBitmap)>("SDGetIconBitmap");
        SDSearchLib = bind<decltype(SDSearchLib)>("SDSearchLib");
        SDGetRecordNum = bind<decltype(SDGetRecordNum)>("SDGetRecordNum");
        SDGetIndRecord = bind<decltype(SDGetIndRecord)>("SDGetIndRecord");
        SDDisposeList = bind<decltype(SDDisposeList)>("SDDisposeList");
        SDGetRecord = bind<decltype(SDGetRecord)>("SDGetRecord");
        SDGetListedField = bind<decltype(SDGetListedField)>("SDGetListedField");
    }
    ~Engine() {
        // A failed load leaves handle null, and dlclose must not get that.
        if (handle) dlclose(handle);
    }
};

// Checks both sides of symbol visibility: an inner function must not be found, while a CSDMgr
// method and a C function must be. The C++ names are looked up in mangled form, so a changed
// parameter type there changes the string needed here.
TEST(LoadedEngine, ExportsOnlyItsInterface) {
    Engine e;
    // The constructor returns straight after a failed dlopen, so dlerror still holds the reason
    // for that failure.
    ASSERT_NE(nullptr, e.handle) << dlerror();
    // poiengine::PageFile::close(), an inner function every build has.
    EXPECT_EQ(nullptr, dlsym(e.handle, "_ZN9poiengine8PageFile5closeEv"));
    EXPECT_NE(nullptr, dlsym(e.handle, "_ZN6CSDMgr6InitDBEPKc"));  // CSDMgr::InitDB(const char*)
    EXPECT_NE(nullptr, dlsym(e.handle, "SDDisposeSubList"));
}

// Hosts find the engine by name wherever the build (or an install) recorded it.
TEST(LoadedEngine, FoundByNameWhereTheBuildRecordedIt) {
    // Both sides of the comparison are made canonical, so a symbolic link or a ".." in either path
    // does not make the same file look different.
    const std::string built = std::filesystem::weakly_canonical(POIENGINE_LIBRARY).string();
    // Upper and lower case, a directory in either slash style, a "lib" prefix and a .dll or .so
    // ending must all lead to the one recorded library.
    for (const char* name : {"PoiEngine", "POIENGINE", "C:\\Program Files\\Torvek\\poiengine.dll", "/opt/lib/libPoiEngine.so"}) {
        auto path = com::modulePathOfName(name);
        ASSERT_TRUE(path) << name;
        EXPECT_EQ(std::filesystem::weakly_canonical(*path).string(), built) << name;
    }
    // Loading by name has to give a working module, so a function is called through it and the
    // file it makes is looked for.
    void* handle = com::loadModuleByName("poiengine");
    ASSERT_NE(handle, nullptr);
    auto makeTestFile = reinterpret_cast<int32_t (*)(char*)>(dlsym(handle, "SDMakeTestDBFile"));
    ASSERT_NE(makeTestFile, nullptr);
    std::string file = poitest::tempPath("by_name.spf");
    EXPECT_EQ(0, makeTestFile(file.data()));
    EXPECT_TRUE(std::filesystem::exists(file));
    dlclose(handle);

    // Without the recorded path (a test's own root), the engine cannot be found.
    ASSERT_EQ(registry::deleteTree(registry::HKEY_LOCAL_MACHINE, std::string(com::kLibraryPathsKey) + "\\PoiEngine"),
              registry::ERROR_SUCCESS);
    // The recorded key is deleted only after the lookups above, which depend on it. From here both
    // calls must report an empty result.
    EXPECT_FALSE(com::modulePathOfName("PoiEngine"));
    EXPECT_EQ(com::loadModuleByName("PoiEngine"), nullptr);
}

// Works in two halves with separate managers. The first writes old.spf and closes everything; the
// second reads it back, so what is checked there has come through the file and not from memory
// left by the writer.
TEST(LoadedEngine, RunsTheImportersSequence) {
    Engine e;
    ASSERT_NE(nullptr, e.handle) << dlerror();
    std::string system = poitest::tempPath("SYSTEM.SPF");
    std::string old = poitest::tempPath("old.spf");
    ASSERT_EQ(0, e.SDMakeTestDBFile(system.data()));
    ASSERT_EQ(0, e.SDMakeTestDBFile(old.data()));

    // An older database, written through the same interface.
    std::vector<char> bitmap(300);
    // The values wrap after 255, so the 300 bytes include zeros, the first at index 0. A copy that
    // stopped at a zero byte would fail the comparison later.
    for (size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = char(i);
    uint32_t kinds[2] = {};
    {
        Mgr w = nullptr;
        ASSERT_EQ(0, e.SDInitDB(system.data(), &w));
        uint32_t file = 0;
        ASSERT_EQ(0, e.SDAddDBFile(w, old.data(), &file));
        // The first file added gets slot 1, held above the low 20 bits: 1 << 20 is 1048576. Later
        // calls take this value as the file id.
        ASSERT_EQ(1u << 20, file);
        // The icon and the two kinds are made between SDBeginUpdate and SDEndUpdate; the records
        // follow after the update has ended.
        ASSERT_EQ(0, e.SDBeginUpdate(w, file));
        ASSERT_EQ(0, e.SDMakeIconBitmap(w, file, bitmap.data(), int32_t(bitmap.size())));
        int32_t icons = 0;
        ASSERT_EQ(0, e.SDGetIconNum(w, file, &icons));
        uint32_t icon = 0;
        // Indexes count from 1, so the number of icons is also the index of the last one, the
        // bitmap just added.
        ASSERT_EQ(0, e.SDGetIndIcon(w, file, icons, &icon));
        char station[] = "STATION", park[] = "PARK";
        ASSERT_EQ(0, e.SDMakeAttrib(w, file, station, icon, &kinds[0]));
        ASSERT_EQ(0, e.SDMakeAttrib(w, file, park, 5, &kinds[1]));
        ASSERT_EQ(0, e.SDEndUpdate(w, file));
        for (int i = 0; i < 5; ++i) {
            uint32_t id = 0;
            ASSERT_EQ(0, e.SDMakeRecord(w, file, &id));
            ASSERT_EQ(0, e.SDOpenRecord(w, id));
            std::string name = "SPOT" + std::to_string(i);
            // The low bits name the kind and the top byte carries 13. Records 0, 2 and 4 get the
            // first kind, 1 and 3 the second.
            uint32_t kind = kinds[i % 2] | (13u << 24);
            CTKPoint256 pos(128000000 + i, 32000000);
            // The length counts the terminating zero: "SPOT0" is sent as 6 bytes. The picture and
            // figure below are raw bytes and are sent without one.
            ASSERT_EQ(0, e.SDChangeField(w, id, tagBE("KNAM"), name.data(), int32_t(name.size() + 1)));
            ASSERT_EQ(0, e.SDChangeField(w, id, tagBE("ATTR"), &kind, 4));
            ASSERT_EQ(0, e.SDChangeField(w, id, tagBE("Pos "), &pos, 8));
            // Only one record gets streams, so the reading half meets records with and without
            // them.
            if (i == 0) {
                char picture[] = "JPEGDATA";
                char figure[] = "FIGURE";
                ASSERT_EQ(0, e.SDChangeField(w, id, tagBE("BPic"), picture, 8));
                ASSERT_EQ(0, e.SDChangeField(w, id, tagBE("Obj1"), figure, 6));
            }
            ASSERT_EQ(0, e.SDCloseRecord(w, id));
        }
        // Closes the manager with the file still added; the records must be on disk all the same.
        ASSERT_EQ(0, e.SDCloseDB(w));
    }

    // The importer: system file, one file, its kinds with icons, the spots of each kind.
    Mgr m = nullptr;
    ASSERT_EQ(0, e.SDInitDB(system.data(), &m));
    uint32_t file = 0;
    ASSERT_EQ(0, e.SDAddDBFile(m, old.data(), &file));
    uint32_t flags = 0;
    ASSERT_EQ(0, e.SDGetDBAttribFlag(m, file, &flags));
    EXPECT_EQ(0x806u, flags);
    int32_t count = 0;
    ASSERT_EQ(0, e.SDGetAttribNum(m, file, &count));
    // Fatal on purpose: the loop below indexes kinds, which has two elements, with k - 1.
    ASSERT_EQ(2, count);
    std::vector<std::string> spots;
    for (int32_t k = 1; k <= count; ++k) {
        uint32_t kind = 0;
        ASSERT_EQ(0, e.SDGetIndAttrib(m, file, k, &kind));
        EXPECT_EQ(kinds[k - 1], kind);
        char name[25];
        ASSERT_EQ(0, e.SDGetAttribName(m, kind, &name));
        EXPECT_STREQ(k == 1 ? "STATION" : "PARK", name);
        uint32_t icon = 0;
        ASSERT_EQ(0, e.SDGetAttribIcon(m, kind, &icon));
        if (k == 1) {
            int32_t size = 0;
            // The bitmap call is told no buffer size, so the size must be asked for first and the
            // buffer made to fit.
            ASSERT_EQ(0, e.SDGetIconBitmapSize(m, icon, &size));
            ASSERT_EQ(300, size);
            std::vector<char> back(size_t(size), 0);
            ASSERT_EQ(0, e.SDGetIconBitmap(m, icon, back.data()));
            EXPECT_EQ(bitmap, back);
        } else {
            EXPECT_EQ(5u, icon);  // built in: the host draws it
        }
        List list = nullptr;
        // kind comes from SDGetIndAttrib and lacks the 13 in the top byte, yet it must match
        // records stored with it: the search compares the kind alone.
        ASSERT_EQ(0, e.SDSearchLib(m, &list, tagBE("ATTR"), &kind, 4, nullptr, 0x11, file));
        int32_t n = 0;
        ASSERT_EQ(0, e.SDGetRecordNum(list, &n));
        EXPECT_EQ(k == 1 ? 3 : 2, n);
        for (int32_t i = 1; i <= n; ++i) {
            uint32_t id = 0;
            ASSERT_EQ(0, e.SDGetIndRecord(list, i, &id));
            // SDGetRecord is called between open and close; the listed fields below are read by
            // list position after the record is closed.
            ASSERT_EQ(0, e.SDOpenRecord(m, id));
            SDRecBlk blk{};
            ASSERT_EQ(0, e.SDGetRecord(m, id, &blk));
            ASSERT_EQ(0, e.SDCloseRecord(m, id));
            spots.push_back(blk.head.base.name);
            EXPECT_EQ(13u, (blk.head.base.attribute >> 24) & 0x3F);
            EXPECT_EQ(32000000, blk.head.base.position.y);
            // The block gives the stream sizes. SDGetListedField gets length as 0 and no capacity,
            // so these buffers must be sized from the block beforehand.
            if (blk.pictureSize) {
                std::vector<char> picture(blk.pictureSize);
                int32_t length = 0;
                ASSERT_EQ(0, e.SDGetListedField(m, list, i, tagBE("BPic"), picture.data(), &length));
                EXPECT_EQ(std::string("JPEGDATA"), std::string(picture.data(), size_t(length)));
                std::vector<char> figure(blk.objectSizes[0]);
                length = 0;
                ASSERT_EQ(0, e.SDGetListedField(m, list, i, tagBE("Obj1"), figure.data(), &length));
                EXPECT_EQ(std::string("FIGURE"), std::string(figure.data(), size_t(length)));
            }
        }
        // Each pass makes a new list and must dispose of it before the pointer goes out of scope.
        ASSERT_EQ(0, e.SDDisposeList(list));
    }
    // Grouped by kind first, then in the order the records were made: indexes 0, 2, 4 and then 1,
    // 3.
    EXPECT_EQ((std::vector<std::string>{"SPOT0", "SPOT2", "SPOT4", "SPOT1", "SPOT3"}), spots);
    EXPECT_EQ(0, e.SDCloseDBFile(m, file));
    EXPECT_EQ(0, e.SDCloseDB(m));
}

}  // namespace
