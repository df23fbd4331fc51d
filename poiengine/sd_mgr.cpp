/*
 * Fronts up to sixteen attached database files and routes 32-bit ids to the right one: bits 20 to
 * 23 pick the file slot, the low 20 bits of a record id, icon id or object handle the item in it.
 * A call resolves the file, checks the manager's state, then hands over to that file's records,
 * attributes, icons or search trees. The files share one open record, three object streams, one
 * update mode and one list limit. Fields are changed on the open record, while copying and
 * searching need it closed; attribute and icon changes need BeginUpdate first.
 */
#include "poiengine/sd_mgr.h"

#include "geostore/byte_order.h"
#include "poiengine/attrib_table.h"
#include "poiengine/engine_mode.h"
#include "poiengine/page_cache.h"
#include "poiengine/record_store.h"
#include "poiengine/result_codes.h"
#include "poiengine/sd_file.h"
#include "poiengine/text_key.h"
#include "poiengine/text_tree.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

using geostore::tagBE;

using namespace poiengine;

namespace {

constexpr uint32_t kNumberBits = 0x000FFFFF;
constexpr uint32_t kMgrUseCache = 0x1;
constexpr uint32_t kMgrMaintenance = 0x4;

// The low 20 bits are the number inside the file: 0x00312345 is number 0x12345 in slot 3. The
// result lies in 0 to 15, so it can index files_ without a range check.
int slotOf(uint32_t id) { return int((id >> 20) & 0xF); }

// Some results other than kOk still leave a file worth keeping, and attach passes them on to the
// caller. A direct attach accepts fewer: on kRecordNumberHigh and kCompactionAdvised it closes the
// file again.
bool keepsFile(Result r, bool direct) {
    if (direct) return r == kOk || r == kOpenedVersion1 || r == kFewerTreesVersion2 || r == kFewerTreesVersion1;
    return r == kOk || r == kRecordNumberHigh || r == kCompactionAdvised || r == kOpenedVersion1 ||
           r == kFewerTreesVersion2 || r == kFewerTreesVersion1;
}

// The tag an object field of `tag` is stored under; 0 for a tag that holds no object.
uint32_t storedObjectTag(uint32_t tag) {
    if (tag == tagBE("BPic")) return tagBE("BLOB");
    if (tag >= tagBE("Obj1") && tag <= tagBE("Obj5")) return tag;
    return 0;
}

// Carries the arguments of a key search through searchFiles, which hands it on as an untyped
// pointer for keySearch to cast back. It borrows key and filter, so both have to outlive the
// search.
struct KeyQuery {
    uint32_t tag;
    const void* key;
    int32_t keySize;
    CSDSubList* filter;
    uint32_t options;
    int32_t limit;
};

// Serves both area searches: mapSearch reads rect and boxSearch reads cube, and the other pointer
// is null. A query paired with the wrong function would dereference that null.
struct AreaQuery {
    const CTKRectangle256* rect;
    const CTKCube256* cube;
    int32_t limit;
};

}  // namespace

CSDMgr::CSDMgr() { PageCache::instance().addUser(); }

CSDMgr::~CSDMgr() {
    for (int slot = 0; slot < 16; ++slot) {
        if (files_[slot]) {
            files_[slot]->closeDatabase();
            delete files_[slot];
            files_[slot] = nullptr;
        }
    }
    // Comes last, mirroring the constructor, so the files close while this manager still counts as
    // a cache user.
    PageCache::instance().removeUser();
}

CSDFile* CSDMgr::fileAt(int slot) const { return slot >= 0 && slot < 16 ? files_[slot] : nullptr; }

int32_t CSDMgr::fileFor(uint32_t id, CSDFile*& file) const {
    file = files_[slotOf(id)];
    return file ? kOk : kNoFileAtSlot;
}

// ---- files ----

int32_t CSDMgr::InitDB(const char* path) { return InitDB(path, 0); }

int32_t CSDMgr::InitDB(const char* path, int32_t mode) {
    return guarded([&] {
        setProcessInitMode(mode);
        // flags_ is or-ed into the flags of each file opened later, so it is set before AddDBFile
        // runs. Modes 2, 5 and 6 give 5 and 13, which contain the bit 0x4 that lets checkWritable
        // accept any file.
        switch (mode) {
        case 0: flags_ = 1; break;
        case 2: flags_ = 5; break;
        case 3: flags_ = 3; break;
        case 4: flags_ = 8; break;
        case 5:
        case 6: flags_ = 13; break;
        default: flags_ = 0; break;
        }
        if (files_[0]) return kSystemSlotTaken;
        uint32_t id = 0;
        // With slot 0 free, a path not yet attached lands there, and attach hands that file to the
        // ones opened after it.
        return AddDBFile(path, &id, 0);
    });
}

int32_t CSDMgr::MakeDBFile(const char* path) { return MakeDBFile(path, kVersion2); }

int32_t CSDMgr::MakeDBFile(const char* path, uint32_t version) { return MakeDBFile(path, indexMode_, version); }

int32_t CSDMgr::MakeDBFile(const char* path, int32_t indexMode, uint32_t version) {
    return guarded([&] {
        if (!path || (version != kVersion1 && version != kVersion2) || indexMode < 0 || indexMode > 2)
            return kBadArgument;
        return CSDFile::makeDatabase(path, indexMode, version);
    });
}

int32_t CSDMgr::DeleteDBFile(const char* path) {
    return guarded([&] {
        if (!path) return kBadArgument;
        for (CSDFile* f : files_)
            if (f && f->path() == path) return kDeleteAttached;
        return PageFile::remove(path);
    });
}

