/*
 * Encodes and decodes the fields of a cross-process call as little-endian bytes, with VARIANT
 * values built on top of them. The writer appends to one string. The reader walks a borrowed view
 * and keeps a sticky failure flag, so callers can read several fields and check once at the end.
 * Object pointers never travel themselves: a callback turns them into numbers on the way out and
 * back into references on the way in.
 */
#include "platform/com/remote/wire.h"

#include "platform/framework/little_endian.h"

#include <bit>
#include <cstring>

namespace com::remote {

void Writer::u16(uint16_t v) { framework::appendU16LE(out_, v); }
void Writer::u32(uint32_t v) { framework::appendU32LE(out_, v); }

// The low half goes first, matching Reader::u64: 0x0000000100000002 is sent as the u32 2, then the
// u32 1.
void Writer::u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
}

bool Writer::text(std::string_view s) {
    if (s.size() > kMaxText) return false;
    u32(static_cast<uint32_t>(s.size()));
    out_ += s;
    return true;
}

// pos_ never passes the end, so the subtraction cannot wrap, whereas pos_ + n could. The check
// does not advance; each caller moves pos_ after reading.
bool Reader::take(size_t n) {
    if (!ok_ || data_.size() - pos_ < n) {
        ok_ = false;
        return false;
    }
    return true;
}

uint8_t Reader::u8() {
    if (!take(1)) return 0;
    return static_cast<uint8_t>(data_[pos_++]);
}

uint16_t Reader::u16() {
    if (!take(2)) return 0;
    const uint16_t v = framework::readU16LE(reinterpret_cast<const uint8_t*>(data_.data() + pos_));
    pos_ += 2;
    return v;
}

uint32_t Reader::u32() {
    if (!take(4)) return 0;
    const uint32_t v = framework::readU32LE(reinterpret_cast<const uint8_t*>(data_.data() + pos_));
    pos_ += 4;
    return v;
}

uint64_t Reader::u64() {
    const uint64_t low = u32();
    const uint64_t high = u32();
    // If only the low half was present, its value is dropped, so a cut number reads as 0 and not
    // as a plausible wrong one.
    return ok_ ? (low | (high << 32)) : 0;
}

std::string Reader::text() {
    const uint32_t n = u32();
    // The cap is tested before any bytes are taken, so a length of 65537 fails even if the body
    // holds that many.
    if (n > kMaxText) ok_ = false;
    if (!ok_ || !take(n)) return {};
    std::string s(data_.substr(pos_, n));
    pos_ += n;
    return s;
}

HRESULT writeVariant(Writer& out, const VARIANT& v, const ObjectToWire& objects) {
    switch (v.vt) {
    case VT_EMPTY: case VT_NULL: out.u16(v.vt); return S_OK;
    case VT_I1: case VT_UI1: out.u16(v.vt); out.u8(v.bVal); return S_OK;
    case VT_I2: case VT_UI2: case VT_BOOL: out.u16(v.vt); out.u16(static_cast<uint16_t>(v.iVal)); return S_OK;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR:
        out.u16(v.vt);
        // The union member is read as raw bits, so an R4 crosses unchanged and is not converted to
        // an integer.
        out.u32(static_cast<uint32_t>(v.lVal));
        return S_OK;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE:
        out.u16(v.vt);
        out.u64(static_cast<uint64_t>(v.llVal));
        return S_OK;
    case VT_BSTR: {
        // The stored byte length is used, so a string with embedded zero bytes is sent whole.
        const std::string_view text = v.bstrVal ? std::string_view(v.bstrVal, SysStringByteLen(v.bstrVal)) : std::string_view();
        // Checked before the type is written, which keeps a refused value from leaving half a
        // variant in the output.
        if (text.size() > kMaxText) return DISP_E_BADVARTYPE;
        out.u16(v.vt);
        out.u8(v.bstrVal ? 0 : 1);
        if (v.bstrVal) out.text(text);
        return S_OK;
    }
    case VT_DISPATCH: case VT_UNKNOWN: {
        const std::optional<uint32_t> number = objects(v.punkVal);
        if (!number) return DISP_E_TYPEMISMATCH;
        out.u16(v.vt);
        out.u32(*number);
        return S_OK;
    }
    default: return DISP_E_BADVARTYPE;
    }
}

bool readVariant(Reader& in, Variant& out, const ObjectFromWire& objects) {
    VariantClear(&out);
    const VARTYPE vt = in.u16();
    if (!in.ok()) return false;
    switch (vt) {
    case VT_EMPTY: break;
    case VT_NULL: out = Variant::null(); break;
    case VT_I1: case VT_UI1: out.bVal = in.u8(); out.vt = vt; break;
    case VT_I2: case VT_UI2: case VT_BOOL: out.iVal = static_cast<int16_t>(in.u16()); out.vt = vt; break;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR:
        out.lVal = static_cast<int32_t>(in.u32());
        out.vt = vt;
        break;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE:
        out.llVal = static_cast<int64_t>(in.u64());
        out.vt = vt;
        break;
    case VT_BSTR: {
        const bool null = in.u8() != 0;
        if (null) {
            out = Variant(static_cast<const char*>(nullptr));
        } else {
            const std::string text = in.text();
            if (!in.ok()) return false;
            out = Variant(std::string_view(text));
        }
        break;
    }
    case VT_DISPATCH: case VT_UNKNOWN: {
        const uint32_t number = in.u32();
        if (!in.ok()) return false;
        Ptr<IUnknown> object = number ? objects(number, vt == VT_DISPATCH) : Ptr<IUnknown>();
        if (number && !object) return false;
        if (vt == VT_DISPATCH)
            out = Variant(object ? object.query<IDispatch>().get() : static_cast<IDispatch*>(nullptr));
        else
            out = Variant(object.get());
        break;
    }
    default: return false;
    }
    // One check covers the scalar cases, which store the zero of a failed read and set vt before
    // getting here.
    if (!in.ok()) {
        VariantClear(&out);
        return false;
    }
    return true;
}

}  // namespace com::remote
