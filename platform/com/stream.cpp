/*
 * Provides byte streams over a memory block and over a C FILE, and stores objects in them as a
 * 16-byte class id followed by the object's own data. Both stream kinds keep one position that
 * reading, writing and copying share and advance. Saving writes the id and then lets the object
 * write itself; loading reads the id, creates that class and hands it the same stream, which by
 * then stands at the object's data.
 */
#include "platform/com/stream.h"

#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace com {

HRESULT MemoryStream::Read(void* buffer, uint32_t size, uint32_t* read) {
    if (!buffer && size) return STG_E_INVALIDPOINTER;
    // The position may lie past the end after a Seek or a shrinking SetSize, so the subtraction is
    // guarded against unsigned wrap. With 10 bytes and position 8, a request for 5 copies 2 and
    // still returns S_OK.
    uint64_t left = position_ < data_.size() ? data_.size() - position_ : 0;
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(size, left));
    if (n) std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    if (read) *read = n;
    return S_OK;
}

HRESULT MemoryStream::Write(const void* data, uint32_t size, uint32_t* written) {
    if (written) *written = 0;
    if (!data && size) return STG_E_INVALIDPOINTER;
    return resultOf([&] {
        // Writing past the end fills the gap with zeros: 4 bytes, position 6 and a 2-byte write
        // give 8 bytes, with bytes 4 and 5 zero. The position moves only after the resize has
        // succeeded.
        if (position_ + size > data_.size()) data_.resize(static_cast<std::size_t>(position_ + size));
        if (size) std::memcpy(data_.data() + position_, data, size);
        position_ += size;
        if (written) *written = size;
    });
}

HRESULT MemoryStream::Seek(int64_t move, uint32_t origin, uint64_t* position) {
    int64_t base;
    switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
    case STREAM_SEEK_END: base = static_cast<int64_t>(data_.size()); break;
    default: return STG_E_INVALIDFUNCTION;
    }
    // A target before the start is refused and leaves the position alone, while one past the end
    // is accepted. From the end of 10 bytes, a move of -3 gives 7 and -11 fails.
    if (move < 0 && -move > base) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<uint64_t>(base + move);
    if (position) *position = position_;
    return S_OK;
}

HRESULT MemoryStream::SetSize(uint64_t size) {
    // Checked before the cast, so that a size too large for size_t is not cut down to a small one.
    // The position is left as it is, even when it now lies past the end.
    if (size > std::numeric_limits<std::size_t>::max() / 2) return STG_E_MEDIUMFULL;
    return resultOf([&] { data_.resize(static_cast<std::size_t>(size)); });
}

HRESULT MemoryStream::CopyTo(IStream* target, uint64_t size, uint64_t* read, uint64_t* written) {
    if (!target) return STG_E_INVALIDPOINTER;
    uint64_t left = position_ < data_.size() ? data_.size() - position_ : 0;
    uint64_t n = std::min(size, left);
    uint64_t done = 0;
    while (done < n) {
        // Write takes a 32-bit size, so longer copies go out in pieces of at most 1 GiB; 2.5 GiB
        // takes three calls.
        uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(n - done, 1u << 30));
        uint32_t w = 0;
        HRESULT hr = target->Write(data_.data() + position_ + done, chunk, &w);
        done += w;
        if (FAILED(hr)) {
            // After a failure the position covers just the bytes the target reported as written.
            position_ += done;
            return hr;
        }
    }
    position_ += n;
    if (read) *read = n;
    if (written) *written = done;
    return S_OK;
}

HRESULT MemoryStream::Stat(STATSTG* out, uint32_t) {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = STATSTG{nullptr, STGTY_STREAM, data_.size()};
    return S_OK;
}

HRESULT MemoryStream::Clone(IStream** out) {
    if (!out) return STG_E_INVALIDPOINTER;
    return resultOf([&] {
        // The bytes are copied, so later writes to either stream do not show in the other; both
        // start at the same position.
        auto c = make<MemoryStream>(data_);
        c->position_ = position_;
        *out = c.detach();
    });
}

Ptr<IStream> createMemoryStream(std::vector<uint8_t> bytes) { return make<MemoryStream>(std::move(bytes)); }