// Opens path for an empty slot and, when keepsFile accepts the result, moves ownership into
// files_; until then the unique_ptr frees the object. The caller must have checked that the slot
// is empty, or the old pointer would be overwritten. The id is the slot in bits 20 to 23, so slot
// 3 gives 0x00300000.
int32_t CSDMgr::attach(const char* path, int slot, uint32_t flags, int32_t indexMode, uint32_t* fileId, bool direct) {
    auto file = std::make_unique<CSDFile>();
    const uint32_t id = uint32_t(slot) << 20;
    const Result r = file->openDatabase(path, id, indexMode, flags | flags_, slot == 0 ? nullptr : files_[0]);
    if (!keepsFile(r, direct)) {
        file->closeDatabase();
        return r;
    }
    files_[slot] = file.release();
    fileCount_ += 1;
    *fileId = id;
    // May be something other than kOk although the file is attached, so callers cannot take each
    // such result as a failure.
    return r;
}

int32_t CSDMgr::AddDBFile(const char* path, uint32_t* fileId, int32_t flags) {
    return guarded([&] {
        if (!path || !fileId) return kBadArgument;
        // Adding an attached path opens nothing: the caller gets the existing id and the result
        // kept from its opening.
        for (int slot = 0; slot < 16; ++slot) {
            if (files_[slot] && files_[slot]->path() == path) {
                *fileId = uint32_t(slot) << 20;
                return files_[slot]->openResult();
            }
        }
        int slot = 0;
        while (slot < 16 && files_[slot]) ++slot;
        // Slot 15 is left to AddDBDirectFile: with slots 0 to 14 taken the search reaches 15 and
        // fails, even if 15 is free.
        if (slot > 14) return kNoFreeSlot;
        return attach(path, slot, uint32_t(flags), indexMode_, fileId, false);
    });
}

// Attaches at a slot the caller picks: fileId is read for its slot bits and written with the plain
// id on success. Unlike in AddDBFile, a path already attached is an error, and a taken slot sets
// fileId to 0.
int32_t CSDMgr::AddDBDirectFile(const char* path, uint32_t* fileId) {
    return guarded([&] {
        if (!path || !fileId) return kBadArgument;
        for (CSDFile* f : files_)
            if (f && f->path() == path) return kPathAttached;
        const int slot = slotOf(*fileId);
        if (files_[slot]) {
            *fileId = 0;
            return kNoFreeSlot;
        }
        return attach(path, slot, 0, slot == 15 ? 2 : indexMode_, fileId, true);
    });
}

int32_t CSDMgr::CloseDBFile(uint32_t fileId) {
    return guarded([&] {
        const int slot = slotOf(fileId);
        CSDFile* file = files_[slot];
        if (!file) return kNoFileAtSlot;
        // The open record and the handles in this slot are forgotten first. They name the file by
        // slot alone, so one left behind would reach whatever file is attached there next.
        if (openRecord_ && slotOf(openRecord_) == slot) openRecord_ = 0;
        for (int32_t& h : objects_)
            if (h && slotOf(uint32_t(h)) == slot) h = 0;
        // The file is detached whatever closeDatabase returns; after kCloseFailed there is nothing
        // left to close again.
        const Result r = file->closeDatabase();
        delete file;
        files_[slot] = nullptr;
        fileCount_ -= 1;
        return r == kOk ? kOk : kCloseFailed;
    });
}

int32_t CSDMgr::GetDBFileAttribFlag(uint32_t fileId, uint32_t* flags) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = fileFor(fileId, file); r != kOk) return r;
        if (!flags) return kBadArgument;
        *flags = file->fileFlags().value();
        return kOk;
    });
}

int32_t CSDMgr::SetDBFileAttribFlag(uint32_t fileId, uint32_t flags) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = checkChange(fileId, file, true); r != kOk) return r;
        return file->fileFlags().set(flags);
    });
}

int32_t CSDMgr::GetDBFileNum(int32_t* count) {
    if (!count) return kBadArgument;
    *count = fileCount_;
    return kOk;
}

// Counts attached files in slot order from 1. With files in slots 0, 2 and 5, n = 2 gives
// 0x00200000; 0, a negative n or one past the last file gives kNoFileAtSlot.
int32_t CSDMgr::GetIndDBFile(int32_t n, uint32_t* fileId) {
    return guarded([&] {
        if (!fileId) return kBadArgument;
        int32_t seen = 0;
        for (int slot = 0; slot < 16; ++slot) {
            if (files_[slot] && ++seen == n) {
                *fileId = uint32_t(slot) << 20;
                return kOk;
            }
        }
        return kNoFileAtSlot;
    });
}

int32_t CSDMgr::GetDBFileName(uint32_t fileId, char (*path)[257]) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = fileFor(fileId, file); r != kOk) return r;
        if (!path) return kBadArgument;
        const std::string& p = file->path();
        // One of the 257 bytes is for the terminator, so a longer path is cut to 256 bytes without
        // an error.
        const size_t n = std::min<size_t>(p.size(), 256);
        std::memcpy(*path, p.data(), n);
        (*path)[n] = 0;
        return kOk;
    });
}

int32_t CSDMgr::SetIndexMode(int32_t mode) {
    if (mode != 0 && mode != 1) return kBadArgument;
    indexMode_ = mode;
    return kOk;
}

// With the maintenance bit set by InitDB any file counts as writable; otherwise its own flags and
// path decide.
int32_t CSDMgr::checkWritable(CSDFile& file) {
    if (flags_ & kMgrMaintenance) return kOk;
    return checkDatabaseWritable(file.fileFlags().value(), file.path());
}

int32_t CSDMgr::GetWritable(uint32_t fileId) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = fileFor(fileId, file); r != kOk) return r;
        return checkWritable(*file);
    });
}

// Update mode is one switch for the whole manager. The id only has to name an attached file, so a
// second BeginUpdate returns kAlreadyUpdating for another file too.
int32_t CSDMgr::BeginUpdate(uint32_t fileId) {
    CSDFile* file;
    if (Result r = fileFor(fileId, file); r != kOk) return r;
    if (updateMode_) return kAlreadyUpdating;
    updateMode_ = 1;
    return kOk;
}

int32_t CSDMgr::EndUpdate(uint32_t fileId) {
    CSDFile* file;
    if (Result r = fileFor(fileId, file); r != kOk) return r;
    if (!updateMode_) return kNotUpdating;
    updateMode_ = 0;
    return kOk;
}

