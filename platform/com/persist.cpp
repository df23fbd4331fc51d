/*
 * Moves component objects and variants in and out of streams, with either a framework archive or a
 * component stream as the carrier. An archive opened on a stream reads and writes through a small
 * write buffer. In the other direction, an object met inside a variant is handed a stream that
 * writes straight into the current archive. If that object in turn serializes through an archive,
 * the stream is recognised and the same archive is used again instead of a second one being opened
 * on top. Failures travel as exceptions on the archive side and as result codes on the interface
 * side, and each crossing converts them.
 */
#include "platform/com/persist.h"

#include "platform/com/exceptions.h"
#include "platform/text/utf.h"

#include <cstring>

namespace com {

namespace {
// Both the most that may wait in pending_ and the size from which a write bypasses it.
constexpr std::size_t kBufferSize = 4096;
}

// A failure here is lost, so code that must know whether the last bytes arrived has to call
// flush() itself first.
ComByteStream::~ComByteStream() {
    try {
        flush();
    } catch (...) {
        // In a destructor: a failure was reported to whoever flushed before; nothing can be said from here.
    }
}

std::size_t ComByteStream::read(void* buffer, std::size_t n) {
    auto* out = static_cast<uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        // The stream takes a 32-bit count, so a large request goes in pieces of at most 1 GiB.
        uint32_t chunk = static_cast<uint32_t>(std::min<std::size_t>(n - done, 1u << 30));
        uint32_t got = 0;
        HRESULT hr = stream_->Read(out + done, chunk, &got);
        if (FAILED(hr)) throw framework::FileException(framework::FileError::HardIO, 0, {});
        done += got;
        // A short piece is taken as the end of the data: the caller gets fewer bytes than asked
        // for, not an exception.
        if (got < chunk) break;
    }
    return done;
}

void ComByteStream::write(const void* data, std::size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    // Older bytes go out first, which keeps the order. With 4000 bytes waiting, 96 more still fit
    // (4096), but 200 more (4200) empty the buffer and then wait alone.
    if (pending_.size() + n > kBufferSize) flush();
    // A block this large goes directly to the stream. Nothing can be waiting at this point,
    // because any pending byte plus 4096 exceeds the limit and was flushed above.
    if (n >= kBufferSize) {
        uint32_t written = 0;
        HRESULT hr = stream_->Write(p, static_cast<uint32_t>(n), &written);
        if (FAILED(hr) || written != n)
            throw framework::FileException(hr == STG_E_MEDIUMFULL ? framework::FileError::DiskFull
                                                                   : framework::FileError::HardIO,
                                           0, {});
        return;
    }
    pending_.insert(pending_.end(), p, p + n);
}

void ComByteStream::flush() {
    if (pending_.empty()) return;
    uint32_t written = 0;
    HRESULT hr = stream_->Write(pending_.data(), static_cast<uint32_t>(pending_.size()), &written);
    bool ok = SUCCEEDED(hr) && written == pending_.size();
    // Cleared even after a failure, so the destructor does not send the same bytes again. The
    // result must be worked out before this, since it compares against the buffer's size.
    pending_.clear();
    if (!ok)
        throw framework::FileException(hr == STG_E_MEDIUMFULL ? framework::FileError::DiskFull
                                                               : framework::FileError::HardIO,
                                       0, {});
}

HRESULT ArchiveStream::Read(void* buffer, uint32_t size, uint32_t* read) {
    if (read) *read = 0;
    try {
        // Fewer bytes than requested still answer S_OK; only the count in read tells the caller.
        std::size_t n = ar_.readSome(buffer, size);
        if (read) *read = static_cast<uint32_t>(n);
        return S_OK;
    } catch (...) {
        return STG_E_READFAULT;
    }
}

HRESULT ArchiveStream::Write(const void* data, uint32_t size, uint32_t* written) {
    if (written) *written = 0;
    try {
        ar_.write(data, size);
        if (written) *written = size;
        return S_OK;
    } catch (...) {
        return STG_E_WRITEFAULT;
    }
}

HRESULT PersistStreamArchive::GetClassID(CLSID* out) {
    if (!out) return E_POINTER;
    const ClassInfo* info = objectRoot().comClassInfo();
    // A class without class information, or with a null creation id, cannot be named in a stream,
    // so the caller gets a null id and an error.
    if (!info || info->creationClsid().isNull()) {
        *out = GUID_NULL;
        return E_NOTIMPL;
    }
    *out = info->creationClsid();
    return S_OK;
}