HRESULT readAllBytes(IStream* stream, std::vector<uint8_t>& out) {
    if (!stream) return E_POINTER;
    out.clear();
    HRESULT hr = stream->Seek(0, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    return resultOf([&] {
        uint8_t buffer[4096];
        for (;;) {
            uint32_t n = 0;
            HRESULT r = stream->Read(buffer, sizeof buffer, &n);
            if (FAILED(r)) return r;
            out.insert(out.end(), buffer, buffer + n);
            // Relies on the rule that Read returns fewer bytes only at the end. 5000 bytes take
            // reads of 4096 and 904; exactly 4096 need a second read that gives 0.
            if (n < sizeof buffer) return S_OK;
        }
    });
}

namespace {

// Stream over an open FILE, which it owns and closes when destroyed. The path is kept because
// resizing, size and name are taken from the file system and not from the FILE, so the file has to
// stay at that path while the stream lives.
class FileStreamObject : public Object<FileStreamObject, IStream> {
public:
    FileStreamObject(std::FILE* f, std::filesystem::path p) : file_(f), path_(std::move(p)) {}
    ~FileStreamObject() override { std::fclose(file_); }

    HRESULT Read(void* buffer, uint32_t size, uint32_t* read) override {
        if (!buffer && size) return STG_E_INVALIDPOINTER;
        std::size_t n = size ? std::fread(buffer, 1, size, file_) : 0;
        if (read) *read = static_cast<uint32_t>(n);
        // A short count alone is just the end of the file; ferror tells a real failure apart. The
        // flag is cleared so that it does not turn a later short read into an error.
        if (n < size && std::ferror(file_)) {
            std::clearerr(file_);
            return STG_E_READFAULT;
        }
        return S_OK;
    }
    HRESULT Write(const void* data, uint32_t size, uint32_t* written) override {
        if (!data && size) return STG_E_INVALIDPOINTER;
        std::size_t n = size ? std::fwrite(data, 1, size, file_) : 0;
        if (written) *written = static_cast<uint32_t>(n);
        if (n < size) {
            std::clearerr(file_);
            return errno == ENOSPC ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
        }
        return S_OK;
    }
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) override {
        int whence = origin == STREAM_SEEK_SET ? SEEK_SET : origin == STREAM_SEEK_CUR ? SEEK_CUR
                   : origin == STREAM_SEEK_END ? SEEK_END : -1;
        if (whence < 0) return STG_E_INVALIDFUNCTION;
        // fseeko itself rejects a target before the start, so there is no range check here as in
        // MemoryStream.
        if (fseeko(file_, static_cast<off_t>(move), whence) != 0) return STG_E_INVALIDFUNCTION;
        if (position) *position = static_cast<uint64_t>(ftello(file_));
        return S_OK;
    }
    HRESULT SetSize(uint64_t size) override {
        // The resize goes by path, beneath the FILE's buffer. Without the flush, 100 bytes still
        // buffered could be written after a cut to 10 and make the file grow again.
        std::fflush(file_);
        std::error_code ec;
        // write-check truncate: the component runtime's stream on a file: its caller sets the stream's size
        std::filesystem::resize_file(path_, size, ec);
        return ec ? STG_E_MEDIUMFULL : S_OK;
    }
    HRESULT CopyTo(IStream* target, uint64_t size, uint64_t* read, uint64_t* written) override {
        if (!target) return STG_E_INVALIDPOINTER;
        uint64_t r = 0, w = 0;
        uint8_t buffer[4096];
        while (r < size) {
            uint32_t n = 0;
            // Asks for no more than is still wanted, so the file position ends right after the
            // last byte copied: a size of 5000 reads 4096, then 904.
            Read(buffer, static_cast<uint32_t>(std::min<uint64_t>(sizeof buffer, size - r)), &n);
            if (n == 0) break;
            r += n;
            uint32_t m = 0;
            HRESULT hr = target->Write(buffer, n, &m);
            w += m;
            if (FAILED(hr)) return hr;
        }
        if (read) *read = r;
        if (written) *written = w;
        return S_OK;
    }
    // Write may only have filled the stdio buffer, so a disk error can first show up here.
    HRESULT Commit(uint32_t) override { return std::fflush(file_) == 0 ? S_OK : STG_E_WRITEFAULT; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* out, uint32_t flags) override {
        if (!out) return STG_E_INVALIDPOINTER;
        // Flushed first so that the size on disk includes bytes still buffered.
        std::fflush(file_);
        std::error_code ec;
        uint64_t size = std::filesystem::file_size(path_, ec);
        *out = STATSTG{nullptr, STGTY_STREAM, ec ? 0 : size};
        if (!(flags & STATFLAG_NONAME)) {
            std::string name = path_.filename().string();
            // One extra byte holds the terminating zero. Only the last path component is given,
            // and the caller frees it.
            out->pwcsName = static_cast<char*>(CoTaskMemAlloc(name.size() + 1));
            if (!out->pwcsName) return E_OUTOFMEMORY;
            std::memcpy(out->pwcsName, name.c_str(), name.size() + 1);
        }
        return S_OK;
    }
    HRESULT Clone(IStream**) override { return STG_E_INVALIDFUNCTION; }

private:
    std::FILE* file_;
    std::filesystem::path path_;
};

}  // namespace