// Gate for changes to attributes, icons and file flags: the file must be attached and update mode
// on. With needsWritable false the write check is left out, as for SetUseAttribFlag and the calls
// that bring their own attribute id or icon number.
int32_t CSDMgr::checkChange(uint32_t id, CSDFile*& file, bool needsWritable) {
    if (Result r = fileFor(id, file); r != kOk) return r;
    if (!updateMode_) return kNotUpdating;
    return needsWritable ? checkWritable(*file) : kOk;
}

// ---- records ----

int32_t CSDMgr::recordFile(uint32_t recordId, CSDFile*& file) const {
    // The mask leaves out the slot bits, so an id that names only a file, such as 0x00300000, is
    // refused before the slot is looked up.
    if ((recordId & 0xFF0FFFFF) == 0) return kBadArgument;
    return fileFor(recordId, file);
}

// Creates a record without opening it; OpenRecord has to follow before PutRecord or ChangeField
// can fill it. Update mode is not needed, only a writable file and no open record.
int32_t CSDMgr::MakeRecord(uint32_t fileId, uint32_t* recordId) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = fileFor(fileId, file); r != kOk) return r;
        if (Result r = checkWritable(*file); r != kOk) return r;
        if (openRecord_) return kRecordOpen;
        uint32_t n = 0;
        if (Result r = file->records().make(n); r != kOk) return r;
        // The store numbers records within its file, so the slot bits are added to form the full
        // id. With a null recordId the record is still made.
        if (recordId) *recordId = (fileId & kFileSlotBits) | n;
        return kOk;
    });
}

int32_t CSDMgr::OpenRecord(uint32_t recordId) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = recordFile(recordId, file); r != kOk) return r;
        if (openRecord_) return kRecordOpen;
        if (Result r = file->records().openRecord(recordId & kNumberBits); r != kOk) return r;
        // Set only after the store has opened the record, so a failure changes nothing here. The
        // top byte is dropped, and later comparisons look at slot and number alone.
        openRecord_ = recordId & 0x00FFFFFF;
        return kOk;
    });
}

int32_t CSDMgr::CloseRecord(uint32_t recordId) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = recordFile(recordId, file); r != kOk) return r;
        if (!openRecord_ || (recordId & 0x00FFFFFF) != openRecord_) return kNotOpenRecord;
        // Cleared before the store closes the record, so the manager counts no record as open even
        // when that close reports a failure.
        openRecord_ = 0;
        return file->records().closeRecord();
    });
}

int32_t CSDMgr::DeleteRecord(uint32_t recordId) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = recordFile(recordId, file); r != kOk) return r;
        if (openRecord_) return kRecordOpen;
        if (Result r = checkWritable(*file); r != kOk) return r;
        const uint32_t n = recordId & kNumberBits;
        Result r = file->records().deleteRecord(n);
        // Streams of a deleted record would point at objects that are gone (their slots reused).
        if (r == kOk) {
            for (int32_t& h : objects_) {
                if (!h || slotOf(uint32_t(h)) != slotOf(recordId)) continue;
                const int slot = int(uint32_t(h) & kNumberBits);
                // A handle's low 20 bits are a slot in the file's directory, not a record number.
                // The handle is dropped when that slot is past the end, belongs to the deleted
                // record or has tag 0; the bounds test stands first so that entry is not asked for
                // a slot outside. Streams of other records stay open.
                if (slot >= file->directorySize() || file->entry(slot).number == n || file->entry(slot).tag == 0) h = 0;
            }
        }
        return r;
    });
}

int32_t CSDMgr::GetRecordNum(uint32_t fileId, int32_t* count) {
    CSDFile* file;
    if (Result r = fileFor(fileId, file); r != kOk) return r;
    if (!count) return kBadArgument;
    *count = file->records().recordCount();
    return kOk;
}

int32_t CSDMgr::GetNextRecord(uint32_t fileId, uint32_t* number, uint32_t* attrib) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = fileFor(fileId, file); r != kOk) return r;
        uint32_t n = 0, a = 0;
        // The position is kept by the file's record store, so callers stepping through the same
        // file share it until ResetNextRecordIndex. Both outputs are optional and written only on
        // kOk.
        Result r = file->records().nextRecord(n, a);
        if (r == kOk) {
            if (number) *number = n;
            if (attrib) *attrib = a;
        }
        return r;
    });
}

int32_t CSDMgr::ResetNextRecordIndex(uint32_t fileId) {
    CSDFile* file;
    if (Result r = fileFor(fileId, file); r != kOk) return r;
    return file->records().resetIteration();
}

namespace {
// Shared body of the three GetRecord forms; the size of the block type tells the store how much is
// asked for. The id is checked before the pointer from fileAt, so an id without a record part
// gives kBadArgument even for an empty slot.
template <class Block>
int32_t getBlock(CSDMgr& mgr, uint32_t openRecord, uint32_t recordId, Block& out) {
    CSDFile* file = mgr.fileAt(int((recordId >> 20) & 0xF));
    if ((recordId & 0xFF0FFFFF) == 0) return kBadArgument;
    if (!file) return kNoFileAtSlot;
    if (!openRecord || (recordId & 0x00FFFFFF) != openRecord) return kNotOpenRecord;
    return file->records().getRecord(&out, sizeof out);
}
}  // namespace

int32_t CSDMgr::GetRecord(uint32_t recordId, SDRecBase& record) {
    return guarded([&] { return getBlock(*this, openRecord_, recordId, record); });
}
int32_t CSDMgr::GetRecord(uint32_t recordId, SDRecWOMemoGuide& record) {
    return guarded([&] { return getBlock(*this, openRecord_, recordId, record); });
}
int32_t CSDMgr::GetRecord(uint32_t recordId, SDRecBlk& record) {
    return guarded([&] { return getBlock(*this, openRecord_, recordId, record); });
}

