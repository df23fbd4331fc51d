#pragma once
// Persistence over the framework archive:
//  - ComByteStream: a framework byte stream over a component stream, so an archive can run on it;
//  - ArchiveStream: a component stream over an archive, so objects can save themselves inside one;
//  - PersistStreamArchive: IPersistStream for a class that writes itself with serialize(Archive&);
//  - writeVariant / readVariant: the framework's variant encoding in an archive.
//
// Variant encoding (little-endian):
//   2 bytes   the variant type
//   then      EMPTY, NULL: nothing          BOOL: 2 bytes (-1 or 0)     UI1, I1: 1 byte
//             I2, UI2: 2 bytes              I4, UI4, INT, UINT, ERROR: 4 bytes
//             R4: 4 bytes IEEE              R8, DATE: 8 bytes IEEE      CY, I8, UI8: 8 bytes
//             BSTR: 4-byte byte count, then the text in UTF-16LE (count 0 reads back as a null BSTR)
//             DISPATCH, UNKNOWN: the object's class id in 16 bytes (Data1, Data2, Data3
//               little-endian, then Data4 in order), then the object's own stream data as its
//               IPersistStream::Save writes it; a null object is the null class id alone
// Arrays and by-reference types other than by-reference scalars are not stored.
#include "platform/com/stream.h"
#include "platform/com/variant.h"
#include "platform/framework/archive.h"
#include "torvekcom_export.h"

#include <atomic>
#include <functional>
#include <vector>

namespace com {

class TORVEKCOM_EXPORT ComByteStream : public framework::ByteStream {
public:
    explicit ComByteStream(IStream* stream) : stream_(stream) {}
    ~ComByteStream() override;
    std::size_t read(void* buffer, std::size_t n) override;
    void write(const void* data, std::size_t n) override;
    void flush() override;

private:
    Ptr<IStream> stream_;
    std::vector<uint8_t> pending_;  // written bytes not yet handed to the stream (up to 4096)
};

// A stream that is the archive itself: objects saved into it share the archive's object tables.
struct IArchiveStream : IStream {
    static constexpr IID iid = guid("{3F0E2A51-7C1B-4F55-9E43-0B6A1D2C9E01}");
    using base_interface = IStream;
    virtual framework::Archive& archive() = 0;
};

class TORVEKCOM_EXPORT ArchiveStream : public Object<ArchiveStream, IArchiveStream> {
public:
    explicit ArchiveStream(framework::Archive& ar) : ar_(ar) {}
    framework::Archive& archive() override { return ar_; }
    HRESULT Read(void* buffer, uint32_t size, uint32_t* read) override;
    HRESULT Write(const void* data, uint32_t size, uint32_t* written) override;
    HRESULT Seek(int64_t, uint32_t, uint64_t*) override { return STG_E_INVALIDFUNCTION; }
    HRESULT SetSize(uint64_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT CopyTo(IStream*, uint64_t, uint64_t*, uint64_t*) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Commit(uint32_t) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG*, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Clone(IStream**) override { return STG_E_INVALIDFUNCTION; }

private:
    framework::Archive& ar_;
};

// Runs `serialize` in an archive on the stream, or in the archive the stream already is (an object
// saved within another). File and archive exceptions answer E_FAIL, others their HRESULT.
TORVEKCOM_EXPORT HRESULT serializeOnStream(IStream* stream, framework::Archive::Mode mode,
                                           const framework::ClassRegistry* classes,
                                           const std::function<void(framework::Archive&)>& serialize);

// Mix-in: IPersistStream (and IPersist) carried by the class's serialize(). Load and Save open an
// archive on the stream (or use the archive when the stream is one); file and archive exceptions
// answer E_FAIL, memory exceptions E_OUTOFMEMORY. Save with clearDirty clears the modified flag
// whatever the result. GetClassID gives the class's creation class id.
class TORVEKCOM_EXPORT PersistStreamArchive : public IPersistStream {
public:
    using interface_type = IPersistStream;
    virtual ObjectRoot& objectRoot() = 0;
    virtual void serialize(framework::Archive& ar) = 0;

    bool isModified() const { return modified_; }
    void setModified(bool on = true) { modified_ = on; }

    HRESULT GetClassID(CLSID* out) override;
    HRESULT IsDirty() override { return modified_ ? S_OK : S_FALSE; }
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, bool clearDirty) override;
    HRESULT GetSizeMax(uint64_t* size) override;

protected:
    // The framework classes an archive opened here may create (null: the global table).
    virtual const framework::ClassRegistry* archiveClasses() const { return nullptr; }

private:
    HRESULT run(IStream* stream, framework::Archive::Mode mode);
    std::atomic<bool> modified_{false};
};

// Throws the framework's exceptions (NotSupportedException for a type that is not stored,
// ArchiveException on damaged input) or OleException (an object that cannot be saved or loaded).
TORVEKCOM_EXPORT void writeVariant(framework::Archive& ar, const VARIANT& value);
// Objects are created only from classes of the class registry; with `allowed`, only from those.
TORVEKCOM_EXPORT Variant readVariant(framework::Archive& ar, const std::vector<CLSID>* allowed = nullptr);

// An object saved with its class id into a byte block, and loaded back from one.
TORVEKCOM_EXPORT HRESULT saveObjectToBytes(IUnknown* object, std::vector<uint8_t>& out);
TORVEKCOM_EXPORT HRESULT loadObjectFromBytes(std::span<const uint8_t> bytes, REFIID riid, void** out,
                                             const std::vector<CLSID>* allowed = nullptr);

}  // namespace com
