// The older spot database reader over files PoiEngine's own writer made (kinds with and without
// icons and spots, spots with bitmaps, a JPEG, a picture of another kind), over a missing engine and
// system file, and over a stand-in engine that answers result codes and lying sizes.
#include "recgrid/spf/spf_reader.h"
#include "recgrid/spf/tests/spf_test_bytes.h"

#include "geostore/byte_order.h"
#include "geostore/records/object_block.h"
#include "platform/com/module_names.h"
#include "platform/framework/little_endian.h"
#include "platform/registry/registry.h"
#include "platform/text/cp932.h"
#include "testing/data_root.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <sstream>

namespace recgrid {
namespace {

using namespace spf_testing;
using geostore::tagBE;

// These tests drive the reader in the order it is used: OpenSystemDatabase, then AddFile, then
// queries by zero-based kind index. For real files, SpfFixture::make calls the engine's writer
// functions to lay down SYSTEM.SPF and old.spf, and the reader opens those same paths. For
// failures, the reader gets a factory that builds a LyingEngine, and the test sets that engine's
// answers beforehand. Spots come back as variant arrays nested in variant arrays, which element
// and textAt unpack by index. The replay turns the same results into text and compares that with a
// stored copy.
class CSDMgrOpaque;
using Mgr = CSDMgrOpaque*;

// PoiEngine's writer, bound by name as a host binds it.
struct Writer {
    // Null when the module cannot be loaded; SpfFixture::make asserts on it before looking up a
    // function.
    void* handle = com::loadModuleByName("PoiEngine");
    template <class F>
    F fn(const char* name) { return reinterpret_cast<F>(dlsym(handle, name)); }
    // Closing the module ends the life of the pointers fn handed out, so the Writer has to outlive
    // the last engine call, SDCloseDB included.
    ~Writer() {
        if (handle) dlclose(handle);
    }
};

Bytes grayBitmap(int width, int height, uint8_t level) {
    Bytes body;
    // Rows are padded to whole 4 bytes. A width of 6 gives (144 + 31) / 32 * 4 = 20 bytes, of
    // which 18 are colour and 2 are padding.
    const int stride = (width * 24 + 31) / 32 * 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < stride; ++x) body.push_back(x < width * 3 ? level : 0);
    // The palette count is 0, so the rows follow the record's head directly. Blue, green and red
    // share one level, which makes the pixel grey whatever the channel order.
    return pictureRecord(width, height, 24, "BM", 0, body);
}

Bytes jpegRecord() {
    QImage image(8, 8, QImage::Format_RGB32);
    // A plain green survives lossy compression well enough for the reader test to check it with a
    // threshold instead of an exact colour.
    image.fill(QColor(20, 200, 20));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return pictureRecord(8, 8, 24, "JP", 0, Bytes(out.begin(), out.end()));
}

Bytes pictureField(const std::vector<Bytes>& records) {
    Bytes f;
    // The count takes two bytes and comes first. Each record then follows 24 filler bytes, so one
    // 2 × 2 grey picture makes 2 + 24 + 28 + 16 = 70 bytes.
    put16(f, static_cast<uint16_t>(records.size()));
    for (const Bytes& r : records) {
        f.insert(f.end(), 24, 0);
        f.insert(f.end(), r.begin(), r.end());
    }
    return f;
}

// A 1-bit 8 × 8 icon bitmap of the older engine: black and white.
Bytes iconBitmap() {
    // A 12-byte head (width, height, depth, colour count, eight zeros) is followed by two 4-byte
    // colours, black as index 0 and white as index 1. With the 32 mask bytes and 32 colour bytes
    // added below, the whole is 84 bytes.
    Bytes b = {8, 8, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0};
    for (int y = 0; y < 8; ++y) b.insert(b.end(), {0, 0, 0, 0});         // AND mask: opaque
    // 0xF0 sets the four leftmost bits, so pixels 0 to 3 take colour 1 and pixels 4 to 7 colour 0.
    // One byte holds the row and three pad it to 4.
    for (int y = 0; y < 8; ++y) b.insert(b.end(), {0xF0, 0, 0, 0});      // left half white
    return b;
}

struct SpotSpec {
    // The tests fill this by position, so the member order is part of how they are written; a new
    // member belongs at the end, with a default.
    std::string name;  // UTF-8
    // Counts from 0 in the order of kindSpecs in SpfFixture::make, which is also the kind order
    // the reader tests expect back.
    int kind;          // index into the kinds made
    Bytes pictures;    // empty: no picture field
    int32_t latitude = 32000000;
    Bytes object;      // empty: no first object field
};

// SYSTEM.SPF and old.spf in the test's root: kinds "駅" (with its own icon) and "公園" (built-in
// icon 5) and "空" (no spots), and the spots given.
struct SpfFixture {
    std::filesystem::path folder = torvek_testing::dataRoot() / "spf";
    std::string old = (folder / "old.spf").string();
    // Filled by make, which appends one id per kind; it stays empty when a test copies ready files
    // instead. SpotSpec::kind indexes it, so make is meant to run once per fixture.
    std::vector<uint32_t> kinds;