namespace {
// Makes the same checks as getBlock and then asks GetWritable, so a record that is not open is
// reported before a file that may not be written.
template <class Block>
int32_t putBlock(CSDMgr& mgr, uint32_t openRecord, uint32_t recordId, const Block& in) {
    CSDFile* file = mgr.fileAt(int((recordId >> 20) & 0xF));
    if ((recordId & 0xFF0FFFFF) == 0) return kBadArgument;
    if (!file) return kNoFileAtSlot;
    if (!openRecord || (recordId & 0x00FFFFFF) != openRecord) return kNotOpenRecord;
    if (Result r = mgr.GetWritable(recordId & kFileSlotBits); r != kOk) return r;
    return file->records().putRecord(&in, sizeof in);
}
}  // namespace

int32_t CSDMgr::PutRecord(uint32_t recordId, const SDRecBase& record) {
    return guarded([&] { return putBlock(*this, openRecord_, recordId, record); });
}
int32_t CSDMgr::PutRecord(uint32_t recordId, const SDRecWOMemoGuide& record) {
    return guarded([&] { return putBlock(*this, openRecord_, recordId, record); });
}
int32_t CSDMgr::PutRecord(uint32_t recordId, const SDRecBlk& record) {
    return guarded([&] { return putBlock(*this, openRecord_, recordId, record); });
}

int32_t CSDMgr::ChangeField(uint32_t recordId, uint32_t tag, const void* data, int32_t length) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = recordFile(recordId, file); r != kOk) return r;
        if (!openRecord_ || (recordId & 0x00FFFFFF) != openRecord_) return kNotOpenRecord;
        if (Result r = checkWritable(*file); r != kOk) return r;
        return file->records().changeField(tag, data, length);
    });
}

int32_t CSDMgr::GetField(uint32_t recordId, uint32_t tag, void* buffer, int32_t* length) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = recordFile(recordId, file); r != kOk) return r;
        if (!openRecord_ || (recordId & 0x00FFFFFF) != openRecord_) return kNotOpenRecord;
        if (!length || !buffer) return kBadArgument;
        // On entry a positive length is the buffer's capacity; 0 or less sets no limit, and the
        // buffer then has to hold the whole field. It is saved first because getField is given
        // *length as well.
        const int32_t capacity = *length > 0 ? *length : INT32_MAX;
        return file->records().getField(tag, buffer, capacity, *length);
    });
}

int32_t CSDMgr::GetFieldSize(uint32_t recordId, uint32_t tag, int32_t* length) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = recordFile(recordId, file); r != kOk) return r;
        if (!openRecord_ || (recordId & 0x00FFFFFF) != openRecord_) return kNotOpenRecord;
        if (!length) return kBadArgument;
        return file->records().getFieldSize(tag, *length);
    });
}

// Reads a field of a record that has not been opened, which lets callers walk a search result. It
// is refused while a record is open in any file.
int32_t CSDMgr::OLEGetListedField(uint32_t recordId, uint32_t tag, void* buffer, int32_t* length) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = recordFile(recordId, file); r != kOk) return r;
        if (openRecord_) return kRecordOpen;
        if (!length || !buffer) return kBadArgument;
        const int32_t capacity = *length > 0 ? *length : INT32_MAX;
        return file->records().listedField(recordId & kNumberBits, tag, buffer, capacity, *length);
    });
}

int32_t CSDMgr::OLEGetListedFieldSize(uint32_t recordId, uint32_t tag, int32_t* length) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = recordFile(recordId, file); r != kOk) return r;
        if (openRecord_) return kRecordOpen;
        if (!length) return kBadArgument;
        return file->records().listedFieldSize(recordId & kNumberBits, tag, *length);
    });
}

int32_t CSDMgr::GetListedField(CSDList* list, int32_t index, uint32_t tag, void* buffer, int32_t* length) {
    return guarded([&] {
        if (openRecord_) return kRecordOpen;
        if (!list || index <= 0 || index > list->GetNumOfList()) return kListEmpty;
        // The file is chosen from the id in the list, so neighbouring entries may come from
        // different files.
        return OLEGetListedField(list->GetRecordID(index), tag, buffer, length);
    });
}

int32_t CSDMgr::GetListedFieldSize(CSDList* list, int32_t index, uint32_t tag, int32_t* length) {
    return guarded([&] {
        if (openRecord_) return kRecordOpen;
        if (!list || index <= 0 || index > list->GetNumOfList()) return kListEmpty;
        return OLEGetListedFieldSize(list->GetRecordID(index), tag, length);
    });
}

// ---- copying and moving ----

int32_t CSDMgr::CopyRecord(uint32_t recordId, uint32_t attribId) {
    return guarded([&] { return copyRecord(recordId, attribId); });
}

