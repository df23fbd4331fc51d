/*
 * Checks how variants and objects are written to bytes and read back, and the streams that carry
 * them. The helpers archived() and restored() run a variant through a storing or a loading archive
 * in memory, and the encoding tests compare the result with fixed bytes. The object tests create
 * spots and points from the test server library, so its classes must be registered before they
 * run. Later tests drive IPersistStream on a small local class and use memory and file streams
 * directly.
 */
#include "platform/com/com.h"
#include "platform/com/persist.h"
#include "platform/com/class_registry.h"
#include "platform/com/tests/server/test_server.h"
#include "platform/framework/byte_stream.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>

namespace {

using namespace com;
using Bytes = std::vector<uint8_t>;

// The bytes of a variant as the archive stores them. The flush and the end of the inner scope come
// before the bytes are taken, so nothing still held by the archive is missing from the result.
Bytes archived(const Variant& v) {
    framework::MemoryStream stream;
    {
        framework::Archive ar(stream, framework::Archive::Mode::Store);
        writeVariant(ar, v);
        ar.flush();
    }
    auto b = stream.bytes();
    return Bytes(b.begin(), b.end());
}

// Reads one variant from the bytes, which must outlive the call because the stream only views
// them. With a list in allowed, an object whose class is not on it makes the read throw; null sets
// no such limit.
Variant restored(const Bytes& bytes, const std::vector<CLSID>* allowed = nullptr) {
    framework::ByteViewStream stream(std::span<const uint8_t>(bytes.data(), bytes.size()));
    framework::Archive ar(stream, framework::Archive::Mode::Load);
    return readVariant(ar, allowed);
}

// One variant and the exact bytes it must have in the archive.
struct EncodingCase {
    const char* name;
    Variant value;
    Bytes bytes;
};

class VariantEncoding : public ::testing::TestWithParam<EncodingCase> {};

// Reading starts from the expected bytes and not from what was just written, so an error made the
// same way in both directions still shows.
TEST_P(VariantEncoding, WritesTheBytesAndReadsThemBack) {
    const EncodingCase& c = GetParam();
    EXPECT_EQ(archived(c.value), c.bytes) << c.name;
    Variant back = restored(c.bytes);
    EXPECT_TRUE(back == c.value) << c.name;
}

// The first two bytes are the type code, low byte first, and the value follows in the same order:
// CY 12345 is 0x3039, stored as 39 30 and six zeros. Text has a four-byte length counted in bytes
// and then UTF-16 units, so "aé" has length 4. A null object is a class id of sixteen zeros with
// no data after it. Test names come from the index because names such as "null BSTR" contain
// spaces, which gtest does not accept.
INSTANTIATE_TEST_SUITE_P(
    EachType, VariantEncoding,
    ::testing::Values(
        EncodingCase{"EMPTY", Variant(), {0x00, 0x00}},
        EncodingCase{"NULL", Variant::null(), {0x01, 0x00}},
        EncodingCase{"I2", Variant(int16_t(-2)), {0x02, 0x00, 0xFE, 0xFF}},
        EncodingCase{"I4", Variant(int32_t(0x12345678)), {0x03, 0x00, 0x78, 0x56, 0x34, 0x12}},
        EncodingCase{"R4", Variant(1.0f), {0x04, 0x00, 0x00, 0x00, 0x80, 0x3F}},
        EncodingCase{"R8", Variant(-2.0), {0x05, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0xC0}},
        EncodingCase{"CY", Variant(CY{12345}), {0x06, 0x00, 0x39, 0x30, 0, 0, 0, 0, 0, 0}},
        EncodingCase{"DATE", Variant(Date{1.5}), {0x07, 0x00, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        EncodingCase{"BSTR", Variant("aé"), {0x08, 0x00, 0x04, 0, 0, 0, 0x61, 0x00, 0xE9, 0x00}},
        EncodingCase{"BSTR kanji", Variant("地"), {0x08, 0x00, 0x02, 0, 0, 0, 0x30, 0x57}},
        EncodingCase{"null BSTR", Variant(Bstr()), {0x08, 0x00, 0, 0, 0, 0}},
        EncodingCase{"ERROR", Variant::error(DISP_E_PARAMNOTFOUND), {0x0A, 0x00, 0x04, 0x00, 0x02, 0x80}},
        EncodingCase{"BOOL", Variant(true), {0x0B, 0x00, 0xFF, 0xFF}},
        EncodingCase{"UI1", Variant(uint8_t(200)), {0x11, 0x00, 0xC8}},
        EncodingCase{"UI4", Variant(uint32_t(1)), {0x13, 0x00, 1, 0, 0, 0}},
        EncodingCase{"I8", Variant(int64_t(-1)), {0x14, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        EncodingCase{"null object", Variant(static_cast<IDispatch*>(nullptr)),
                     {0x09, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return "case" + std::to_string(info.index); });

// A length of zero reads back as a null BSTR, so the archive does not keep empty and null text
// apart.
TEST(VariantEncoding, EmptyTextReadsBackAsNull) {
    Variant back = restored(archived(Variant("")));
    EXPECT_EQ(back.vt, VT_BSTR);
    EXPECT_EQ(back.bstrVal, nullptr);
}

TEST(VariantEncoding, DamagedInputIsAnErrorNeverARead) {
    // In order: an I4 with one of its four bytes, a text that claims 0x7FFFFFFF bytes but has one,
    // a text of three bytes where units take two, an unknown type code, a class id cut after three
    // bytes, and half a type code.
    const Bytes cases[] = {{0x03, 0x00, 0x01}, {0x08, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x41}, {0x08, 0x00, 0x03, 0, 0, 0, 1, 2, 3},
                           {0x63, 0x00}, {0x09, 0x00, 1, 2, 3}, {0x03}};
    for (const Bytes& b : cases) EXPECT_ANY_THROW(restored(b));
    // Arrays have no form in the archive, so storing one throws and does not write a part of it as
    // something else.
    SafeArray a(VT_I4, 1);
    EXPECT_THROW(archived(Variant(std::move(a))), framework::NotSupportedException);
}

// The spot of the test server: name, longitude, child variant.
Ptr<IDispatch> makeSpot(const char* name, int32_t lon) {
    Ptr<IDispatch> spot = createInstance<IDispatch>(comtest::kSpotProgId);
    putProperty(spot.get(), comtest::kName, name);
    putProperty(spot.get(), comtest::kLongitude, lon);
    return spot;
}

// The whole encoding is 26 bytes: two for the type code, sixteen for the class id and eight for
// the spot's own data. Stored data depends on this layout, so a change in the spot's serialize()
// or in writeVariant() shows here.
TEST(ObjectEncoding, GoldenBytesOfAnObjectVariant) {
    Ptr<IDispatch> spot = makeSpot("A", 5);
    Bytes bytes = archived(Variant(spot.get()));
    Bytes expected = {0x09, 0x00};  // a dispatch reference
    auto id = guidToBytes(comtest::CLSID_TestSpot);
    expected.insert(expected.end(), id.begin(), id.end());
    // The spot's own data: its name as a framework string, its longitude, its child variant (empty).
    Bytes own = {0x01, 'A', 0x05, 0x00, 0x00, 0x00, 0x00, 0x00};
    expected.insert(expected.end(), own.begin(), own.end());
    EXPECT_EQ(bytes, expected);
    ASSERT_EQ(bytes[2], 0x20);  // Data1 = 5E7A4C20, low byte first
    ASSERT_EQ(bytes[5], 0x5E);

    Variant back = restored(bytes);
    ASSERT_EQ(back.vt, VT_DISPATCH);
    EXPECT_EQ(getProperty(back.pdispVal, comtest::kName).toString(), "A");
    EXPECT_EQ(getProperty(back.pdispVal, comtest::kLongitude).toInt32(), 5);
}

// The child is written by the spot's own serialize() through writeVariant(), so saving and loading
// go down one level for the point and create it from its class id on the way back.
TEST(ObjectEncoding, NestedObjectsRoundTrip) {
    Ptr<IDispatch> spot = makeSpot("親", 1);
    Ptr<IDispatch> point = createInstance<IDispatch>(comtest::kPointProgId);
    putProperty(point.get(), 1, int32_t(77));
    putProperty(spot.get(), comtest::kChild, point);
    Bytes bytes;
    ASSERT_EQ(saveObjectToBytes(spot.get(), bytes), S_OK);
    Ptr<IDispatch> back;
    ASSERT_EQ(loadObjectFromBytes(bytes, IDispatch::iid, back.putVoid()), S_OK);
    Variant child = getProperty(back.get(), comtest::kChild);
    ASSERT_EQ(child.vt, VT_DISPATCH);
    EXPECT_EQ(getProperty(child.pdispVal, 1).toInt32(), 77);
    EXPECT_EQ(getProperty(back.get(), comtest::kName).toString(), "親");
}

TEST(ObjectEncoding, ClassesOutsideTheRegistryOrTheCallersListCreateNothing) {
    Ptr<IDispatch> spot = makeSpot("x", 1);
    Bytes bytes;
    ASSERT_EQ(saveObjectToBytes(spot.get(), bytes), S_OK);
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so the spot has to be
    // created first. The call still adds a reference, which must be closed.
    void* server = dlopen(TORVEK_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(server, nullptr);
    // Closes the handle on each way out, also when an ASSERT below returns early.
    struct Close {
        void* h;
        ~Close() { dlclose(h); }
    } close{server};
    auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(server, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    // The last reference to the spot has to go before the server can answer that it may unload.
    spot = nullptr;
    EXPECT_EQ(canUnload(), S_OK);  // nothing of the server is alive

    const std::vector<CLSID> onlyPoints = {comtest::CLSID_TestPoint};
    Ptr<IDispatch> out;
    // The spot's class is registered, but the caller's list does not name it. The unload check
    // after this shows that no object was created and left alive.
    EXPECT_EQ(loadObjectFromBytes(bytes, IDispatch::iid, out.putVoid(), &onlyPoints), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(out);
    EXPECT_EQ(canUnload(), S_OK);
    // Reading through an archive reports the same refusal by throwing. The temporary spot is gone
    // by the end of the statement, so the next unload check is not disturbed by it.
    EXPECT_THROW(restored(archived(Variant(makeSpot("y", 2).get())), &onlyPoints), OleException);
    EXPECT_EQ(canUnload(), S_OK);

    // A class id that is not registered.
    Bytes unknown = bytes;
    // Bytes from saveObjectToBytes() begin with the class id, with no type code before it, so
    // flipping byte 0 changes the id itself.
    unknown[0] ^= 0xFF;
    EXPECT_EQ(loadObjectFromBytes(unknown, IDispatch::iid, out.putVoid()), REGDB_E_CLASSNOTREG);
    // Too short for a class id.
    EXPECT_EQ(loadObjectFromBytes(Bytes(bytes.begin(), bytes.begin() + 10), IDispatch::iid, out.putVoid()),
              STG_E_READFAULT);
    // None of the failed loads has put an object into out.
    EXPECT_FALSE(out);
}

struct IThingy : IUnknown {
    static constexpr IID iid = guid("{5E7A4C20-3333-4D2B-9A50-0000000000EB}");
};

// The smallest object that saves itself: one 32-bit number and no class information.
class Saver : public Object<Saver, IThingy, PersistStreamArchive> {
public:
    int32_t value = 0;
    void serialize(framework::Archive& ar) override {
        if (ar.isStoring())
            ar << value;
        else
            ar >> value;
    }
};

// A stream whose medium is full: writes take zero bytes and fail, and reads report zero bytes as
// at the end of the data.
class FullStream : public Object<FullStream, IStream> {
public:
    HRESULT Read(void*, uint32_t, uint32_t* r) override {
        if (r) *r = 0;
        return S_OK;
    }
    HRESULT Write(const void*, uint32_t, uint32_t* w) override {
        if (w) *w = 0;
        return STG_E_MEDIUMFULL;
    }
    HRESULT Seek(int64_t, uint32_t, uint64_t*) override { return STG_E_INVALIDFUNCTION; }
    HRESULT SetSize(uint64_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT CopyTo(IStream*, uint64_t, uint64_t*, uint64_t*) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Commit(uint32_t) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return S_OK; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return S_OK; }
    HRESULT Stat(STATSTG*, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Clone(IStream**) override { return STG_E_INVALIDFUNCTION; }
};

// Follows one object through modified, saved and failed states. The steps build on each other: the
// flag set by setModified() must survive the first save so that the failing one has something to
// clear.
TEST(PersistStream, DirtyFlagSaveLoadAndFailures) {
    auto s = make<Saver>();
    Ptr<IPersistStream> p(s->as<PersistStreamArchive>());
    EXPECT_EQ(p->IsDirty(), S_FALSE);
    s->setModified();
    EXPECT_EQ(p->IsDirty(), S_OK);
    CLSID id;
    EXPECT_EQ(p->GetClassID(&id), E_NOTIMPL);  // a class without class information
    EXPECT_TRUE(id.isNull());
    s->value = -9;
    auto stream = make<MemoryStream>();
    ASSERT_EQ(p->Save(stream.get(), false), S_OK);
    // Save() was told not to clear the flag, so the object still counts as modified.
    EXPECT_EQ(p->IsDirty(), S_OK);
    // Save() writes only what serialize() stores, without a class id: -9 is 0xFFFFFFF7, low byte
    // first.
    EXPECT_EQ(stream->bytes(), (Bytes{0xF7, 0xFF, 0xFF, 0xFF}));
    auto t = make<Saver>();
    // Saving left the position at the end of the data, so without this seek the load would find
    // nothing to read.
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(Ptr<IPersistStream>(t->as<PersistStreamArchive>())->Load(stream.get()), S_OK);
    EXPECT_EQ(t->value, -9);
    // Reading past the end is an archive failure.
    EXPECT_EQ(Ptr<IPersistStream>(t->as<PersistStreamArchive>())->Load(stream.get()), E_FAIL);
    // A failing save still clears the flag when asked to.
    auto full = make<FullStream>();
    // The stream's own STG_E_MEDIUMFULL does not reach the caller, who sees the archive's general
    // E_FAIL.
    EXPECT_EQ(p->Save(full.get(), true), E_FAIL);
    EXPECT_EQ(p->IsDirty(), S_FALSE);
    EXPECT_EQ(p->Save(nullptr, true), E_INVALIDARG);
    // Starts at a value other than zero, to show that the size is cleared although the call is not
    // implemented.
    uint64_t size = 5;
    EXPECT_EQ(p->GetSizeMax(&size), E_NOTIMPL);
    EXPECT_EQ(size, 0u);
}

TEST(Streams, MemoryAndFileStreams) {
    auto m = make<MemoryStream>();
    uint32_t n = 0;
    m->Write("abcdef", 6, &n);
    EXPECT_EQ(n, 6u);
    uint64_t pos = 0;
    // Two back from the end of six bytes is position 4, which leaves "ef" to read.
    EXPECT_EQ(m->Seek(-2, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos, 4u);
    char buf[8] = {};
    m->Read(buf, 8, &n);
    // Eight bytes were asked for but two were left, so callers must go by the count.
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(std::string(buf, 2), "ef");
    // A position before the start is refused.
    EXPECT_EQ(m->Seek(-1, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
    m->SetSize(3);
    EXPECT_EQ(m->bytes().size(), 3u);

    auto path = torvek_testing::dataRoot() / "stream.bin";
    Ptr<IStream> f;
    // Read mode does not create a file; Create mode does.
    EXPECT_EQ(createFileStream(path, FileStreamMode::Read, f.put()), STG_E_FILENOTFOUND);
    ASSERT_EQ(createFileStream(path, FileStreamMode::Create, f.put()), S_OK);
    ASSERT_EQ(WriteClassStm(f.get(), comtest::CLSID_TestSpot), S_OK);
    // Lets go of the writing stream before the file is opened again for reading.
    f = nullptr;
    ASSERT_EQ(createFileStream(path, FileStreamMode::Read, f.put()), S_OK);
    CLSID id;
    ASSERT_EQ(ReadClassStm(f.get(), &id), S_OK);
    EXPECT_EQ(id, comtest::CLSID_TestSpot);
    // The file holds just the sixteen bytes of one class id, so a second read finds none.
    EXPECT_EQ(ReadClassStm(f.get(), &id), STG_E_READFAULT);
    Bytes all;
    // The position is already at the end, yet all sixteen bytes come back, so readAllBytes()
    // starts from the beginning of the stream.
    ASSERT_EQ(readAllBytes(f.get(), all), S_OK);
    EXPECT_EQ(all.size(), 16u);
}

}  // namespace
