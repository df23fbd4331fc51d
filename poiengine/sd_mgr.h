/*
 * Puts several attached database files behind one object: attaching a file yields a 32-bit id, and
 * the record, attribute and icon calls take ids whose slot bits pick an entry of files_. The open
 * record, object streams, list limit and update mode belong to the manager, so callers sharing an
 * instance share them too. The key, map and box searches have one private driver in common, which
 * is handed the per-file step as a member pointer. A list obtained from a search goes back through
 * FreeSearchList.
 */
#pragma once
// The engine's manager: up to 16 attached database files addressed by 32-bit ids that carry the
// file's slot in bits 20-23 (slot 0 is the system file), one open record, three open object
// streams and the searches over the attached files.
//
// Every method answers a result code (0 success) and never lets an exception out (42).
// Buffers whose size the caller learnt from a ...Size call are filled without a capacity; where
// a method takes an in/out length, a positive value on entry is taken as the buffer's capacity
// and a field that does not fit is refused (30) instead of overrunning it.
#include "geostore/geometry/tk_point.h"
#include "geostore/geometry/tk_rectangle.h"
#include "poiengine/record_blocks.h"
#include "poiengine/sd_list.h"
#include "poiengine_export.h"

#include <cstdint>

namespace poiengine {
// A forward declaration is enough for the pointers and references below and keeps the file class
// out of each includer. Code that deletes or dereferences one needs the full definition.
class CSDFile;
}

// The inline accessors compile member offsets into callers, so adding or reordering data members
// means rebuilding the library's clients along with it.
class POIENGINE_EXPORT CSDMgr {
public:
    CSDMgr();
    ~CSDMgr();
    // Copying is off because files_ holds raw pointers: a member-wise copy would leave two
    // managers referring to the same CSDFile objects.
    CSDMgr(const CSDMgr&) = delete;
    CSDMgr& operator=(const CSDMgr&) = delete;

    // ---- files ----
    int32_t InitDB(const char* path);
    int32_t InitDB(const char* path, int32_t mode);
    int32_t MakeDBFile(const char* path);
    // The single extra argument is the version, not the index mode: MakeDBFile(path, 2) converts 2
    // to uint32_t and lands here. Giving an index mode takes the three-argument form.
    int32_t MakeDBFile(const char* path, uint32_t version);
    int32_t MakeDBFile(const char* path, int32_t indexMode, uint32_t version);
    int32_t DeleteDBFile(const char* path);
    int32_t AddDBFile(const char* path, uint32_t* fileId, int32_t flags);
    int32_t AddDBDirectFile(const char* path, uint32_t* fileId);
    int32_t CloseDBFile(uint32_t fileId);
    int32_t GetDBFileAttribFlag(uint32_t fileId, uint32_t* flags);
    int32_t SetDBFileAttribFlag(uint32_t fileId, uint32_t flags);
    int32_t GetDBFileNum(int32_t* count);
    int32_t GetIndDBFile(int32_t n, uint32_t* fileId);
    // Pointing at a whole array makes the compiler accept only the address of a char[257], which
    // fixes the buffer size without a length argument.
    int32_t GetDBFileName(uint32_t fileId, char (*path)[257]);
    int32_t SetIndexMode(int32_t mode);
    // Answers a result code, not a truth value: success is 0, so a bare if on this call is taken
    // on failure.
    int32_t GetWritable(uint32_t fileId);
    int32_t BeginUpdate(uint32_t fileId);
    int32_t EndUpdate(uint32_t fileId);

