/*
 * Moves numbers, strings, counts and whole object graphs between memory and a ByteStream in one
 * fixed byte layout. Values, prefixes and tags pass through the little-endian helpers to write()
 * and read(), which check the archive's direction first. writeObject() and readObject() recurse
 * through each object's serialize(), and both number classes and objects from one sequence, so
 * fields must be loaded in exactly the order they were stored. Storing remembers indices in
 * stored_; loading rebuilds them by position in loaded_, while table_ owns the created objects.
 */
#include "platform/framework/archive.h"

#include "platform/text/cp932.h"

#include <algorithm>
#include <optional>

namespace framework {
namespace {

constexpr uint16_t kNullTag = 0;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassTag = 0x80000000;
// Keeps indices clear of the top bit, which marks a class in the 32-bit form.
constexpr uint32_t kMaxMapCount = 0x7FFFFFFE;
// Deeper nesting than this is damage (or an attack on the stack), not a drawing.
constexpr int kMaxDepth = 1000;
// Long strings are read in pieces, so a damaged length cannot make us allocate what is not there.
constexpr std::size_t kReadChunk = 64 * 1024;

// Counts one level of object nesting; the destructor also runs when serialize() throws, so the
// count stays right.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(++d) {}
    ~DepthGuard() { --depth; }
};

}  // namespace

// ---- ClassRegistry

ClassRegistry::ClassRegistry(std::initializer_list<const ClassInfo*> classes) {
    for (const ClassInfo* info : classes) add(*info);
}

