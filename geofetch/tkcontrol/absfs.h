#pragma once
// The map-file library's own small file-system layer: a directory iterator over the files of a
// folder and a read-only file, plus the folder-creating helper of the cut-out.
#include "tkcontrol_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TKCONTROL_EXPORT absfs {
public:
    enum seek_dir { beg = 0, cur = 1, end = 2 };
    absfs() = default;
    absfs(const absfs&) {}
    absfs& operator=(const absfs&) { return *this; }
    virtual ~absfs() = default;
    virtual bool open(const char* name) = 0;
    virtual void close() = 0;
    virtual bool good() const = 0;
};

// The files of one folder (subfolders are skipped), in name order so that every run over the
// same folder sees the same sequence.
class TKCONTROL_EXPORT abs_dir : public absfs {
public:
    abs_dir() = default;
    explicit abs_dir(const char* path) { open(path); }
    abs_dir(const abs_dir&) = delete;
    abs_dir& operator=(const abs_dir&) = delete;
    ~abs_dir() override { close(); }

    // False when the folder cannot be listed; true otherwise, even when it holds no files
    // (good() is then false).
    bool open(const char* path) override;
    void close() override;
    bool good() const override { return position_ < names_.size(); }
    abs_dir& operator++();
    const char* name() const { return good() ? names_[position_].c_str() : ""; }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
    std::vector<std::string> names_;
    size_t position_ = 0;
};

// A read-only file. Reads report how many bytes came: a read that reaches past the length
// taken at open() comes back short, which callers treat as bad data. An I/O error, or a short
// read inside that length (the file shrank after it was opened), raises
// framework::FileException.
class TKCONTROL_EXPORT abs_file : public absfs {
public:
    abs_file() = default;
    explicit abs_file(const char* name) { open(name); }
    explicit abs_file(const abs_dir& dir) { open(dir, dir.name()); }
    abs_file(const abs_dir& dir, const char* name) { open(dir, name); }
    abs_file(const abs_file&) = delete;
    abs_file& operator=(const abs_file&) = delete;
    ~abs_file() override { close(); }

    bool open(const char* name) override;
    bool open(const abs_dir& dir, const char* name);
    void close() override;
    bool good() const override { return fd_ >= 0; }
    bool is_open() const { return fd_ >= 0; }

    // Length taken when the file was opened.
    uint64_t length() const { return length_; }
    uint64_t tell() const { return position_; }
    abs_file& seek(int64_t offset, seek_dir origin);
    // Reads up to count bytes at the read position; answers how many were read.
    size_t read(void* buffer, size_t count);
    // Reads exactly count bytes at offset; false when they do not all lie inside the file.
    bool readAt(uint64_t offset, void* buffer, size_t count);
    const std::string& fileName() const { return name_; }

private:
    int fd_ = -1;
    uint64_t length_ = 0;
    uint64_t position_ = 0;
    std::string name_;
};

// Creates every missing folder of a path, outer ones first, without touching the process's
// current directory. 1 on success, 0 on failure.
TKCONTROL_EXPORT int CreateFolderPath(const char* path);