// Copies a record with its picture and object streams into the file named by the slot bits of
// attribId, and gives the copy that attribute. The order is: check, read the source block, reduce
// it for a version 1 target, make the new record, copy the streams, write the block. It works on
// the record stores directly and leaves openRecord_ at 0.
int32_t CSDMgr::copyRecord(uint32_t recordId, uint32_t attribId) {
    if ((recordId & 0xFF0FFFFF) == 0) return kBadArgument;
    if (openRecord_) return kRecordOpen;
    // A stream open in any file blocks the copy, not just one of this record.
    for (int32_t h : objects_)
        if (h) return kCopyWhileObjectOpen;
    CSDFile* source = files_[slotOf(recordId)];
    CSDFile* target = files_[slotOf(attribId)];
    if (!source || !target) return kNoFileAtSlot;
    if (!(source->fileFlags().value() & kFileRecordsCopyable)) return kCopyForbidden;
    if (Result r = checkWritable(*target); r != kOk) return r;
    const uint32_t key = attribId & kAttribKeyMask;
    // An attribute with the system bit is looked up in the file in slot 0 when there is one;
    // otherwise the target's own table has to hold it.
    const CSDAttribTable& table = (key & kSystemAttribBit) ? files_[0] ? files_[0]->attribs() : target->attribs()
                                                           : target->attribs();
    if (!table.find(key)) return kAttribNotFound;

    const uint32_t n = recordId & kNumberBits;
    auto blk = std::make_unique<SDRecBlk>();
    if (Result r = source->records().openRecord(n); r != kOk) return r;
    source->records().getRecord(blk.get(), sizeof(SDRecBlk));
    source->records().closeRecord();

    bool dropped = false;
    if (target->version() == kVersion1) {
        // A version 1 target gets no object streams and no box. The zeroed sizes make the stream
        // loop below skip Obj1 to Obj5, while pictureSize is left alone, so a picture is still
        // copied. dropped turns the final result into kCopyDroppedObjects.
        for (uint32_t& size : blk->objectSizes) {
            if (size) dropped = true;
            size = 0;
        }
        if (!(blk->head.base.box.rect.nw.x == 0 && blk->head.base.box.rect.nw.y == 0)) {
            blk->head.base.box = CTKCube256();
            dropped = true;
        }
    }
    // Prefecture code of the source; 13 when it has none.
    uint32_t prefecture = blk->head.base.attribute & 0x3F000000;
    if (!prefecture) prefecture = 13u << 24;
    // The copy takes the new attribute but keeps the source's prefecture code; a source without
    // one gets 0x0D000000 or-ed into key.
    blk->head.base.attribute = key | prefecture;

    uint32_t newNumber = 0;
    if (Result r = target->records().make(newNumber); r != kOk) return r;
    const uint32_t streams[6] = {tagBE("BPic"), tagBE("Obj1"), tagBE("Obj2"),
                                 tagBE("Obj3"), tagBE("Obj4"), tagBE("Obj5")};
    const uint32_t sizes[6] = {blk->pictureSize, blk->objectSizes[0], blk->objectSizes[1],
                               blk->objectSizes[2], blk->objectSizes[3], blk->objectSizes[4]};
    std::vector<uint8_t> piece(4096);
    for (int k = 0; k < 6; ++k) {
        if (!sizes[k]) continue;
        // BPic is stored under BLOB, so the stream is opened and created by its stored tag, not by
        // the field's tag.
        const uint32_t objectTag = storedObjectTag(streams[k]);
        int from = 0, to = 0;
        if (source->openObject(objectTag, n, from) != kOk) continue;
        if (Result r = target->createObject(objectTag, newNumber, to); r != kOk) return r;
        for (;;) {
            // Set afresh each round, since readObject changes length to the number of bytes it
            // read; 0 marks the end of the stream.
            int32_t length = int32_t(piece.size());
            if (Result r = source->readObject(from, piece.data(), length); r != kOk) return r;
            if (length == 0) break;
            if (Result r = target->writeObject(to, piece.data(), length); r != kOk) return r;
        }
    }
    if (Result r = target->records().openRecord(newNumber); r != kOk) return r;
    // The block goes in last, over the record made above. The record is closed even when the put
    // failed, and the put's error is then the one reported.
    Result put = target->records().putRecord(blk.get(), sizeof(SDRecBlk));
    Result close = target->records().closeRecord();
    if (put != kOk) return put;
    if (close != kOk) return close;
    return dropped ? kCopyDroppedObjects : kOk;
}

// Copies the record, then deletes the source. The source's write check and changeable flag are
// tested before the copy, so a record that may not be deleted is not duplicated first.
int32_t CSDMgr::MoveRecord(uint32_t recordId, uint32_t attribId) {
    return guarded([&] {
        if ((recordId & 0xFF0FFFFF) == 0) return kBadArgument;
        CSDFile* source = files_[slotOf(recordId)];
        CSDFile* target = files_[slotOf(attribId)];
        if (source && target && source->version() != target->version()) return kMoveAcrossVersions;
        if (!source) return kNoFileAtSlot;
        if (Result r = checkWritable(*source); r != kOk) return r;
        if (openRecord_) return kRecordOpen;
        uint32_t flags = 0;
        int32_t length = 4;
        // Read without opening the record. A record with no Flag field counts as not changeable.
        if (Result r = source->records().listedField(recordId & kNumberBits, tagBE("Flag"), &flags, 4, length); r != kOk)
            return r == kFieldAbsent ? kChangesForbidden : r;
        if (!(flags & kRecordChangeable)) return kChangesForbidden;
        Result r = copyRecord(recordId, attribId);
        // Also stops on kCopyDroppedObjects: the copy exists then but lacks some data, so the
        // source is kept.
        if (r != kOk) return r;
        // No handles need clearing as in DeleteRecord, because copyRecord succeeds only when no
        // stream is open.
        return source->records().deleteRecord(recordId & kNumberBits);
    });
}

// ---- object streams ----

int32_t CSDMgr::objectSlotOf(int32_t handle, CSDFile*& file) const {
    // Free entries of objects_ are 0, so a zero handle would match one of them in the loop below
    // and has to be refused first.
    if (handle == 0) return kNotObjectHandle;
    bool known = false;
    for (int32_t h : objects_) known |= h == handle;
    if (!known) return kNotObjectHandle;
    file = files_[slotOf(uint32_t(handle))];
    if (!file) return kNotObjectHandle;
    // The directory may have changed since the handle was given out, so the slot is checked again
    // on each use: it must lie inside the directory and hold a BLOB or one of Obj1 to Obj5.
    const int slot = int(uint32_t(handle) & kNumberBits);
    if (slot <= 0 || slot >= file->directorySize()) return kNotObjectHandle;
    const uint32_t tag = file->entry(slot).tag;
    if (tag != tagBE("BLOB") && !(tag >= tagBE("Obj1") && tag <= tagBE("Obj5"))) return kNotObjectHandle;
    return kOk;
}

// Gives out a handle made of the file's slot bits and the object's directory slot: directory slot
// 37 in file slot 2 is 0x00200025. Later calls accept it only while it stands in one of the three
// entries of objects_. When the file cannot open the object, the result is kFieldAbsent whatever
// the cause.
int32_t CSDMgr::OpenObject(uint32_t recordId, uint32_t tag, int32_t* handle) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = recordFile(recordId, file); r != kOk) return r;
        if (openRecord_) return kRecordOpen;
        int free = -1;
        // Counting down leaves the lowest free entry in free.
        for (int i = 2; i >= 0; --i)
            if (!objects_[i]) free = i;
        if (free < 0) return kTooManyObjects;
        const uint32_t objectTag = storedObjectTag(tag);
        if (!objectTag || !handle) return kFieldAbsent;
        int slot = 0;
        if (file->openObject(objectTag, recordId & kNumberBits, slot) != kOk) return kFieldAbsent;
        objects_[free] = int32_t((recordId & kFileSlotBits) | uint32_t(slot));
        *handle = objects_[free];
        return kOk;
    });
}