HRESULT PersistStreamArchive::GetSizeMax(uint64_t* size) {
    if (!size) return E_INVALIDARG;
    *size = 0;
    return E_NOTIMPL;
}

HRESULT serializeOnStream(IStream* stream, framework::Archive::Mode mode, const framework::ClassRegistry* classes,
                          const std::function<void(framework::Archive&)>& serialize) {
    if (!stream) return E_INVALIDARG;
    try {
        Ptr<IArchiveStream> inner = Ptr<IStream>(stream).query<IArchiveStream>();
        if (inner) {
            framework::Archive& ar = inner->archive();
            // A nested object must run in the direction of the archive around it; a mismatch fails
            // before serialize touches any data.
            if (ar.isLoading() != (mode == framework::Archive::Mode::Load)) return E_FAIL;
            serialize(ar);
            return S_OK;
        }
        // Declared before the archive so that it is destroyed after it, as the archive works on
        // it.
        ComByteStream bytes(stream);
        framework::Archive ar(bytes, mode, classes);
        serialize(ar);
        // Flushed inside the try, so an exception from it becomes the returned result. The nested
        // case above leaves flushing to whoever opened the outer archive.
        if (mode == framework::Archive::Mode::Store) ar.flush();
        return S_OK;
    } catch (const framework::FileException&) {
        return E_FAIL;
    } catch (const framework::ArchiveException&) {
        return E_FAIL;
    } catch (...) {
        return resultFromCurrentException();
    }
}

HRESULT PersistStreamArchive::run(IStream* stream, framework::Archive::Mode mode) {
    return serializeOnStream(stream, mode, archiveClasses(), [this](framework::Archive& ar) { serialize(ar); });
}

HRESULT PersistStreamArchive::Load(IStream* stream) { return run(stream, framework::Archive::Mode::Load); }

HRESULT PersistStreamArchive::Save(IStream* stream, bool clearDirty) {
    HRESULT hr = run(stream, framework::Archive::Mode::Store);
    if (clearDirty) setModified(false);
    return hr;
}

// ---- the variant encoding ----------------------------------------------------------------------------

void writeVariant(framework::Archive& ar, const VARIANT& value) {
    Variant v;
    // Follows a by-reference scalar to its value, so a reference to a 32-bit integer is stored as
    // a plain VT_I4.
    check(VariantCopyInd(&v, &value));
    // Tested before the type is written, so a refused array leaves nothing in the archive.
    if (v.vt & (VT_ARRAY | VT_BYREF)) throw framework::NotSupportedException("arrays are not stored in archives");
    ar << static_cast<uint16_t>(v.vt);
    switch (v.vt) {
    case VT_EMPTY: case VT_NULL: break;
    case VT_BOOL: ar << static_cast<int16_t>(v.boolVal); break;
    case VT_UI1: ar << v.bVal; break;
    case VT_I1: ar << v.cVal; break;
    case VT_I2: ar << v.iVal; break;
    case VT_UI2: ar << v.uiVal; break;
    case VT_I4: case VT_INT: ar << v.lVal; break;
    case VT_UI4: case VT_UINT: ar << v.ulVal; break;
    case VT_ERROR: ar << v.scode; break;
    case VT_R4: ar << v.fltVal; break;
    case VT_R8: ar << v.dblVal; break;
    case VT_DATE: ar << v.date; break;
    case VT_CY: ar << v.cyVal.int64; break;
    case VT_I8: ar << v.llVal; break;
    case VT_UI8: ar << v.ullVal; break;
    case VT_BSTR: {
        std::u16string wide = text::toUtf16(bstrView(v.bstrVal));
        // The count is in bytes, not characters: "Hi" writes 4, then 0x0048 and 0x0069. A
        // character that needs a surrogate pair adds 4.
        ar << static_cast<uint32_t>(wide.size() * 2);
        for (char16_t c : wide) ar << static_cast<uint16_t>(c);
        break;
    }
    case VT_DISPATCH: case VT_UNKNOWN: {
        // The wrapper only refers to the archive, so an object must not use this stream after its
        // save or load has returned.
        auto stream = make<ArchiveStream>(ar);
        if (!v.punkVal) {
            check(WriteClassStm(stream.get(), GUID_NULL));
            break;
        }
        Ptr<IPersistStream> persist = Ptr<IUnknown>(v.punkVal).query<IPersistStream>();
        if (!persist) throw OleException(E_NOINTERFACE);
        check(OleSaveToStream(persist.get(), stream.get()));
        break;
    }
    default: throw framework::NotSupportedException("variant type not stored in archives");
    }
}