    // Returns void because the ASSERT macros of GoogleTest need that in a helper.
    void make(const std::vector<SpotSpec>& spots) {
        std::filesystem::create_directories(folder);
        Writer w;
        ASSERT_NE(w.handle, nullptr);
        // The function types below are written out by hand, and dlsym checks no signature. They
        // must match the engine's exports exactly, since a mismatch would show up only as a bad
        // call at run time.
        auto makeFile = w.fn<int32_t (*)(char*)>("SDMakeTestDBFile");
        auto initDB = w.fn<int32_t (*)(char*, Mgr*)>("SDInitDB");
        auto closeDB = w.fn<int32_t (*)(Mgr)>("SDCloseDB");
        auto addFile = w.fn<int32_t (*)(Mgr, char*, uint32_t*)>("SDAddDBFile");
        auto begin = w.fn<int32_t (*)(Mgr, uint32_t)>("SDBeginUpdate");
        auto end = w.fn<int32_t (*)(Mgr, uint32_t)>("SDEndUpdate");
        auto makeIcon = w.fn<int32_t (*)(Mgr, uint32_t, char*, int32_t)>("SDMakeIconBitmap");
        auto iconNum = w.fn<int32_t (*)(Mgr, uint32_t, int32_t*)>("SDGetIconNum");
        auto indIcon = w.fn<int32_t (*)(Mgr, uint32_t, int32_t, uint32_t*)>("SDGetIndIcon");
        auto makeAttrib = w.fn<int32_t (*)(Mgr, uint32_t, char*, uint32_t, uint32_t*)>("SDMakeAttrib");
        auto makeRecord = w.fn<int32_t (*)(Mgr, uint32_t, uint32_t*)>("SDMakeRecord");
        auto openRecord = w.fn<int32_t (*)(Mgr, uint32_t)>("SDOpenRecord");
        auto closeRecord = w.fn<int32_t (*)(Mgr, uint32_t)>("SDCloseRecord");
        auto change = w.fn<int32_t (*)(Mgr, uint32_t, uint32_t, void*, int32_t)>("SDChangeField");
        // The writer takes char* rather than const char*, so paths and names are kept in local
        // strings whose data() is writable.
        std::string system = (folder / "SYSTEM.SPF").string();
        ASSERT_EQ(0, makeFile(system.data()));
        ASSERT_EQ(0, makeFile(old.data()));
        Mgr m = nullptr;
        ASSERT_EQ(0, initDB(system.data(), &m));
        uint32_t file = 0;
        ASSERT_EQ(0, addFile(m, old.data(), &file));
        ASSERT_EQ(0, begin(m, file));
        // The icon and the kinds are made between SDBeginUpdate and SDEndUpdate; the spots follow
        // after that pair, each between its own open and close.
        Bytes icon = iconBitmap();
        ASSERT_EQ(0, makeIcon(m, file, reinterpret_cast<char*>(icon.data()), static_cast<int32_t>(icon.size())));
        int32_t icons = 0;
        uint32_t iconId = 0;
        ASSERT_EQ(0, iconNum(m, file, &icons));
        // The count is passed as the index, which picks the last icon, the one just made. Indexes
        // in this call therefore run from 1.
        ASSERT_EQ(0, indIcon(m, file, icons, &iconId));
        const std::pair<const char*, uint32_t> kindSpecs[] = {{"駅", iconId}, {"公園", 5}, {"空", 5}};
        // Inside this loop icon is the kind's icon id and hides the bitmap bytes of the same name
        // above.
        for (const auto& [name, icon] : kindSpecs) {
            std::string sjis = text::utf8ToCp932(name).value();
            uint32_t id = 0;
            ASSERT_EQ(0, makeAttrib(m, file, sjis.data(), icon, &id));
            kinds.push_back(id);
        }
        ASSERT_EQ(0, end(m, file));
        for (const SpotSpec& s : spots) {
            uint32_t id = 0;
            ASSERT_EQ(0, makeRecord(m, file, &id));
            ASSERT_EQ(0, openRecord(m, id));
            std::string name = text::utf8ToCp932(s.name).value();
            // The low 24 bits carry the kind id and the top byte carries 13. The reader test finds
            // that 13 again as element 4 of the spot, apart from the kind.
            uint32_t kind = kinds[s.kind] | (13u << 24);
            // The fixed 128000000 goes first and the latitude second. The reader returns them the
            // other way round, latitude as element 2 and the other value as element 3.
            int32_t pos[2] = {128000000, s.latitude};
            // The size includes the terminating zero, hence the + 1.
            ASSERT_EQ(0, change(m, id, tagBE("KNAM"), name.data(), int32_t(name.size() + 1)));
            ASSERT_EQ(0, change(m, id, tagBE("ATTR"), &kind, 4));
            ASSERT_EQ(0, change(m, id, tagBE("Pos "), pos, 8));
            // With no pictures the field is not written at all, which differs from writing a field
            // whose count is 0. The reader then leaves element 15 empty.
            if (!s.pictures.empty()) {
                // The spec is const and the writer wants a mutable pointer, so it gets a copy.
                Bytes p = s.pictures;
                ASSERT_EQ(0, change(m, id, tagBE("BPic"), p.data(), int32_t(p.size())));
            }
            if (!s.object.empty()) {
                Bytes o = s.object;
                ASSERT_EQ(0, change(m, id, tagBE("Obj1"), o.data(), int32_t(o.size())));
            }
            ASSERT_EQ(0, closeRecord(m, id));
        }
        // The database is closed while w still holds the module; the Writer's destructor unloads
        // it afterwards, when make returns.
        ASSERT_EQ(0, closeDB(m));
    }
};

// Expects a variant that already holds an array; callers check vt first wherever the array itself
// may be absent.
com::Variant element(const com::Variant& array, int index) {
    return com::SafeArray::copyOf(array.parray).at(index);
}

std::string textAt(const com::Variant& spot, int index) {
    const com::Variant v = element(spot, index);
    // The marker text makes a wrong variant type appear as a readable mismatch in the failing
    // comparison, instead of reading a non-string as a string.
    return v.vt == com::VT_BSTR ? std::string(com::bstrView(v.bstrVal)) : "<not text>";
}

TEST(SpfReader, KindsIconsAndSpotsOfAFileThePoiEngineWrote) {
    SpfFixture f;
    f.make({
        {"東京駅", 0, pictureField({grayBitmap(4, 4, 0x80), grayBitmap(6, 2, 0x20)})},
        {"上野公園", 1, pictureField({grayBitmap(2, 2, 0x10), pictureRecord(1, 1, 8, "XX", 0, Bytes(50, 1)),
                                      jpegRecord()}), -5},
        {"品川駅", 0, {}},
    });
    SpfReader reader;
    ASSERT_TRUE(reader.OpenSystemDatabase(f.folder));
    ASSERT_EQ(reader.AddFile(f.old), 0);
    ASSERT_EQ(reader.GetKindCount(), 3);
    EXPECT_EQ(reader.GetKindName(0), "駅");
    EXPECT_EQ(reader.GetKindName(1), "公園");
    // Kinds run from 0 to 2, so 3 is the first index past the end and gives no name.
    EXPECT_EQ(reader.GetKindName(3), std::nullopt);
    EXPECT_EQ(reader.GetKindIconId(1), 5u);

    // Kind 0's icon as a packed image and as an icon.
    const Bytes dib = reader.GetKindIconDib(0);
    // Packed, the 84-byte icon loses its 12-byte head and gains a 40-byte one: 40 + 8 colour bytes
    // + 32 colour row bytes + 32 mask bytes = 112.
    ASSERT_EQ(dib.size(), 40u + 8 + 32 + 32);
    // The height field counts colour and mask rows together, 8 + 8, while the icon itself is 8
    // high, as the handle's size below confirms.
    EXPECT_EQ(framework::readI32LE(dib.data() + 8), 16);
    const com::IconHandle icon = reader.GetKindIconHandle(0);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(8, 8));
    // The mask drops the alpha byte. Column 1 lies in the white half set by 0xF0 and column 6 in
    // the black half.
    EXPECT_EQ(icon.image().pixelColor(1, 1).rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(icon.image().pixelColor(6, 1).rgb() & 0xFFFFFF, 0u);

    // A kind without spots.
    EXPECT_EQ(reader.GetKindSpotCount(2), 0);
    // A kind with no spots gives an empty variant, not an array of length 0, so callers must test
    // vt before opening the array.
    EXPECT_EQ(reader.ReadKindSpots(2).vt, com::VT_EMPTY);

    // Kind 0: two spots, the first with two bitmaps, the second without pictures.
    EXPECT_EQ(reader.GetKindSpotCount(0), 2);
    const com::Variant stations = reader.ReadKindSpots(0);
    ASSERT_EQ(stations.vt, com::VT_ARRAY | com::VT_VARIANT);
    ASSERT_EQ(com::SafeArray::copyOf(stations.parray).size(), 2u);
    const com::Variant first = element(stations, 0);
    // A spot has 17 elements whatever it contains; what it lacks is an empty variant in its place,
    // like element 16 here, as this spot has no object field.
    ASSERT_EQ(com::SafeArray::copyOf(first.parray).size(), 17u);
    EXPECT_EQ(textAt(first, 0), "東京駅");
    EXPECT_EQ(element(first, 2).lVal, 32000000);
    EXPECT_EQ(element(first, 3).lVal, 128000000);
    EXPECT_EQ(element(first, 4).lVal, 13);
    EXPECT_EQ(element(first, 16).vt, com::VT_EMPTY);
    const com::Variant pictures = element(first, 15);
    ASSERT_EQ(pictures.vt, com::VT_ARRAY | com::VT_VARIANT);
    const com::SafeArray slots = com::SafeArray::copyOf(pictures.parray);
    ASSERT_EQ(slots.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const Bytes value = com::SafeArray::copyOf(slots.at(i).parray).bytes();
        // The size is asserted first because end() - 12 is only valid when the value is at least
        // that long.
        ASSERT_GT(value.size(), 16u);
        EXPECT_TRUE(std::equal(kHead.begin(), kHead.end(), value.begin()));
        EXPECT_TRUE(std::equal(kTrailer.begin(), kTrailer.end(), value.end() - 12));
    }
    EXPECT_EQ(element(element(stations, 1), 15).vt, com::VT_EMPTY);
    // The third spot written is the second of kind 0: spots are filtered by kind and keep the
    // order in which they were written.
    EXPECT_EQ(textAt(element(stations, 1), 0), "品川駅");

    // Kind 1: a bitmap, a picture of another kind (an empty slot) and a JPEG, found past it.
    const com::Variant parks = reader.ReadKindSpots(1);
    const com::Variant park = element(parks, 0);
    EXPECT_EQ(element(park, 2).lVal, -5);
    const com::SafeArray parkSlots = com::SafeArray::copyOf(element(park, 15).parray);
    ASSERT_EQ(parkSlots.size(), 3u);
    EXPECT_EQ(parkSlots.at(0).vt, com::VT_ARRAY | com::VT_UI1);
    // The unusable picture keeps its slot, so the index of each later picture still matches its
    // place in the field.
    EXPECT_EQ(parkSlots.at(1).vt, com::VT_EMPTY);
    ASSERT_EQ(parkSlots.at(2).vt, com::VT_ARRAY | com::VT_UI1);
    const Bytes jpegValue = com::SafeArray::copyOf(parkSlots.at(2).parray).bytes();
    // The bitmap file starts after 47 + 31 = 78 bytes and a 12-byte trailer follows it, so its
    // length is the value's size less 90.
    const QImage decoded = QImage::fromData(jpegValue.data() + 78, static_cast<int>(jpegValue.size() - 90), "BMP");
    ASSERT_EQ(decoded.size(), QSize(8, 8));
    EXPECT_GT(decoded.pixelColor(4, 4).green(), 150);
    EXPECT_TRUE(reader.CloseFile());
}

TEST(SpfReader, MissingEngineOrSystemFile) {
    SpfFixture f;
    f.make({});
    {
        SpfReader reader;
        // The folder does not exist, so opening fails, and the calls after it must answer with an
        // error or with nothing rather than reach for an open database.
        EXPECT_FALSE(reader.OpenSystemDatabase(torvek_testing::dataRoot() / "nowhere"));
        EXPECT_NE(reader.AddFile(f.old), 0);
        EXPECT_EQ(reader.GetKindCount(), 0);
    }
    // This has to come after make, since the writer finds the engine by the same registered name.
    // From here on both database files are present and the engine alone cannot be found.
    ASSERT_EQ(registry::deleteTree(registry::HKEY_LOCAL_MACHINE, std::string(com::kLibraryPathsKey) + "\\PoiEngine"),
              registry::ERROR_SUCCESS);
    SpfReader reader;
    EXPECT_FALSE(reader.OpenSystemDatabase(f.folder));
    EXPECT_NE(reader.AddFile(f.old), 0);
    EXPECT_EQ(reader.GetKindCount(), 0);
    EXPECT_EQ(reader.GetKindName(0), std::nullopt);
    EXPECT_TRUE(reader.GetKindIconDib(0).empty());
    EXPECT_EQ(reader.ReadKindSpots(0).vt, com::VT_EMPTY);
}

// An object block of the map objects' writer: a polyline, or a bitmap record (a class with no spot).
Bytes objectBlock(bool convertible) {
    // The block is local, so its bytes are copied out before it is destroyed.
    CTKObjectBlock block(0x8000);
    const CTKPoint256 line[3] = {{100, 200}, {300, 400}, {500, 100}};
    if (convertible) {
        block.AddPolyline(line, 3);
    } else {
        block.AddBitmap("BM", 1, 2);
    }
    return Bytes(block.GetBuffer(), block.GetBuffer() + block.GetSize());
}

bool isUnconvertible(std::span<const uint8_t> b) {
    // Builds the bitmap block afresh and compares both length and bytes. This works as long as
    // building the same block twice gives the same bytes and the engine returns the field at the
    // length it was stored.
    const Bytes other = objectBlock(false);
    return std::equal(b.begin(), b.end(), other.begin(), other.end());
}

// The elements are left unset; the tests look at the array's type and length, not at the objects
// in it.
com::Variant dispatchArray(uint32_t count) { return com::Variant(com::SafeArray(com::VT_DISPATCH, count)); }

TEST(SpfReader, FiguresThroughTheConverter) {
    SpfFixture f;
    // The latitudes 1, 2 and 3 number the spots, so the loop below can tell that each one is in
    // its place even when its figures are missing.
    f.make({{"A", 0, {}, 1, objectBlock(true)}, {"B", 0, {}, 2, objectBlock(false)}, {"C", 0, {}, 3, objectBlock(true)}});
    struct Case {
        const char* name;
        SpfReader::ObjectBlockConverter converter;
        bool figures[3];
    } cases[] = {
        {"arrays", [](std::span<const uint8_t> b) { return dispatchArray(b.size() > 0 ? 2 : 0); }, {true, true, true}},
        {"nothing for the second",
         [](std::span<const uint8_t> b) { return isUnconvertible(b) ? com::Variant() : dispatchArray(1); },
         {true, false, true}},
        {"a throwing converter",
         [](std::span<const uint8_t> b) -> com::Variant {
             // The exception must stay within this one spot: the third spot still gets its
             // figures, and the call still returns all three.
             if (isUnconvertible(b)) throw std::runtime_error("class");
             return dispatchArray(1);
         },
         {true, false, true}},
        {"another type", [](std::span<const uint8_t>) { return com::Variant(int32_t{5}); }, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpfReader reader;
        // Set before the database is opened, so that it is in place for the first spot read.
        reader.setObjectBlockConverterForTests(c.converter);
        ASSERT_TRUE(reader.OpenSystemDatabase(f.folder));
        ASSERT_EQ(reader.AddFile(f.old), 0);
        const com::Variant spots = reader.ReadKindSpots(0);
        ASSERT_EQ(com::SafeArray::copyOf(spots.parray).size(), 3u);
        for (int i = 0; i < 3; ++i) {
            // An integer from the converter counts as no figures, because element 16 is filled by
            // an array of objects or left alone. The spot itself is kept in all four cases.
            EXPECT_EQ(element(element(spots, i), 16).vt == (com::VT_ARRAY | com::VT_DISPATCH), c.figures[i]) << i;
            EXPECT_EQ(element(element(spots, i), 2).lVal, i + 1);
        }
    }
}

// The map control's own converter, its module found by its class registration.
TEST(SpfReader, FiguresFromTheMapModule) {
    // The skip comes before the fixture is made, so a build without the module pays nothing for
    // this test.
    if (!com::modulePathOfName("ChartView32.ocx")) GTEST_SKIP() << "the map control module is not built";
    SpfFixture f;
    f.make({{"A", 0, {}, 1, objectBlock(true)}, {"B", 0, {}, 2, objectBlock(false)}});
    {
        SpfReader reader;
        ASSERT_TRUE(reader.OpenSystemDatabase(f.folder));
        ASSERT_EQ(reader.AddFile(f.old), 0);
        const com::Variant spots = reader.ReadKindSpots(0);
        const com::Variant figures = element(element(spots, 0), 16);
        ASSERT_EQ(figures.vt, com::VT_ARRAY | com::VT_DISPATCH);
        // One polyline in the block becomes one figure, whereas the bitmap block of the second
        // spot gives an empty element rather than an empty array.
        EXPECT_EQ(com::SafeArray::copyOf(figures.parray).size(), 1u);
        EXPECT_EQ(element(element(spots, 1), 16).vt, com::VT_EMPTY);
    }
    // Without its registration the module is not found: the spots come without figures.
    ASSERT_EQ(registry::deleteTree(registry::HKEY_CLASSES_ROOT, "lumvix.SpotObject"), registry::ERROR_SUCCESS);
    // Confirms that the lookup now fails; otherwise the missing figures below could have another
    // cause.
    ASSERT_FALSE(com::modulePathOfName("ChartView32.ocx"));
    SpfReader reader;
    ASSERT_TRUE(reader.OpenSystemDatabase(f.folder));
    ASSERT_EQ(reader.AddFile(f.old), 0);
    const com::Variant spots = reader.ReadKindSpots(0);
    ASSERT_EQ(com::SafeArray::copyOf(spots.parray).size(), 2u);
    EXPECT_EQ(element(element(spots, 0), 16).vt, com::VT_EMPTY);
    EXPECT_EQ(textAt(element(spots, 0), 0), "A");
}

// A stand-in engine: one file, one kind, `spots` spots, and whatever codes and sizes a case sets.
class LyingEngine : public SpfEngine {
public:
    // Result codes the calls return, 0 meaning success; a test sets one to make that step fail.
    int32_t initCode = 0, addCode = 0, recordCode = 0, fieldSizeCode = 0;
    // claimedFieldSize is the answer to the size call and also limits how many bytes are copied.
    // claimedLength is merely reported after the copy, so the two can contradict each other.
    int32_t spots = 3, claimedFieldSize = 0, claimedLength = 0, iconSize = 12;
    Bytes field, icon;
    int closedFiles = 0, disposed = 0;
    // The picture size each record states. At 0 the spot comes back with element 15 empty; at 1
    // the reader goes on to ask for the field.
    uint32_t pictureSize = 1;
    // Zero-based, while record ids start at 1. With -1 no record matches, so none fails.
    int failAtRecord = -1;

    int32_t InitDB(const std::string&) override { return initCode; }
    void CloseDB() override {}
    // The id is written even when the code reports a failure, so the reader has an id to close;
    // closedFiles then shows whether it did.
    int32_t AddDBFile(const std::string&, uint32_t* id) override { *id = 1 << 20; return addCode; }
    int32_t CloseDBFile(uint32_t) override { ++closedFiles; return 0; }
    int32_t GetAttribNum(uint32_t, int32_t* n) override { *n = 1; return 0; }
    // Index 1 is the one valid kind, so a reader that counted from 0 here would get an error.
    int32_t GetIndAttrib(uint32_t, int32_t i, uint32_t* k) override { *k = 7; return i == 1 ? 0 : 1; }
    // All 25 characters are filled and no zero ends them, so the reader must stop by itself; the
    // icon test expects 24 letters.
    int32_t GetAttribName(uint32_t, char (*name)[25]) override { std::memset(*name, 'A', 25); return 0; }
    int32_t GetAttribIcon(uint32_t, uint32_t* i) override { *i = 200; return 0; }
    int32_t GetIconBitmapSize(uint32_t, int32_t* s) override { *s = iconSize; return 0; }
    int32_t GetIconBitmap(uint32_t, void* b) override {
        std::memcpy(b, icon.data(), std::min<size_t>(icon.size(), static_cast<size_t>(iconSize)));
        return 0;
    }
    int32_t SearchLib(List* out, uint32_t, void*, int32_t, uint32_t, uint32_t) override {
        *out = this;
        return 0;
    }
    int32_t GetRecordNum(List, int32_t* n) override { *n = spots; return 0; }
    // The id is the index itself, which lets GetRecord work out which spot is being asked for.
    int32_t GetIndRecord(List, int32_t i, uint32_t* id) override { *id = static_cast<uint32_t>(i); return 0; }
    int32_t DisposeList(List) override { ++disposed; return 0; }
    int32_t OpenRecord(uint32_t) override { return 0; }
    int32_t GetRecord(uint32_t id, SDRecBlk* b) override {
        std::memset(static_cast<void*>(b), 'x', sizeof *b);  // no terminating zeros anywhere
        b->pictureSize = pictureSize;
        // The fill above would otherwise leave a huge size here, and the spot would claim a first
        // object.
        b->objectSizes[0] = 0;
        return static_cast<int>(id) - 1 == failAtRecord ? recordCode : 0;
    }
    int32_t CloseRecord(uint32_t) override { return 0; }
    int32_t GetListedFieldSize(List, int32_t, uint32_t, int32_t* n) override { *n = claimedFieldSize; return fieldSizeCode; }
    int32_t GetListedField(List, int32_t, uint32_t, void* b, int32_t* n) override {
        // A negative claim counts as 0 and a large one is cut to the real field, so the copy stays
        // within both field and the size that was announced.
        std::memcpy(b, field.data(), std::min<size_t>(field.size(), static_cast<size_t>(std::max(claimedFieldSize, 0))));
        *n = claimedLength;
        return 0;
    }
};

// The table fixes which codes count as success at each step. For instance 85 is accepted when
// opening the system file but refused when adding a file, while 36 and 67 are accepted when adding
// and then reported as 0.
TEST(SpfReader, EngineResultCodes) {
    struct Case {
        int32_t initCode, addCode;
        bool opened;
        int32_t addResult;
        int closedFiles;
    } cases[] = {
        {0, 0, true, 0, 0},    {85, 0, true, 0, 0},  {68, 68, true, 0, 0}, {86, 86, true, 0, 0},
        {0, 36, true, 0, 0},   {0, 67, true, 0, 0},  {0, 84, true, 84, 1}, {0, 85, true, 85, 1},
        {0, 11, true, 11, 1},  {11, 0, false, 0, 0}, {84, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.initCode) + "/" + std::to_string(c.addCode));
        LyingEngine* engine = nullptr;
        SpfReader reader([&] {
            auto e = std::make_unique<LyingEngine>();
            e->initCode = c.initCode;
            e->addCode = c.addCode;
            // The reader takes ownership, so this pointer is valid for as long as the reader
            // lives; it lets the test read the engine's counters afterwards.
            engine = e.get();
            return e;
        });
        EXPECT_EQ(reader.OpenSystemDatabase("/x"), c.opened);
        if (!c.opened) continue;
        EXPECT_EQ(reader.AddFile("f.spf"), c.addResult);
        // A refused file is closed exactly once and an accepted one stays open at this point.
        EXPECT_EQ(engine->closedFiles, c.closedFiles);
        EXPECT_EQ(reader.GetKindCount(), c.addResult == 0 ? 1 : 0);
    }
}

TEST(SpfReader, LyingSizesAndFailuresAreRefusedWithoutACrash) {
    struct Case {
        const char* name;
        std::function<void(LyingEngine&)> setUp;
        size_t spotsRead;      // spots with values
        size_t picturesFirst;  // slots of the first spot's element 15 (0: element empty)
    } cases[] = {
        {"field longer than claimed", [](LyingEngine& e) {
             e.field = pictureField({grayBitmap(2, 2, 1)});
             e.claimedFieldSize = 10;
             // Ten bytes are copied although 100000 are reported. Those ten hold the count, 1, and
             // too little for a picture, so the spot is kept with one slot.
             e.claimedLength = 100000;
         }, 3, 1},
        {"length beyond the buffer", [](LyingEngine& e) {
             e.field = pictureField({grayBitmap(2, 2, 1)});
             e.claimedFieldSize = static_cast<int32_t>(e.field.size());
             // The field is whole here, 70 bytes, and only the reported length is wrong, so the
             // count of 1 still gives one slot.
             e.claimedLength = 1 << 30;
         }, 3, 1},
        {"negative size", [](LyingEngine& e) { e.claimedFieldSize = -5; }, 0, 0},
        {"huge size", [](LyingEngine& e) { e.claimedFieldSize = 1 << 30; }, 0, 0},
        {"size call fails", [](LyingEngine& e) { e.fieldSizeCode = 14; }, 0, 0},
        {"record fails halfway", [](LyingEngine& e) {
             e.pictureSize = 0;
             e.failAtRecord = 1;
             // Record 1 succeeds and record 2 returns 14. Record 3 would succeed if asked, yet one
             // spot is expected, so reading ends at the first failure instead of skipping it.
             e.recordCode = 14;
         }, 1, 0},
        {"count of a million spots that fail", [](LyingEngine& e) {
             e.spots = 1000000;
             e.pictureSize = 0;
             e.failAtRecord = 0;
             // Only the first record fails, so a result of 0 shows that the reader gives up there
             // and does not go on through the other 999999.
             e.recordCode = 14;
         }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LyingEngine* engine = nullptr;
        SpfReader reader([&] {
            auto e = std::make_unique<LyingEngine>();
            c.setUp(*e);
            engine = e.get();
            return e;
        });
        ASSERT_TRUE(reader.OpenSystemDatabase("/x"));
        ASSERT_EQ(reader.AddFile("f.spf"), 0);
        const com::Variant spots = reader.ReadKindSpots(0);
        // The list must be given back exactly once, also when reading stops early.
        EXPECT_EQ(engine->disposed, 1);
        ASSERT_EQ(spots.vt, com::VT_ARRAY | com::VT_VARIANT);
        const com::SafeArray array = com::SafeArray::copyOf(spots.parray);
        size_t read = 0;
        // Spots that were not read remain as empty variants in the array, so its length alone does
        // not tell how many were read.
        for (uint32_t i = 0; i < array.size(); ++i) read += array.at(static_cast<int32_t>(i)).vt != com::VT_EMPTY;
        EXPECT_EQ(read, c.spotsRead);
        if (read > 0) {
            const com::Variant first = array.at(0);
            EXPECT_EQ(textAt(first, 0), std::string(52, 'x'));  // up to the array's end
            const com::Variant pictures = element(first, 15);
            EXPECT_EQ(pictures.vt == com::VT_EMPTY ? 0u : com::SafeArray::copyOf(pictures.parray).size(), c.picturesFirst);
        }
    }
}

TEST(SpfReader, LyingIconsGiveNone) {
    // 0, -1 and 11 are below the 12-byte head and 1 << 30 is absurdly large. 20 passes as a size,
    // but the head then asks for 12 + 1020 colour bytes + 256 row bytes + 64 mask bytes = 1352.
    for (int32_t size : {0, -1, 11, 1 << 30, 20}) {
        SCOPED_TRACE(size);
        SpfReader reader([&] {
            auto e = std::make_unique<LyingEngine>();
            e->iconSize = size;
            e->icon = {16, 16, 8, 255, 0, 0, 0, 0, 0, 0, 0, 0};  // a table and rows the bytes lack
            e->icon.resize(20);
            return e;
        });
        ASSERT_TRUE(reader.OpenSystemDatabase("/x"));
        ASSERT_EQ(reader.AddFile("f.spf"), 0);
        EXPECT_TRUE(reader.GetKindIconDib(0).empty());
        EXPECT_TRUE(reader.GetKindIconHandle(0).isNull());
        // A bad icon does not spoil the kind: its name is still read.
        EXPECT_EQ(reader.GetKindName(0), std::string(24, 'A'));
    }
}

}  // namespace
}  // namespace recgrid

