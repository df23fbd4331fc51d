// The spot object's stream: what RecLib keeps in a record's object column and what routes and
// tracks are stored as. Everything but UserData, which the record's columns carry.
//
// Layout (little-endian, in this order):
//   size  field
//   4     "SPOT"
//   2     version, 1
//   4     Type (lumvixObjectTypes)
//   1 x4  Lock, Visible, LabelVisible, IconVisible (1 or 0)
//   2 x5  TextAlign, DrawStyle, FillStyle, EdgeBegin, EdgeEnd (signed)
//   4 x18 BackColor, ForeColor, LineColor, DrawWidth, OffsetX, OffsetY, TextColor, Longitude,
//         Latitude, Code, PrefCode, EdgeBeginWidth, EdgeBeginHeight, Attribute, Order, HighwayCode,
//         icon width, icon height (signed; the icon size in HIMETRIC)
//   text x11  Text, Label, LabelPronounce, ZipCode, Address, Tel, Fax, URL, Mail, GenreCode,
//             AddressPronounce: 4-byte byte count, then UTF-8 bytes
//   block     ID: 4-byte byte count, then the value in the runtime's variant encoding
//   block x3  Font, TextFont, Picture: 4-byte byte count (0: none), then the object's class id
//             (16 bytes) and its own stream
//   block     the map object: 4-byte byte count (0: a point spot), then GeoStore's archive record
//             of the object, its tag first
// Every count is checked against the bytes the stream still gives before anything is kept; a
// block's contents must be read whole by its reader. Fonts and pictures are created only from the
// standard font and picture classes, map objects only from GeoStore's own tags, and an object
// whose class does not fit Type fails the load.
#include "chartview/spot_object.h"
#include "chartview/spot_shapes.h"
#include "geostore/model/global_sync.h"
#include "geostore/model/mom_object.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/persist.h"
#include "platform/framework/archive.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"

#include <array>
#include <cstring>
#include <mutex>
#include <new>

namespace chartview {

namespace {

constexpr std::array<uint8_t, 4> kMagic = {'S', 'P', 'O', 'T'};
constexpr uint16_t kVersion = 1;
// No block of a spot comes near this; a larger count is damage.
constexpr uint32_t kLargestBlock = 64u << 20;

struct Corrupt {};

// Pulls exactly the bytes asked for from a component stream, never more.
class StreamReader {
public:
    explicit StreamReader(com::IStream* stream) : stream_(stream) {}

    void bytes(void* out, std::size_t n) {
        auto* p = static_cast<uint8_t*>(out);
        while (n > 0) {
            uint32_t chunk = static_cast<uint32_t>(std::min<std::size_t>(n, 1u << 20)), got = 0;
            if (com::FAILED(stream_->Read(p, chunk, &got)) || got == 0) throw Corrupt{};
            p += got;
            n -= got;
        }
    }
    template <class T>
    T number() {
        uint8_t b[sizeof(T)];
        bytes(b, sizeof(T));
        uint64_t v = 0;
        for (std::size_t i = sizeof(T); i-- > 0;) v = (v << 8) | b[i];
        return static_cast<T>(v);
    }
    // A counted block, grown as its bytes arrive so that a damaged count costs no memory.
    std::vector<uint8_t> block() {
        const uint32_t n = number<uint32_t>();
        if (n > kLargestBlock) throw Corrupt{};
        std::vector<uint8_t> out;
        while (out.size() < n) {
            const std::size_t at = out.size(), chunk = std::min<std::size_t>(n - at, 1u << 16);
            out.resize(at + chunk);
            bytes(out.data() + at, chunk);
        }
        return out;
    }
    std::string text() {
        std::vector<uint8_t> b = block();
        return std::string(b.begin(), b.end());
    }

private:
    com::IStream* stream_;
};

class Writer {
public:
    std::vector<uint8_t> out;
    template <class T>
    void number(T value) {
        auto v = static_cast<uint64_t>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i, v >>= 8) out.push_back(static_cast<uint8_t>(v));
    }
    void block(const std::vector<uint8_t>& b) {
        if (b.size() > kLargestBlock) throw com::OleException(com::E_FAIL);
        number(static_cast<uint32_t>(b.size()));
        out.insert(out.end(), b.begin(), b.end());
    }
    void text(const std::string& s) { block(std::vector<uint8_t>(s.begin(), s.end())); }
};

std::vector<uint8_t> objectBytes(com::IDispatch* object) {
    std::vector<uint8_t> b;
    if (object && com::FAILED(com::saveObjectToBytes(object, b))) throw com::OleException(com::E_FAIL);
    return b;
}

com::Ptr<com::IDispatch> objectOf(const std::vector<uint8_t>& b, const com::CLSID& only) {
    if (b.empty()) return nullptr;
    const std::vector<com::CLSID> allowed = {only};
    com::Ptr<com::IDispatch> object;
    if (com::FAILED(com::loadObjectFromBytes(b, com::IDispatch::iid, object.putVoid(), &allowed))) throw Corrupt{};
    return object;
}

std::vector<uint8_t> variantBytes(const com::Variant& value) {
    framework::MemoryStream memory;
    {
        framework::Archive ar(memory, framework::Archive::Mode::Store);
        com::writeVariant(ar, value);
        ar.flush();
    }
    auto b = memory.bytes();
    return std::vector<uint8_t>(b.begin(), b.end());
}

com::Variant variantOf(const std::vector<uint8_t>& b) {
    framework::ByteViewStream view(b);
    framework::Archive ar(view, framework::Archive::Mode::Load);
    const std::vector<com::CLSID> none;
    com::Variant v = com::readVariant(ar, &none);
    if (view.position() != b.size()) throw Corrupt{};
    return v;
}

std::vector<uint8_t> mapObjectBytes(CMomObject* object) {
    if (!object) return {};
    framework::MemoryStream memory;
    {
        framework::Archive ar(memory, framework::Archive::Mode::Store);
        object->Serialize(ar);
        ar.flush();
    }
    auto b = memory.bytes();
    return std::vector<uint8_t>(b.begin(), b.end());
}

com::Ptr<CMomObject> mapObjectOf(const std::vector<uint8_t>& b) {
    if (b.empty()) return nullptr;
    framework::ByteViewStream view(b);
    framework::Archive ar(view, framework::Archive::Mode::Load);
    auto object = com::Ptr<CMomObject>::adopt(CMomObject::LoadMomObject(ar));
    if (!object || view.position() != b.size()) throw Corrupt{};
    return object;
}

}  // namespace