// Read and ReadWrite need an existing file, while Create makes a new one or empties the old one;
// all three use binary mode. The out pointer is null whenever the open fails.
HRESULT createFileStream(const std::filesystem::path& path, FileStreamMode mode, IStream** out) {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    // write-check in-place: the component runtime's stream on a file, read and written in place by its caller
    const char* m = mode == FileStreamMode::Read ? "rb" : mode == FileStreamMode::Create ? "w+b" : "r+b";
    // write-check stream: the component runtime's stream on a file, read and written in place by its caller
    std::FILE* f = std::fopen(path.c_str(), m);
    if (!f) {
        if (errno == ENOENT) return STG_E_FILENOTFOUND;
        if (errno == EACCES || errno == EPERM || errno == EROFS) return STG_E_ACCESSDENIED;
        return STG_E_CANTSAVE;
    }
    return resultOf([&] { *out = make<FileStreamObject>(f, path).detach(); });
}

HRESULT WriteClassStm(IStream* stream, REFCLSID clsid) {
    if (!stream) return E_INVALIDARG;
    auto bytes = guidToBytes(clsid);
    uint32_t written = 0;
    HRESULT hr = stream->Write(bytes.data(), 16, &written);
    if (FAILED(hr)) return hr;
    // A stream may take fewer bytes and still report success, so the count is checked as well.
    return written == 16 ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ReadClassStm(IStream* stream, CLSID* out) {
    if (!stream || !out) return E_INVALIDARG;
    uint8_t bytes[16];
    uint32_t read = 0;
    HRESULT hr = stream->Read(bytes, 16, &read);
    if (FAILED(hr)) return hr;
    // A short read leaves the output untouched, but the bytes read stay consumed.
    if (read != 16) return STG_E_READFAULT;
    *out = guidFromBytes(bytes);
    return S_OK;
}

HRESULT OleSaveToStream(IPersistStream* object, IStream* stream) {
    if (!stream) return E_INVALIDARG;
    if (!object) return WriteClassStm(stream, GUID_NULL);
    CLSID clsid;
    HRESULT hr = object->GetClassID(&clsid);
    if (FAILED(hr)) return hr;
    // The id must come first because loadObjectFromStream picks the class by it. If Save then
    // fails, the id remains in the stream.
    hr = WriteClassStm(stream, clsid);
    if (FAILED(hr)) return hr;
    return object->Save(stream, true);
}

HRESULT loadObjectFromStream(IStream* stream, REFIID riid, void** out, const std::vector<CLSID>* allowed) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!stream) return E_INVALIDARG;
    CLSID clsid;
    HRESULT hr = ReadClassStm(stream, &clsid);
    if (FAILED(hr)) return hr;
    // Tested before the allowed list, so a null object loads even when the list does not name the
    // null id. An empty list refuses every other class, and a null list pointer sets no limit.
    if (clsid.isNull()) return S_FALSE;
    // Stored data names the class: only the caller's own classes may be made from it.
    if (allowed && std::find(allowed->begin(), allowed->end(), clsid) == allowed->end()) return REGDB_E_CLASSNOTREG;
    Ptr<IPersistStream> persist;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IPersistStream::iid, persist.putVoid());
    // A class that exists but does not offer IPersistStream is reported the same way as an unknown
    // one.
    if (FAILED(hr)) return hr == E_NOINTERFACE ? REGDB_E_CLASSNOTREG : hr;
    hr = persist->Load(stream);
    if (FAILED(hr)) return hr;
    // The caller's reference comes from this query; the one held by persist is released on return,
    // whether or not the query succeeds.
    return persist->QueryInterface(riid, out);
}

}  // namespace com