    // ---- records ----
    int32_t MakeRecord(uint32_t fileId, uint32_t* recordId);
    int32_t OpenRecord(uint32_t recordId);
    int32_t CloseRecord(uint32_t recordId);
    int32_t DeleteRecord(uint32_t recordId);
    int32_t CopyRecord(uint32_t recordId, uint32_t attribId);
    int32_t MoveRecord(uint32_t recordId, uint32_t attribId);
    int32_t GetRecordNum(uint32_t fileId, int32_t* count);
    int32_t GetNextRecord(uint32_t fileId, uint32_t* number, uint32_t* attrib);
    int32_t ResetNextRecordIndex(uint32_t fileId);
    int32_t GetRecord(uint32_t recordId, SDRecBase& record);
    int32_t GetRecord(uint32_t recordId, SDRecWOMemoGuide& record);
    int32_t GetRecord(uint32_t recordId, SDRecBlk& record);
    int32_t PutRecord(uint32_t recordId, const SDRecBase& record);
    int32_t PutRecord(uint32_t recordId, const SDRecWOMemoGuide& record);
    int32_t PutRecord(uint32_t recordId, const SDRecBlk& record);
    int32_t ChangeField(uint32_t recordId, uint32_t tag, const void* data, int32_t length);
    // Set the length before calling, since a positive leftover counts as the capacity: 40 on entry
    // for a 41-byte field answers 30. With 0 on entry there is no such check, so the buffer must
    // already have the size GetFieldSize gave.
    int32_t GetField(uint32_t recordId, uint32_t tag, void* buffer, int32_t* length);
    int32_t GetFieldSize(uint32_t recordId, uint32_t tag, int32_t* length);
    int32_t GetListedField(CSDList* list, int32_t index, uint32_t tag, void* buffer, int32_t* length);
    int32_t GetListedFieldSize(CSDList* list, int32_t index, uint32_t tag, int32_t* length);
    // Despite the name it takes a record id, not a list and an index as GetListedField does.
    int32_t OLEGetListedField(uint32_t recordId, uint32_t tag, void* buffer, int32_t* length);
    int32_t OLEGetListedFieldSize(uint32_t recordId, uint32_t tag, int32_t* length);

    // ---- the picture and object streams of a record ----
    int32_t OpenObject(uint32_t recordId, uint32_t tag, int32_t* handle);
    int32_t CloseObject(uint32_t recordId, uint32_t tag, int32_t handle);
    // length in: bytes wanted; out: bytes read.
    int32_t ReadObject(int32_t handle, void* buffer, int32_t* length);
    // The length goes in by value, so unlike ReadObject this cannot report how many bytes were
    // handled; only the result code tells.
    int32_t WriteObject(int32_t handle, const void* buffer, int32_t length);
    int32_t SeekObject(int32_t handle, int32_t position);
    int32_t SetEOFObject(int32_t handle, int32_t size);

    // ---- attributes and icons ----
    int32_t GetAttribNum(uint32_t fileId, int32_t* count);
    int32_t GetIndAttrib(uint32_t fileId, int32_t n, uint32_t* attribId);
    int32_t GetNamedAttrib(uint32_t fileId, const char* name, uint32_t* attribId);
    int32_t GetAttribName(uint32_t attribId, char (*name)[25]);
    int32_t GetAttribIcon(uint32_t attribId, uint32_t* iconId);
    int32_t GetAttribRecordNum(uint32_t attribId, int32_t* count);
    int32_t SetAttribName(uint32_t attribId, const char* name);
    int32_t SetAttribIcon(uint32_t attribId, uint32_t iconId);
    int32_t MakeAttrib(uint32_t fileId, const char* name, uint32_t iconId, uint32_t* attribId);
    // Differs from the overload above only in taking the id by value instead of through a pointer.
    // A literal 0 as last argument is ambiguous between the two; write 0u or a typed variable.
    int32_t MakeAttrib(uint32_t fileId, const char* name, uint32_t iconId, uint32_t attribId);
    int32_t DeleteAttrib(uint32_t attribId);
    int32_t GetUseAttribFlag(uint32_t attribId, uint32_t* flags);
    int32_t SetUseAttribFlag(uint32_t attribId, uint32_t flags);
    int32_t GetIconBitmap(uint32_t iconId, void* buffer);
    int32_t GetIconBitmapSize(uint32_t iconId, int32_t* size);
    int32_t MakeIconBitmap(uint32_t fileId, const char* bytes, int32_t size);
    int32_t MakeIconBitmap(uint32_t fileId, const char* bytes, int32_t size, uint32_t iconId);
    int32_t DeleteIconBitmap(uint32_t iconId);
    int32_t GetIconNum(uint32_t fileId, int32_t* count);
    int32_t GetIndIcon(uint32_t fileId, int32_t n, uint32_t* iconId);