// Ends the stream and hands the object's present size to the record, so the record learns of a
// length changed by writing only here. recordId and tag have to be those given to OpenObject,
// since they choose the record and field that get the size.
int32_t CSDMgr::CloseObject(uint32_t recordId, uint32_t tag, int32_t handle) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = objectSlotOf(handle, file); r != kOk) return r;
        // objectSlotOf has found the handle in objects_, so the loop below ends within the array.
        int index = 0;
        while (objects_[index] != handle) ++index;
        objects_[index] = 0;
        const uint32_t size = file->objectSize(int(uint32_t(handle) & kNumberBits));
        return file->records().updateObjectSize(recordId & kNumberBits, tag, size);
    });
}

int32_t CSDMgr::ReadObject(int32_t handle, void* buffer, int32_t* length) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = objectSlotOf(handle, file); r != kOk) return r;
        if (openRecord_) return kRecordOpen;
        if (!buffer || !length) return kBadArgument;
        // length goes in as the number of bytes wanted and comes back as the number read, which
        // copyRecord's loop relies on too.
        return file->readObject(int(uint32_t(handle) & kNumberBits), buffer, *length);
    });
}

int32_t CSDMgr::WriteObject(int32_t handle, const void* buffer, int32_t length) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = objectSlotOf(handle, file); r != kOk) return r;
        if (openRecord_) return kRecordOpen;
        if (length > 0 && !buffer) return kBadArgument;
        return file->writeObject(int(uint32_t(handle) & kNumberBits), buffer, length);
    });
}

int32_t CSDMgr::SeekObject(int32_t handle, int32_t position) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = objectSlotOf(handle, file); r != kOk) return r;
        if (openRecord_) return kRecordOpen;
        // Refused before the cast, which would turn -1 into 4294967295.
        if (position < 0) return kBadArgument;
        return file->seekObject(int(uint32_t(handle) & kNumberBits), uint32_t(position));
    });
}

int32_t CSDMgr::SetEOFObject(int32_t handle, int32_t size) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = objectSlotOf(handle, file); r != kOk) return r;
        if (openRecord_) return kRecordOpen;
        // As in SeekObject, a negative size would become a huge unsigned one.
        if (size < 0) return kBadArgument;
        return file->setObjectSize(int(uint32_t(handle) & kNumberBits), uint32_t(size));
    });
}

// ---- attributes and icons ----

int32_t CSDMgr::GetAttribNum(uint32_t fileId, int32_t* count) {
    CSDFile* file;
    if (Result r = fileFor(fileId, file); r != kOk) return r;
    if (!count) return kBadArgument;
    *count = file->attribs().count();
    return kOk;
}

int32_t CSDMgr::GetIndAttrib(uint32_t fileId, int32_t n, uint32_t* attribId) {
    CSDFile* file;
    if (Result r = fileFor(fileId, file); r != kOk) return r;
    if (!attribId) return kBadArgument;
    return file->attribs().idAt(n, *attribId);
}

int32_t CSDMgr::GetNamedAttrib(uint32_t fileId, const char* name, uint32_t* attribId) {
    CSDFile* file;
    if (Result r = fileFor(fileId, file); r != kOk) return r;
    if (!attribId) return kBadArgument;
    return file->attribs().idByName(name, *attribId);
}

int32_t CSDMgr::GetAttribName(uint32_t attribId, char (*name)[25]) {
    CSDFile* file;
    if (Result r = fileFor(attribId, file); r != kOk) return r;
    if (!name) return kBadArgument;
    // fileFor has used the slot bits by now; the table is asked with the masked id.
    return file->attribs().name(attribId & kAttribKeyMask, *name);
}

int32_t CSDMgr::GetAttribIcon(uint32_t attribId, uint32_t* iconId) {
    CSDFile* file;
    if (Result r = fileFor(attribId, file); r != kOk) return r;
    if (!iconId) return kBadArgument;
    return file->attribs().icon(attribId & kAttribKeyMask, *iconId);
}

int32_t CSDMgr::GetAttribRecordNum(uint32_t attribId, int32_t* count) {
    CSDFile* file;
    if (Result r = fileFor(attribId, file); r != kOk) return r;
    if (!count) return kBadArgument;
    return file->attribs().recordCount(attribId & kAttribKeyMask, *count);
}

int32_t CSDMgr::SetAttribName(uint32_t attribId, const char* name) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = checkChange(attribId, file, true); r != kOk) return r;
        return file->attribs().setName(attribId & kAttribKeyMask, name);
    });
}

int32_t CSDMgr::SetAttribIcon(uint32_t attribId, uint32_t iconId) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = checkChange(attribId, file, true); r != kOk) return r;
        // The slot depends on where the file is attached at the moment, so it is stripped before
        // the icon id goes into the attribute.
        return file->attribs().setIcon(attribId & kAttribKeyMask, iconId & ~kFileSlotBits);
    });
}

int32_t CSDMgr::MakeAttrib(uint32_t fileId, const char* name, uint32_t iconId, uint32_t* attribId) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = checkChange(fileId, file, true); r != kOk) return r;
        uint32_t id = 0;
        Result r = file->attribs().make(name, iconId & ~kFileSlotBits, id);
        // id starts at 0, so a nonzero value means make has set it; the caller gets it then even
        // when the result is not kOk.
        if (attribId && (r == kOk || id != 0)) *attribId = id;
        return r;
    });
}