ClassRegistry& ClassRegistry::global() {
    // Built on first use, so classes can be registered from static initialisers in other files
    // whatever their order.
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::add(const ClassInfo& info) {
    std::lock_guard lock(mutex_);
    // Keeps only the address, so the ClassInfo must outlive the registry's use of it. A second
    // class of the same name replaces the first.
    classes_[info.name] = &info;
}

const ClassInfo* ClassRegistry::find(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second;
}

// ---- Archive

Archive::Archive(ByteStream& stream, Mode mode, const ClassRegistry* classes)
    : stream_(stream), mode_(mode), classes_(classes ? classes : &ClassRegistry::global()) {}

void Archive::fail(ArchiveError cause, const std::string& detail) const {
    throw ArchiveException(cause, stream_.name(), detail);
}

void Archive::requireStoring() const {
    if (!isStoring()) fail(ArchiveError::ReadOnly);
}

void Archive::requireLoading() const {
    if (!isLoading()) fail(ArchiveError::WriteOnly);
}

void Archive::write(const void* data, std::size_t n) {
    requireStoring();
    stream_.write(data, n);
}

std::size_t Archive::readSome(void* buffer, std::size_t n) {
    requireLoading();
    std::size_t total = 0;
    // A stream may answer in pieces; only a zero read is the end.
    while (total < n) {
        const std::size_t got = stream_.read(static_cast<uint8_t*>(buffer) + total, n - total);
        if (got == 0) break;
        total += got;
    }
    return total;
}

void Archive::read(void* buffer, std::size_t n) {
    // On a short read the buffer already holds the bytes that did come.
    if (readSome(buffer, n) != n) fail(ArchiveError::EndOfFile);
}

void Archive::writeLittleEndian(uint64_t value, std::size_t size) {
    uint8_t bytes[8];
    // The lowest byte goes first: 0x1234 in two bytes is 34 12. A negative number arrives
    // sign-extended to 64 bits, and its low bytes are its two's complement form. The size must not
    // exceed 8.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    write(bytes, size);
}

uint64_t Archive::readLittleEndian(std::size_t size) {
    uint8_t bytes[8];
    read(bytes, size);
    uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value |= uint64_t(bytes[i]) << (8 * i);
    return value;
}

// ---- strings and counts

void Archive::writeString(std::string_view bytes) {
    const std::size_t n = bytes.size();
    if (n > 0xFFFFFFFFu) fail(ArchiveError::Generic, "string too long");
    // A length of 300 is stored as FF 2C 01. 0xFFFE is the wide-string mark, so a string of just
    // that length must take the 32-bit form.
    if (n < 0xFF) {
        *this << uint8_t(n);
    } else if (n < 0xFFFE) {
        *this << uint8_t(0xFF) << uint16_t(n);
    } else {
        *this << uint8_t(0xFF) << uint16_t(0xFFFF) << uint32_t(n);
    }
    write(bytes.data(), n);
}

std::string Archive::readString() {
    // The length prefix; 0xFF 0xFFFE announces a string of 16-bit units with its own prefix.
    bool wide = false;
    // An empty result means the wide-string mark was met and the real length is still to come.
    auto readLength = [this]() -> std::optional<uint32_t> {
        uint8_t b;
        *this >> b;
        if (b < 0xFF) return b;
        uint16_t w;
        *this >> w;
        if (w == 0xFFFE) return std::nullopt;
        if (w < 0xFFFF) return w;
        uint32_t d;
        *this >> d;
        return d;
    };
    std::optional<uint32_t> length = readLength();
    if (!length) {
        wide = true;
        uint8_t b;
        *this >> b;
        if (b < 0xFF) {
            length = b;
        } else {
            uint16_t w;
            *this >> w;
            // After the mark, 0xFFFE is an ordinary length, so this prefix cannot go through
            // readLength again.
            if (w < 0xFFFF) {
                length = w;
            } else {
                uint32_t d;
                *this >> d;
                length = d;
            }
        }
    }
    // Computed in 64 bits because twice a 32-bit length can overflow 32 bits.
    const uint64_t byteCount = uint64_t(*length) * (wide ? 2 : 1);
    std::string bytes;
    while (bytes.size() < byteCount) {
        const std::size_t piece = static_cast<std::size_t>(std::min<uint64_t>(kReadChunk, byteCount - bytes.size()));
        const std::size_t at = bytes.size();
        bytes.resize(at + piece);
        read(bytes.data() + at, piece);
    }
    if (!wide) return bytes;
    std::u16string units(*length, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    return text::utf16ToCp932(units, u'?');
}

void Archive::writeText(std::string_view utf8, char16_t replacement) {
    // Converted first, since the length prefix counts the stored bytes and not the UTF-8 ones.
    writeString(text::utf8ToCp932(utf8, replacement));
}

std::string Archive::readText() { return text::cp932ToUtf8(readString(), u'\uFFFD'); }

void Archive::writeCount(uint32_t count) {
    // 0xFFFF announces the long form, so a count of exactly 65535 must use it as well.
    if (count < 0xFFFF) {
        *this << uint16_t(count);
    } else {
        *this << uint16_t(0xFFFF) << count;
    }
}

uint32_t Archive::readCount() {
    uint16_t w;
    *this >> w;
    if (w != 0xFFFF) return w;
    uint32_t d;
    *this >> d;
    return d;
}

// ---- objects

uint32_t Archive::nextIndex() {
    if (mapCount_ > kMaxMapCount) fail(ArchiveError::Generic, "too many objects");
    return mapCount_++;
}

void Archive::writeIndexTag(uint32_t index, bool isClass) {
    // Index 0x7FFF has no short form: it is itself the mark for a 32-bit index, and with the class
    // bit it would become 0xFFFF, the new-class tag.
    if (index < kBigObjectTag) {
        *this << uint16_t(isClass ? (kClassTag | index) : index);
    } else {
        *this << kBigObjectTag << uint32_t(isClass ? (kBigClassTag | index) : index);
    }
}

void Archive::writeObject(const Serializable* object) {
    requireStoring();
    if (!object) {
        *this << kNullTag;
        return;
    }
    // Objects are recognised by address, so each must stay alive and in place until storing ends;
    // another object at a reused address would be written as a reference to the old one.
    if (auto it = stored_.find(object); it != stored_.end()) {
        writeIndexTag(it->second, false);
        return;
    }
    const ClassInfo& info = object->runtimeClass();
    if (auto it = stored_.find(&info); it != stored_.end()) {
        writeIndexTag(it->second, true);
    } else {
        if (info.name.size() > 0xFFFF) fail(ArchiveError::BadClass, "class name too long");
        *this << kNewClassTag << info.schema << uint16_t(info.name.size());
        write(info.name.data(), info.name.size());
        // The class takes its index before its object: the first object stored gives class 1 and
        // object 2, and a second of that class is tagged 0x8001 and becomes 3. readObject() fills
        // loaded_ in the same order.
        stored_[&info] = nextIndex();
    }
    // Numbered before its fields are written, so a cycle back to this object becomes an index
    // instead of endless recursion.
    stored_[object] = nextIndex();
    DepthGuard guard(depth_);
    if (depth_ > kMaxDepth) fail(ArchiveError::Generic, "objects nested too deeply");
    // Storing does not change the object; serialize() serves both directions, so it is not const.
    const_cast<Serializable*>(object)->serialize(*this);
}

std::shared_ptr<Serializable> Archive::readObject() {
    requireLoading();
    uint16_t tag;
    *this >> tag;
    if (tag == kNullTag) return nullptr;

    LoadedClass loadedClass{};
    if (tag == kNewClassTag) {
        uint16_t schema, nameLength;
        *this >> schema >> nameLength;
        std::string name(nameLength, '\0');
        read(name.data(), nameLength);
        const ClassInfo* info = classes_->find(name);
        if (!info || !info->create) fail(ArchiveError::BadClass, name);
        // Accepts the schemas from oldestSchema up to the current one; serialize() can tell them
        // apart through loadedSchema().
        if (schema > info->schema || schema < info->oldestSchema)
            fail(ArchiveError::BadSchema, name + " schema " + std::to_string(schema));
        if (loaded_.size() >= kMaxMapCount) fail(ArchiveError::Generic, "too many objects");
        loadedClass = {info, schema};
        loaded_.emplace_back(loadedClass);
    } else {
        uint32_t full = tag;
        // Both forms are brought to 32 bits, so 0x8001 becomes 0x80000001 and the checks below
        // serve either.
        if (tag == kBigObjectTag) *this >> full;
        else if (tag & kClassTag) full = kBigClassTag | (tag & ~kClassTag);
        const bool isClass = (full & kBigClassTag) != 0;
        const uint32_t index = full & ~kBigClassTag;
        if (!isClass && index == 0) return nullptr;
        if (index == 0 || index > loaded_.size())
            fail(ArchiveError::BadIndex, "index " + std::to_string(index));
        const LoadedEntry& entry = loaded_[index - 1];
        if (!isClass) {
            if (auto loaded = std::get_if<LoadedObject>(&entry)) return shared(loaded->object);
            fail(ArchiveError::BadIndex, "index " + std::to_string(index) + " names a class, not an object");
        }
        auto known = std::get_if<LoadedClass>(&entry);
        if (!known) fail(ArchiveError::BadIndex, "index " + std::to_string(index) + " names an object, not a class");
        // Copied out, because adding to loaded_ below may move its entries and leave the reference
        // dangling.
        loadedClass = *known;
    }

    std::shared_ptr<Serializable> created = loadedClass.info->create();
    if (!created) throw MemoryException();
    if (loaded_.size() >= kMaxMapCount) fail(ArchiveError::Generic, "too many objects");
    if (!table_) table_ = std::make_shared<ObjectTable>();
    table_->push_back(std::move(created));
    // The raw pointer stays good as the table grows, since only the shared_ptrs move, not the
    // objects.
    Serializable* object = table_->back().get();
    // Listed before its fields are read, so the object's own fields may refer back to it.
    loaded_.emplace_back(LoadedObject{object});
    DepthGuard guard(depth_);
    if (depth_ > kMaxDepth) fail(ArchiveError::Generic, "objects nested too deeply");
    // Nested objects set their own schema, so the outer one is put back on both the normal and the
    // throwing path.
    const uint16_t outerSchema = loadedSchema_;
    loadedSchema_ = loadedClass.schema;
    try {
        object->serialize(*this);
    } catch (...) {
        loadedSchema_ = outerSchema;
        throw;
    }
    loadedSchema_ = outerSchema;
    // The returned pointer shares ownership of the whole table, not of this object alone.
    return shared(object);
}

}  // namespace framework
