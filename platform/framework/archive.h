#pragma once
// The framework archive: little-endian values, length-prefixed strings, counts and objects with their
// classes, over any ByteStream. The byte layout is what the suite's stored files and clipboard data use:
//
//   value       bytes
//   integers    1, 2, 4 or 8 bytes, little-endian, two's complement
//   float       4 bytes IEEE 754; double 8 bytes IEEE 754, little-endian
//   string      length, then the bytes (Shift-JIS in files) without a terminator; the length is
//                 1 byte                      when below 0xFF,
//                 0xFF + 16-bit               when below 0xFFFE,
//                 0xFF + 0xFFFF + 32-bit      otherwise;
//               0xFF + 0xFFFE marks a UTF-16 string: a length as above counts 16-bit units (read only)
//   count       16-bit when below 0xFFFF, else 0xFFFF + 32-bit
//   object      null: 16-bit 0
//               already written: 16-bit index (below 0x7FFF), or 0x7FFF + 32-bit index
//               new, of a class not yet written: 0xFFFF, 16-bit schema, 16-bit name length, name, fields
//               new, of a class already written: 16-bit 0x8000 | class index (below 0x7FFF),
//                 or 0x7FFF + 32-bit (0x80000000 | class index); then the fields
//               classes and objects take indices from one counter starting at 1, in the order first written
//   object list count, then each object
//
// Damaged input raises ArchiveException (EndOfFile, BadIndex, BadClass, BadSchema); nothing is read
// past the end of the stream, and only registered classes are ever created.
//
// Ownership of loaded objects: the archive's object table owns every object it creates, and every
// pointer readObject() hands out shares that table, so the objects live while any of them is held
// and go together. The format lets fields refer to any object, their own one included; a class
// therefore keeps the objects its fields read as raw pointers (or weak_ptr), never as shared_ptr,
// which would keep its own table alive for ever.
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/serializable.h"
#include "torvekframework_export.h"

#include <bit>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace framework {

template <class T>
concept ArchiveNumber = (std::integral<T> && !std::same_as<T, bool>) || std::floating_point<T>;

class TORVEKFRAMEWORK_EXPORT Archive {
public:
    enum class Mode { Load, Store };
    // The stream (and the registry, when given) must outlive the archive. Loading creates classes
    // from `classes`, by default the global registry.
    Archive(ByteStream& stream, Mode mode, const ClassRegistry* classes = nullptr);
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool isLoading() const { return mode_ == Mode::Load; }
    bool isStoring() const { return mode_ == Mode::Store; }
    ByteStream& stream() { return stream_; }
    // The object that loaded objects belong to (a document), for their serialize(); null by default.
    void setOwner(void* owner) { owner_ = owner; }
    void* owner() const { return owner_; }
    // Pushes written bytes to the stream's destination.
    void flush() { stream_.flush(); }

    // Raw bytes. read() throws EndOfFile unless all n bytes are there; readSome() answers how many came.
    void write(const void* data, std::size_t n);
    void read(void* buffer, std::size_t n);
    std::size_t readSome(void* buffer, std::size_t n);

    // Numbers (bool is left out on purpose: the framework's BOOL is a 32-bit integer).
    template <ArchiveNumber T> Archive& operator<<(T value) {
        writeLittleEndian(toBits(value), sizeof(T));
        return *this;
    }
    template <ArchiveNumber T> Archive& operator>>(T& value) {
        value = fromBits<T>(readLittleEndian(sizeof(T)));
        return *this;
    }

    // Strings as stored bytes (Shift-JIS in the suite's files), with the length prefix.
    void writeString(std::string_view bytes);
    // A UTF-16 string in the file is converted to Shift-JIS ('?' for what has no code).
    std::string readString();
    // UTF-8 text stored as a Shift-JIS string; characters without a code become `replacement`.
    void writeText(std::string_view utf8, char16_t replacement = u'?');
    // A string read back as UTF-8; undefined Shift-JIS codes become U+FFFD.
    std::string readText();

    void writeCount(uint32_t count);
    // The count as stored; callers must not reserve memory by it before the elements are read.
    uint32_t readCount();

    // An object with its class (or its index when written before; 0 for null).
    void writeObject(const Serializable* object);
    void writeObject(const std::shared_ptr<Serializable>& object) { writeObject(object.get()); }
    // The object, a null pointer, or the one read before under that index (sharing the table).
    std::shared_ptr<Serializable> readObject();
    // As readObject(), but an object of another class raises BadClass.
    template <class T> std::shared_ptr<T> readObjectAs() {
        auto object = readObject();
        if (!object) return nullptr;
        auto typed = std::dynamic_pointer_cast<T>(object);
        if (!typed) throw ArchiveException(ArchiveError::BadClass, stream_.name(), object->runtimeClass().name);
        return typed;
    }
    // Object lists: a count, then each object.
    template <class Range> void writeObjectList(const Range& objects) {
        writeCount(static_cast<uint32_t>(std::size(objects)));
        for (const auto& object : objects) writeObject(object);
    }
    template <class T> std::vector<std::shared_ptr<T>> readObjectList() {
        std::vector<std::shared_ptr<T>> objects;
        for (uint32_t n = readCount(); n > 0; --n) objects.push_back(readObjectAs<T>());
        return objects;
    }
    // While an object's serialize() loads it: the schema its class was stored with.
    uint16_t loadedSchema() const { return loadedSchema_; }

private:
    template <class T> static uint64_t toBits(T value) {
        if constexpr (std::same_as<T, float>) return std::bit_cast<uint32_t>(value);
        else if constexpr (std::same_as<T, double>) return std::bit_cast<uint64_t>(value);
        else return static_cast<uint64_t>(value);
    }
    template <class T> static T fromBits(uint64_t bits) {
        if constexpr (std::same_as<T, float>) return std::bit_cast<float>(static_cast<uint32_t>(bits));
        else if constexpr (std::same_as<T, double>) return std::bit_cast<double>(bits);
        else return static_cast<T>(bits);
    }
    void writeLittleEndian(uint64_t value, std::size_t size);
    uint64_t readLittleEndian(std::size_t size);
    void writeIndexTag(uint32_t index, bool isClass);
    [[noreturn]] void fail(ArchiveError cause, const std::string& detail = {}) const;
    void requireStoring() const;
    void requireLoading() const;
    uint32_t nextIndex();

    struct LoadedClass { const ClassInfo* info; uint16_t schema; };
    struct LoadedObject { Serializable* object; };
    using LoadedEntry = std::variant<LoadedClass, LoadedObject>;
    // Owns the objects loaded; made at the first one.
    using ObjectTable = std::vector<std::shared_ptr<Serializable>>;
    std::shared_ptr<Serializable> shared(Serializable* object) const { return {table_, object}; }

    ByteStream& stream_;
    Mode mode_;
    const ClassRegistry* classes_;
    void* owner_ = nullptr;
    uint32_t mapCount_ = 1;  // index 0 is the null object
    std::unordered_map<const void*, uint32_t> stored_;  // objects and classes written so far
    std::vector<LoadedEntry> loaded_;                    // entry i holds index i + 1
    std::shared_ptr<ObjectTable> table_;
    uint16_t loadedSchema_ = 0;
    int depth_ = 0;
};

}  // namespace framework