namespace recgrid {
namespace {

// The replay of checked-in files: data/old.spf and data/SYSTEM.SPF (written once by PoiEngine from
// the fixture below; TORVEK_REGENERATE_GOLDEN=1 writes them and the expected output again) read
// through the reader, the result compared with data/old.spf.spots.
std::string hex(const Bytes& b, size_t from, size_t count) {
    std::string out;
    char two[4];
    // Stops at the end of the bytes as well as at count, so a range reaching past the end gives a
    // shorter text.
    for (size_t i = from; i < from + count && i < b.size(); ++i) {
        std::snprintf(two, sizeof two, "%02X", b[i]);
        out += two;
    }
    return out;
}

// The stored text is compared whole, so any change to the wording, spacing or order here means
// writing the expected file again.
std::string dumpFile(SpfReader& reader) {
    std::string out;
    const int32_t kinds = reader.GetKindCount();
    for (int k = 0; k < kinds; ++k) {
        const Bytes icon = reader.GetKindIconDib(k);
        out += "kind " + std::to_string(k) + " " + reader.GetKindName(k).value_or("<none>") + " icon " +
               std::to_string(reader.GetKindIconId(k)) + " packed " + std::to_string(icon.size()) + " spots " +
               std::to_string(reader.GetKindSpotCount(k)) + "\n";
        const com::Variant spots = reader.ReadKindSpots(k);
        if (spots.vt == com::VT_EMPTY) continue;
        const com::SafeArray array = com::SafeArray::copyOf(spots.parray);
        for (uint32_t i = 0; i < array.size(); ++i) {
            const com::Variant spot = array.at(static_cast<int32_t>(i));
            out += " spot";
            // Elements 0 to 14 are plain values on one line. Pictures (15) and figures (16) follow
            // on lines of their own, and only when present.
            for (int e = 0; e < 15; ++e) {
                const com::Variant v = element(spot, e);
                out += v.vt == com::VT_BSTR ? " [" + std::string(com::bstrView(v.bstrVal)) + "]"
                       : v.vt == com::VT_BOOL ? std::string(v.boolVal ? " true" : " false")
                                              : " " + std::to_string(v.lVal);
            }
            out += "\n";
            const com::Variant pictures = element(spot, 15);
            if (pictures.vt != com::VT_EMPTY) {
                const com::SafeArray slots = com::SafeArray::copyOf(pictures.parray);
                for (uint32_t p = 0; p < slots.size(); ++p) {
                    const com::Variant slot = slots.at(static_cast<int32_t>(p));
                    if (slot.vt == com::VT_EMPTY) {
                        // An empty slot gets its own line, so a picture lost or moved to another
                        // position changes the text.
                        out += "  picture empty\n";
                        continue;
                    }
                    const Bytes value = com::SafeArray::copyOf(slot.parray).bytes();
                    const QImage image = QImage::fromData(value.data() + 78, static_cast<int>(value.size() - 90), "BMP");
                    // Records the size, the first 4 and last 12 bytes and the image's dimensions,
                    // not its pixels; a change of colour alone would not show here.
                    out += "  picture " + std::to_string(value.size()) + " " + hex(value, 0, 4) + " .. " +
                           hex(value, value.size() - 12, 12) + " " + std::to_string(image.width()) + "x" +
                           std::to_string(image.height()) + "\n";
                }
            }
            const com::Variant figures = element(spot, 16);
            if (figures.vt != com::VT_EMPTY)
                out += "  figures " + std::to_string(com::SafeArray::copyOf(figures.parray).size()) + "\n";
        }
    }
    return out;
}

std::string readAll(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string,
    // which then fails the comparison.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(SpfReaderReplay, CheckedInFilesGiveTheirSpots) {
    const std::filesystem::path data = torvek_testing::sourcePath("recgrid/spf/tests/data");
    const char* regenerate = std::getenv("TORVEK_REGENERATE_GOLDEN");
    SpfFixture f;
    if (regenerate && std::string(regenerate) == "1") {
        f.make({
            {"東京駅", 0, pictureField({grayBitmap(4, 4, 0x80), grayBitmap(6, 2, 0x20)}), 32000000, objectBlock(true)},
            {"上野公園", 1, pictureField({grayBitmap(2, 2, 0x10), pictureRecord(1, 1, 8, "XX", 0, Bytes(50, 1)),
                                          jpegRecord()}), -5},
            {"品川駅", 0, {}, 1, objectBlock(false)},
        });
        std::filesystem::create_directories(data);
        // Without the overwrite option copy_file reports an error when the target exists, which is
        // the usual case when regenerating.
        std::filesystem::copy_file(f.folder / "SYSTEM.SPF", data / "SYSTEM.SPF", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(f.old, data / "old.spf", std::filesystem::copy_options::overwrite_existing);
    } else {
        std::filesystem::create_directories(f.folder);
        // The reader works on copies in the test's own folder, so the checked-in files are never
        // the ones the engine opens.
        std::filesystem::copy_file(data / "SYSTEM.SPF", f.folder / "SYSTEM.SPF");
        std::filesystem::copy_file(data / "old.spf", f.old);
    }
    SpfReader reader;
    // A fixed converter keeps the text independent of whether the map module is built: the
    // polyline spot gets one figure and the bitmap spot none.
    reader.setObjectBlockConverterForTests([](std::span<const uint8_t> b) {
        return isUnconvertible(b) ? com::Variant() : dispatchArray(1);
    });
    ASSERT_TRUE(reader.OpenSystemDatabase(f.folder));
    ASSERT_EQ(reader.AddFile(f.old), 0);
    const std::string spots = dumpFile(reader);
    if (regenerate && std::string(regenerate) == "1") {
        std::ofstream(data / "old.spf.spots", std::ios::binary) << spots;
        // A regenerating run writes the expected text and leaves without comparing, so it proves
        // nothing about the result; a normal run afterwards does.
        return;
    }
    EXPECT_EQ(spots, readAll(data / "old.spf.spots"));
}

}  // namespace
}  // namespace recgrid
