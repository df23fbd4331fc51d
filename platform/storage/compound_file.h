#pragma once
// Compound files (structured storage): a file of fixed-size sectors holding a small file system of
// storages and streams. This layer reads and writes what the suite's files need of it: the
// streams of the root storage. Damaged files are refused with StorageError::Corrupt, never read
// past their bytes.
#include "torvekstorage_export.h"

#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace storage {

enum class StorageError {
    NotCompound,  // the bytes do not start with the compound-file signature
    Corrupt,      // a header, chain, directory or stream that does not hold together
};

class TORVEKSTORAGE_EXPORT StorageException : public std::runtime_error {
public:
    StorageException(StorageError error, const std::string& detail);
    StorageError error() const { return error_; }

private:
    StorageError error_;
};

// The streams of a compound file's root storage, held in memory.
class TORVEKSTORAGE_EXPORT CompoundFile {
public:
    // Whether the bytes start with the compound-file signature.
    static bool isCompoundFile(std::span<const uint8_t> bytes);
    // Parses a whole file; StorageException for bytes that are no compound file or are damaged.
    static CompoundFile read(std::span<const uint8_t> bytes);

    // Names of the root storage's streams (UTF-8), in directory order.
    std::vector<std::string> streamNames() const;
    bool hasStream(const std::string& name) const;
    // The stream's bytes, the name compared without regard to letter case; StorageException
    // (Corrupt) when there is none.
    const std::vector<uint8_t>& stream(const std::string& name) const;
    // Creates or replaces a stream (names of at most 31 characters).
    void setStream(const std::string& name, std::vector<uint8_t> bytes);
    void removeStream(const std::string& name);

    // The file's bytes: version 3, 512-byte sectors, small streams in the mini stream.
    std::vector<uint8_t> write() const;

private:
    struct Entry {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Entry>::const_iterator find(const std::string& name) const;
    std::vector<Entry> streams_;
};

}  // namespace storage