void SpotObject::save(std::vector<uint8_t>& out) {
    std::lock_guard<std::recursive_mutex> lock(*GetGlobalSyncObject());
    Writer w;
    w.out.insert(w.out.end(), kMagic.begin(), kMagic.end());
    w.number(kVersion);
    w.number(type_);
    for (bool b : {lock_, visible_, labelVisible_, iconVisible_}) w.number(static_cast<uint8_t>(b ? 1 : 0));
    for (int16_t v : {textAlign_, drawStyle_, fillStyle_, edgeBegin_, edgeEnd_}) w.number(v);
    for (int32_t v : {backColor_, foreColor_, lineColor_, drawWidth_, offsetX_, offsetY_, textColor_, longitude_,
                      latitude_, code_, prefCode_, edgeBeginWidth_, edgeBeginHeight_, attribute_, order_,
                      highwayCode_, iconWidth_, iconHeight_})
        w.number(v);
    for (const std::string* s : {&text_, &label_, &labelPronounce_, &zipCode_, &address_, &tel_, &fax_, &url_,
                                 &mail_, &genreCode_, &addressPronounce_})
        w.text(*s);
    w.block(variantBytes(id_));
    w.block(objectBytes(font_.get()));
    w.block(objectBytes(textFont_.get()));
    w.block(objectBytes(picture_.get()));
    w.block(mapObjectBytes(object_.get()));
    out = std::move(w.out);
}

void SpotObject::load(com::IStream* stream) {
    StreamReader r(stream);
    std::array<uint8_t, 4> magic{};
    r.bytes(magic.data(), magic.size());
    if (magic != kMagic || r.number<uint16_t>() != kVersion) throw Corrupt{};
    type_ = r.number<int32_t>();
    for (bool* b : {&lock_, &visible_, &labelVisible_, &iconVisible_}) {
        const uint8_t v = r.number<uint8_t>();
        if (v > 1) throw Corrupt{};
        *b = v == 1;
    }
    for (int16_t* v : {&textAlign_, &drawStyle_, &fillStyle_, &edgeBegin_, &edgeEnd_}) *v = r.number<int16_t>();
    for (int32_t* v : {&backColor_, &foreColor_, &lineColor_, &drawWidth_, &offsetX_, &offsetY_, &textColor_,
                       &longitude_, &latitude_, &code_, &prefCode_, &edgeBeginWidth_, &edgeBeginHeight_,
                       &attribute_, &order_, &highwayCode_, &iconWidth_, &iconHeight_})
        *v = r.number<int32_t>();
    for (std::string* s : {&text_, &label_, &labelPronounce_, &zipCode_, &address_, &tel_, &fax_, &url_, &mail_,
                           &genreCode_, &addressPronounce_})
        *s = r.text();
    id_ = variantOf(r.block());
    font_ = objectOf(r.block(), com::CLSID_StdFont);
    textFont_ = objectOf(r.block(), com::CLSID_StdFont);
    picture_ = objectOf(r.block(), com::CLSID_StdPicture);
    std::lock_guard<std::recursive_mutex> lock(*GetGlobalSyncObject());
    com::Ptr<CMomObject> object = mapObjectOf(r.block());
    if (!shapeFitsType(type_, object.get())) throw Corrupt{};
    object_ = std::move(object);
}

com::HRESULT SpotObject::GetClassID(com::CLSID* out) {
    if (!out) return com::E_POINTER;
    *out = CLSID_SpotObject;
    return com::S_OK;
}

com::HRESULT SpotObject::Save(com::IStream* stream, bool clearDirty) {
    if (!stream) return com::E_INVALIDARG;
    try {
        std::vector<uint8_t> bytes;
        save(bytes);
        uint32_t written = 0;
        com::HRESULT hr = stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
        if (com::FAILED(hr)) return hr;
        if (written != bytes.size()) return com::STG_E_MEDIUMFULL;
        if (clearDirty) dirty_ = false;
        return com::S_OK;
    } catch (const std::bad_alloc&) {
        return com::E_OUTOFMEMORY;
    } catch (...) {
        return com::E_FAIL;
    }
}

com::HRESULT SpotObject::Load(com::IStream* stream) {
    if (!stream) return com::E_INVALIDARG;
    try {
        // Read into a fresh spot first, so that damaged input leaves this one untouched.
        auto loaded = com::make<SpotObject>();
        loaded->load(stream);
        copyFrom(*loaded, false);
        dirty_ = false;
        return com::S_OK;
    } catch (const std::bad_alloc&) {
        return com::E_OUTOFMEMORY;
    } catch (...) {
        return com::E_FAIL;
    }
}

com::HRESULT SpotObject::GetSizeMax(uint64_t* size) {
    if (!size) return com::E_POINTER;
    try {
        std::vector<uint8_t> bytes;
        save(bytes);
        *size = bytes.size();
        return com::S_OK;
    } catch (...) {
        *size = 0;
        return com::E_FAIL;
    }
}

}  // namespace chartview
