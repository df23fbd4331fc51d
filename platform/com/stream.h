#pragma once
// Streams: IStream over a growable memory block and over a file, class ids in the 16-byte binary
// layout, and IPersist / IPersistStream with saving and loading objects by class id.
#include "platform/com/object.h"
#include "torvekcom_export.h"

#include <filesystem>
#include <span>
#include <vector>

namespace com {

constexpr uint32_t STREAM_SEEK_SET = 0;
constexpr uint32_t STREAM_SEEK_CUR = 1;
constexpr uint32_t STREAM_SEEK_END = 2;
constexpr uint32_t STGTY_STREAM = 2;
constexpr uint32_t STATFLAG_DEFAULT = 0;
constexpr uint32_t STATFLAG_NONAME = 1;

struct STATSTG {
    char* pwcsName;  // CoTaskMemAlloc'ed UTF-8 name, null with STATFLAG_NONAME
    uint32_t type;
    uint64_t cbSize;
};

struct ISequentialStream : IUnknown {
    static constexpr IID iid = guid("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
    // Reads up to `size` bytes; fewer (S_OK) only at the end.
    virtual HRESULT Read(void* buffer, uint32_t size, uint32_t* read) = 0;
    virtual HRESULT Write(const void* data, uint32_t size, uint32_t* written) = 0;
};

struct IStream : ISequentialStream {
    static constexpr IID iid = guid("{0000000C-0000-0000-C000-000000000046}");
    using base_interface = ISequentialStream;
    virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) = 0;
    virtual HRESULT SetSize(uint64_t size) = 0;
    virtual HRESULT CopyTo(IStream* target, uint64_t size, uint64_t* read, uint64_t* written) = 0;
    virtual HRESULT Commit(uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(uint64_t offset, uint64_t size, uint32_t type) = 0;
    virtual HRESULT UnlockRegion(uint64_t offset, uint64_t size, uint32_t type) = 0;
    virtual HRESULT Stat(STATSTG* out, uint32_t flags) = 0;
    virtual HRESULT Clone(IStream** out) = 0;
};

struct IPersist : IUnknown {
    static constexpr IID iid = guid("{0000010C-0000-0000-C000-000000000046}");
    virtual HRESULT GetClassID(CLSID* out) = 0;
};

struct IPersistStream : IPersist {
    static constexpr IID iid = guid("{00000109-0000-0000-C000-000000000046}");
    using base_interface = IPersist;
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, bool clearDirty) = 0;
    virtual HRESULT GetSizeMax(uint64_t* size) = 0;
};

// A stream over a growable block of memory (what CreateStreamOnHGlobal gives on Windows).
class TORVEKCOM_EXPORT MemoryStream : public Object<MemoryStream, IStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
    const std::vector<uint8_t>& bytes() const { return data_; }
    uint64_t position() const { return position_; }

    HRESULT Read(void* buffer, uint32_t size, uint32_t* read) override;
    HRESULT Write(const void* data, uint32_t size, uint32_t* written) override;
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) override;
    HRESULT SetSize(uint64_t size) override;
    HRESULT CopyTo(IStream* target, uint64_t size, uint64_t* read, uint64_t* written) override;
    HRESULT Commit(uint32_t) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* out, uint32_t flags) override;
    HRESULT Clone(IStream** out) override;

private:
    std::vector<uint8_t> data_;
    uint64_t position_ = 0;
};

TORVEKCOM_EXPORT Ptr<IStream> createMemoryStream(std::vector<uint8_t> bytes = {});
// All bytes of a stream from its start (the position is left at the end).
TORVEKCOM_EXPORT HRESULT readAllBytes(IStream* stream, std::vector<uint8_t>& out);

enum class FileStreamMode { Read, Create, ReadWrite };
// STG_E_FILENOTFOUND, STG_E_ACCESSDENIED or STG_E_CANTSAVE when the file cannot be opened.
TORVEKCOM_EXPORT HRESULT createFileStream(const std::filesystem::path& path, FileStreamMode mode, IStream** out);

// Class ids in 16 bytes: Data1, Data2, Data3 little-endian, then Data4 in order.
TORVEKCOM_EXPORT HRESULT WriteClassStm(IStream* stream, REFCLSID clsid);
// STG_E_READFAULT when fewer than 16 bytes are left.
TORVEKCOM_EXPORT HRESULT ReadClassStm(IStream* stream, CLSID* out);

// The class id, then the object's own data. A null object writes the null class id.
TORVEKCOM_EXPORT HRESULT OleSaveToStream(IPersistStream* object, IStream* stream);

// Reads a class id and creates that class to load the rest of the stream. Only classes of the class
// registry that answer IPersistStream are created; with `allowed`, only those listed (anything
// else fails with REGDB_E_CLASSNOTREG before anything is created). The null class id gives a null
// object and S_FALSE.
TORVEKCOM_EXPORT HRESULT loadObjectFromStream(IStream* stream, REFIID riid, void** out,
                                              const std::vector<CLSID>* allowed = nullptr);
inline HRESULT OleLoadFromStream(IStream* stream, REFIID riid, void** out) {
    return loadObjectFromStream(stream, riid, out);
}

}  // namespace com