// The type of the last argument picks the overload: a value asks for that very id, a pointer
// receives the one the table chose.
int32_t CSDMgr::MakeAttrib(uint32_t fileId, const char* name, uint32_t iconId, uint32_t attribId) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = checkChange(fileId, file, false); r != kOk) return r;
        return file->attribs().makeWithId(name, iconId & ~kFileSlotBits, attribId & kAttribKeyMask);
    });
}

int32_t CSDMgr::DeleteAttrib(uint32_t attribId) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = checkChange(attribId, file, true); r != kOk) return r;
        return file->attribs().remove(attribId & kAttribKeyMask);
    });
}

int32_t CSDMgr::GetUseAttribFlag(uint32_t attribId, uint32_t* flags) {
    CSDFile* file;
    if (Result r = fileFor(attribId, file); r != kOk) return r;
    if (!flags) return kBadArgument;
    return file->attribs().useFlags(attribId & kAttribKeyMask, *flags);
}

int32_t CSDMgr::SetUseAttribFlag(uint32_t attribId, uint32_t flags) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = checkChange(attribId, file, false); r != kOk) return r;
        return file->attribs().setUseFlags(attribId & kAttribKeyMask, flags, file->fileFlags().value());
    });
}

int32_t CSDMgr::GetIconBitmap(uint32_t iconId, void* buffer) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = fileFor(iconId, file); r != kOk) return r;
        if (!buffer) return kBadArgument;
        std::vector<uint8_t> bytes;
        if (Result r = file->icons().bitmap(iconId & kNumberBits, bytes); r != kOk) return r;
        // Copies the whole bitmap, so the caller has to size the buffer with GetIconBitmapSize
        // first.
        std::memcpy(buffer, bytes.data(), bytes.size());
        return kOk;
    });
}

int32_t CSDMgr::GetIconBitmapSize(uint32_t iconId, int32_t* size) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = fileFor(iconId, file); r != kOk) return r;
        if (!size) return kBadArgument;
        return file->icons().bitmapSize(iconId & kNumberBits, *size);
    });
}

int32_t CSDMgr::MakeIconBitmap(uint32_t fileId, const char* bytes, int32_t size) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = checkChange(fileId, file, true); r != kOk) return r;
        if (size > 0 && !bytes) return kBadArgument;
        return file->icons().make(reinterpret_cast<const uint8_t*>(bytes), size);
    });
}

int32_t CSDMgr::MakeIconBitmap(uint32_t fileId, const char* bytes, int32_t size, uint32_t iconId) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = checkChange(fileId, file, false); r != kOk) return r;
        if (size > 0 && !bytes) return kBadArgument;
        // fileId alone picks the file; slot bits in iconId are masked off and only its number is
        // used.
        return file->icons().makeWithNumber(reinterpret_cast<const uint8_t*>(bytes), size, iconId & kNumberBits);
    });
}

int32_t CSDMgr::DeleteIconBitmap(uint32_t iconId) {
    return guarded([&] {
        CSDFile* file;
        if (Result r = checkChange(iconId, file, true); r != kOk) return r;
        return file->icons().remove(iconId & kNumberBits);
    });
}

int32_t CSDMgr::GetIconNum(uint32_t fileId, int32_t* count) {
    CSDFile* file;
    if (Result r = fileFor(fileId, file); r != kOk) return r;
    if (!count) return kBadArgument;
    *count = file->icons().count();
    return kOk;
}

int32_t CSDMgr::GetIndIcon(uint32_t fileId, int32_t n, uint32_t* iconId) {
    CSDFile* file;
    if (Result r = fileFor(fileId, file); r != kOk) return r;
    if (!iconId) return kBadArgument;
    return file->icons().numberAt(n, *iconId);
}

// ---- searches ----