Variant readVariant(framework::Archive& ar, const std::vector<CLSID>* allowed) {
    uint16_t vt = 0;
    ar >> vt;
    Variant v;
    switch (vt) {
    case VT_EMPTY: break;
    case VT_NULL: v = Variant::null(); break;
    // Any nonzero value reads as true, not just the -1 that is written.
    case VT_BOOL: { int16_t b; ar >> b; v = Variant(b != 0); break; }
    case VT_UI1: { uint8_t x; ar >> x; v = Variant(x); break; }
    case VT_I1: { int8_t x; ar >> x; v.vt = VT_I1; v.cVal = x; break; }
    case VT_I2: { int16_t x; ar >> x; v = Variant(x); break; }
    case VT_UI2: { uint16_t x; ar >> x; v.vt = VT_UI2; v.uiVal = x; break; }
    // The stored type is kept as it was, so VT_INT does not come back as VT_I4.
    case VT_I4: case VT_INT: { int32_t x; ar >> x; v.vt = vt; v.lVal = x; break; }
    case VT_UI4: case VT_UINT: { uint32_t x; ar >> x; v.vt = vt; v.ulVal = x; break; }
    case VT_ERROR: { int32_t x; ar >> x; v = Variant::error(x); break; }
    case VT_R4: { float x; ar >> x; v = Variant(x); break; }
    case VT_R8: { double x; ar >> x; v = Variant(x); break; }
    case VT_DATE: { double x; ar >> x; v = Variant(Date{x}); break; }
    case VT_CY: { int64_t x; ar >> x; v = Variant(CY{x}); break; }
    case VT_I8: { int64_t x; ar >> x; v = Variant(x); break; }
    case VT_UI8: { uint64_t x; ar >> x; v.vt = VT_UI8; v.ullVal = x; break; }
    case VT_BSTR: {
        uint32_t bytes = 0;
        ar >> bytes;
        if (bytes == 0) {
            v = Variant(Bstr());
            break;
        }
        // Text is made of two-byte units, so a count such as 5 can only be damage.
        if (bytes % 2) throw framework::ArchiveException(framework::ArchiveError::Generic, {}, "odd text length");
        // Read piecewise: the count comes from the file and is not trusted for one allocation.
        std::u16string wide;
        for (uint32_t i = 0; i < bytes / 2; ++i) {
            uint16_t c;
            ar >> c;
            wide.push_back(static_cast<char16_t>(c));
        }
        v = Variant(Bstr::fromUtf16(wide));
        break;
    }
    case VT_DISPATCH: case VT_UNKNOWN: {
        auto stream = make<ArchiveStream>(ar);
        void* p = nullptr;
        // The interface asked for must match the type, because users of a VT_DISPATCH value call
        // the pointer as IDispatch.
        HRESULT hr = loadObjectFromStream(stream.get(), vt == VT_DISPATCH ? IDispatch::iid : IUnknown::iid, &p, allowed);
        if (FAILED(hr)) throw OleException(hr);
        // The type is set only after the load succeeded, so a throw leaves v empty with no pointer
        // to release. The reference in p passes to v without another AddRef.
        v.vt = vt;
        v.byref = p;
        break;
    }
    default: throw framework::ArchiveException(framework::ArchiveError::Generic, {}, "unknown variant type");
    }
    return v;
}

HRESULT saveObjectToBytes(IUnknown* object, std::vector<uint8_t>& out) {
    // Emptied first and filled only on success, so a failed save never leaves partial data with
    // the caller.
    out.clear();
    auto stream = make<MemoryStream>();
    Ptr<IPersistStream> persist;
    if (object) {
        persist = Ptr<IUnknown>(object).query<IPersistStream>();
        if (!persist) return E_NOINTERFACE;
    }
    HRESULT hr = OleSaveToStream(persist.get(), stream.get());
    if (FAILED(hr)) return hr;
    out = stream->bytes();
    return S_OK;
}

HRESULT loadObjectFromBytes(std::span<const uint8_t> bytes, REFIID riid, void** out, const std::vector<CLSID>* allowed) {
    return resultOf([&] {
        // The stream gets its own copy, so the caller's bytes need to last only for this call.
        auto stream = make<MemoryStream>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        return loadObjectFromStream(stream.get(), riid, out, allowed);
    });
}

}  // namespace com