    // ---- searches over the attached files ----
    int32_t SearchKey(CSDList** out, uint32_t tag, const void* key, int32_t keySize, CSDSubList* filter,
                      uint32_t options);
    int32_t SearchKeyLib(CSDList** out, uint32_t tag, const void* key, int32_t keySize, CSDSubList* filter,
                         uint32_t options, uint32_t fileId);
    // The rectangle is a non-const reference, so a temporary cannot be passed; give it a named
    // object.
    int32_t SearchMap(CSDList** out, CTKRectangle256& rect);
    int32_t SearchCartix(CSDList** out, CTKRectangle256& rect, uint32_t fileId);
    int32_t SearchObj(CSDList** out, CTKCube256& cube);
    int32_t SearchObjLib(CSDList** out, CTKCube256& cube, uint32_t fileId);
    int32_t FreeSearchList(CSDList* list);
    int32_t SetListLimit(int32_t limit);
    int32_t GetListLimit(int32_t* limit);

    // The attached file of a slot, or null (tests, the exchange functions).
    poiengine::CSDFile* fileAt(int slot) const;
    uint32_t managerFlags() const { return flags_; }
    bool inUpdateMode() const { return updateMode_ != 0; }

private:
    enum class KeyKind { Key, Map, Box };
    int32_t attach(const char* path, int slot, uint32_t flags, int32_t indexMode, uint32_t* fileId, bool direct);
    // The slot is bits 20-23 of the id: 0x00300005 gives 3, hence files_[3], while 0x00000005
    // belongs to the system file in slot 0.
    int32_t fileFor(uint32_t id, poiengine::CSDFile*& file) const;
    int32_t checkWritable(poiengine::CSDFile& file);
    int32_t checkChange(uint32_t id, poiengine::CSDFile*& file, bool needsWritable);
    int32_t recordFile(uint32_t recordId, poiengine::CSDFile*& file) const;
    // The context is untyped, so the function passed as perFile must cast it back to exactly the
    // type its caller supplied; the compiler cannot catch a mismatched pair. The counter is a
    // reference, which lets a count carry on from one file to the next.
    int32_t searchFiles(CSDList** out, int only, bool all, uint32_t options, bool skipFirst,
                        int32_t (CSDMgr::*perFile)(poiengine::CSDFile&, CSDList&, int32_t&, const void*),
                        const void* context);
    int32_t keySearch(poiengine::CSDFile& file, CSDList& list, int32_t& counter, const void* context);
    int32_t mapSearch(poiengine::CSDFile& file, CSDList& list, int32_t& counter, const void* context);
    int32_t boxSearch(poiengine::CSDFile& file, CSDList& list, int32_t& counter, const void* context);
    // Only the case of the first letter separates this from the public CopyRecord, and the
    // parameters are identical, so a mistyped call inside the class still compiles.
    int32_t copyRecord(uint32_t recordId, uint32_t attribId);
    int32_t objectSlotOf(int32_t handle, poiengine::CSDFile*& file) const;

    uint32_t openRecord_ = 0;
    int32_t fileCount_ = 0;
    int32_t listLimit_ = 0;
    int32_t indexMode_ = 0;
    uint32_t flags_ = 0;
    int32_t updateMode_ = 0;
    // The length is the limit on streams open at once, counted for the whole manager and not per
    // file.
    int32_t objects_[3] = {0, 0, 0};
    // Sixteen entries use up the four slot bits of an id, so a longer array would also need a
    // different id layout.
    poiengine::CSDFile* files_[16] = {};
};