int32_t CSDMgr::searchFiles(CSDList** out, int only, bool all, uint32_t options, bool skipFirst,
                            int32_t (CSDMgr::*perFile)(CSDFile&, CSDList&, int32_t&, const void*),
                            const void* context) {
    // Runs perFile on the chosen files in slot order and merges their hits. only is a slot, or -1
    // for no restriction; all also takes files not marked kFileInSearches; skipFirst leaves out
    // the attached file with the lowest slot. On success the caller owns the list, which may be
    // empty, and frees it with FreeSearchList; on failure out is not written and the partial list
    // is freed.
    if (!out) return kBadArgument;
    if (openRecord_) return kRecordOpen;
    std::unique_ptr<CSDList> result;
    try {
        result = std::make_unique<CSDList>();
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    // One counter runs through the whole search, next to the same limit in each request, so the
    // count carries over from file to file.
    int32_t counter = 0;
    bool first = true;
    for (int slot = 0; slot < 16; ++slot) {
        CSDFile* file = files_[slot];
        if (!file) continue;
        // first is cleared before the other tests, so a file they filter out still counts as the
        // first attached one. With files in slots 0, 3 and 5, a skipFirst search looks at 3 and 5.
        const bool wasFirst = first;
        first = false;
        // Empty slots were passed over above, so naming a slot without a file gives an empty list
        // and kOk.
        if (only >= 0 && slot != only) continue;
        if (skipFirst && wasFirst) continue;
        if (!all && !(file->fileFlags().value() & kFileInSearches)) continue;
        (void)options;
        CSDList found;
        if (Result r = (this->*perFile)(*file, found, counter, context); r != kOk) return r;
        CSDList previous(*result);
        result->Or(previous, found);
    }
    *out = result.release();
    return kOk;
}

// Handles two kinds of key: ATTR takes a number to the attribute tree, the text tags take a
// normalised string to the keyword, name or reading tree.
int32_t CSDMgr::keySearch(CSDFile& file, CSDList& list, int32_t& counter, const void* context) {
    const auto& q = *static_cast<const KeyQuery*>(context);
    SearchRequest request{&list, q.filter, q.options, file.fileId(), q.limit, &counter};
    const bool v1 = file.version() == kVersion1;
    if (q.tag == tagBE("ATTR")) {
        uint32_t attrib;
        // key has no known alignment, so the 4 bytes are copied out, in native byte order; the
        // callers have checked that keySize is 4.
        std::memcpy(&attrib, q.key, 4);
        // Clears bits 1 to 3 and sets bit 0, leaving the higher options alone: 0x14 becomes 0x11.
        request.options = (q.options & ~0xEu) | 1u;
        return file.attribTree().Search(attrib & kAttribKeyMask, request);
    }
    TextTree* tree = nullptr;
    size_t buffer = 0;
    if (q.tag == tagBE("KEY1") || q.tag == tagBE("KEY2") || q.tag == tagBE("KEY3")) {
        tree = &file.keywordTree();
        buffer = v1 ? 28 : 32;
    } else if (q.tag == tagBE("KNAM")) {
        tree = &file.nameTree();
        buffer = v1 ? 52 : 56;
    } else if (q.tag == tagBE("KYOM")) {
        tree = &file.readingTree();
        buffer = v1 ? 52 : 56;
    }
    // A tag without a tree finds nothing and is no error.
    if (!tree) return kOk;
    const auto* text = static_cast<const char*>(q.key);
    // The key need not be terminated within keySize bytes; a terminator found earlier ends the
    // text.
    const std::string query(text, strnlen(text, size_t(q.keySize)));
    std::vector<char> normal(buffer, 0);
    Normalize(query.c_str(), normal.data(), buffer);
    // A text longer than the buffer was cut at the buffer's end: it is longer than any key.
    const size_t n = std::strlen(normal.data());
    // With a buffer of 32 this applies from 30 bytes of normalised text on. The length comparison
    // spares a query that just fits: 30 bytes that stay 30 are still searched, 40 bytes cut to 30
    // are not.
    if (n + 2 >= buffer && std::strlen(query.c_str()) > n) return kOk;
    return tree->Search(normal.data(), int32_t(n + 1), request);
}

int32_t CSDMgr::mapSearch(CSDFile& file, CSDList& list, int32_t& counter, const void* context) {
    const auto& q = *static_cast<const AreaQuery*>(context);
    SearchRequest request{&list, nullptr, 0, file.fileId(), q.limit, &counter};
    // Each file converts its own copy: a version-1 file must not change the next file's area.
    CTKRectangle256 rect = *q.rect;
    return file.positionTree().Search(rect, request);
}

int32_t CSDMgr::boxSearch(CSDFile& file, CSDList& list, int32_t& counter, const void* context) {
    const auto& q = *static_cast<const AreaQuery*>(context);
    // q.cube points to const, so the search cannot change the caller's cube and no copy is needed
    // as in mapSearch.
    SearchRequest request{&list, nullptr, 0, file.fileId(), q.limit, &counter};
    return file.boxTree().Search(*q.cube, request);
}

int32_t CSDMgr::SearchKey(CSDList** out, uint32_t tag, const void* key, int32_t keySize, CSDSubList* filter,
                          uint32_t options) {
    return guarded([&] {
        // keySearch copies exactly 4 bytes for ATTR, so another size has to be stopped here.
        if (tag == tagBE("ATTR") && keySize != 4) return kValueTooLong;
        if (!key || keySize < 0) return kValueTooLong;
        KeyQuery q{tag, key, keySize, filter, options, listLimit_};
        return searchFiles(out, -1, (options & kIncludeUnused) != 0, options, false, &CSDMgr::keySearch, &q);
    });
}

int32_t CSDMgr::SearchKeyLib(CSDList** out, uint32_t tag, const void* key, int32_t keySize, CSDSubList* filter,
                             uint32_t options, uint32_t fileId) {
    return guarded([&] {
        if (tag == tagBE("ATTR") && keySize != 4) return kValueTooLong;
        if (!key || keySize < 0) return kValueTooLong;
        KeyQuery q{tag, key, keySize, filter, options, listLimit_};
        // Only the slot bits of fileId count, and the file must still be marked for searches
        // unless kIncludeUnused is given.
        return searchFiles(out, slotOf(fileId), (options & kIncludeUnused) != 0, options, false, &CSDMgr::keySearch,
                           &q);
    });
}

int32_t CSDMgr::SearchMap(CSDList** out, CTKRectangle256& rect) {
    return guarded([&] {
        AreaQuery q{&rect, nullptr, listLimit_};
        // Leaves out the first attached file; SearchCartix can reach that one by its id.
        return searchFiles(out, -1, false, 0, true, &CSDMgr::mapSearch, &q);
    });
}

int32_t CSDMgr::SearchCartix(CSDList** out, CTKRectangle256& rect, uint32_t fileId) {
    return guarded([&] {
        AreaQuery q{&rect, nullptr, listLimit_};
        // skipFirst is false here, so the first file can be searched too, but one not marked for
        // searches still gives an empty list.
        return searchFiles(out, slotOf(fileId), false, 0, false, &CSDMgr::mapSearch, &q);
    });
}

int32_t CSDMgr::SearchObj(CSDList** out, CTKCube256& cube) {
    return guarded([&] {
        AreaQuery q{nullptr, &cube, listLimit_};
        return searchFiles(out, -1, false, 0, true, &CSDMgr::boxSearch, &q);
    });
}

int32_t CSDMgr::SearchObjLib(CSDList** out, CTKCube256& cube, uint32_t fileId) {
    return guarded([&] {
        // Pairs the cube with boxSearch, the function that reads it, so rect stays null.
        AreaQuery q{nullptr, &cube, listLimit_};
        return searchFiles(out, slotOf(fileId), false, 0, false, &CSDMgr::boxSearch, &q);
    });
}

int32_t CSDMgr::FreeSearchList(CSDList* list) {
    if (!list) return kBadArgument;
    // Search lists are made with new in searchFiles, so they have to end here and not with free().
    delete list;
    return kOk;
}

int32_t CSDMgr::SetListLimit(int32_t limit) {
    if (limit < 0) return kBadArgument;
    // Copied into each query when a search begins, so a new limit counts from the next search on.
    listLimit_ = limit;
    return kOk;
}

int32_t CSDMgr::GetListLimit(int32_t* limit) {
    if (!limit) return kBadArgument;
    *limit = listLimit_;
    return kOk;
}
