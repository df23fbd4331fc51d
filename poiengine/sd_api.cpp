/*
 * Exposes the C++ manager, record lists and filter lists to C callers as plain functions working
 * on pointers and numeric ids. A typical call runs a lambda inside guarded, checks the pointer it
 * is about to dereference, and hands the other arguments unchanged to a CSDMgr, CSDList or
 * CSDSubList method, whose result code goes straight back. The manager carries the state shared
 * between calls; lists and filters are separate heap objects with their own make and dispose
 * functions. A manager has to come from SDInitDB or SDInitDB2 before the calls that take one, and
 * SDCloseDB ends its life.
 */
#include "poiengine/sd_api.h"

#include "poiengine/result_codes.h"

#include <cstring>
#include <new>

using namespace poiengine;

namespace {

// A null manager and a bad argument give the same number, so a caller cannot tell them apart by
// the code. The type matters too: a lambda with several return statements must deduce one type
// from all of them, so this constant has to stay int32_t like the manager's results.
constexpr int32_t kNoManager = kBadArgument;

}  // namespace

extern "C" {

// Mode 0 is the default; the ownership rule of SDInitDB2 applies here as well.
int32_t SDInitDB(char* path, CSDMgr** out) { return SDInitDB2(path, out, 0); }

// Creates the manager on the heap and then initialises it. After kBadArgument or kOpenFailed from
// the two checks here nothing has been stored in *out, while a failure of InitDB leaves a live
// manager there. A caller that presets its pointer to null can therefore decide by the pointer,
// not by the result code, whether SDCloseDB is due.
int32_t SDInitDB2(char* path, CSDMgr** out, int32_t mode) {
    return guarded([&] {
        if (!out) return kBadArgument;
        CSDMgr* mgr = new (std::nothrow) CSDMgr;
        if (!mgr) return kOpenFailed;
        // Handed out even when the system file then fails: the caller closes it.
        *out = mgr;
        return mgr->InitDB(path, mode);
    });
}

int32_t SDCloseDB(CSDMgr* mgr) {
    return guarded([&] {
        // Deleting a null pointer does nothing in C++, so closing a null manager answers kOk,
        // unlike the other manager calls, which answer kNoManager.
        delete mgr;
        return kOk;
    });
}

int32_t SDMakeDBFile(CSDMgr* mgr, char* path) {
    return guarded([&] { return mgr ? mgr->MakeDBFile(path) : kNoManager; });
}

// Picks the MakeDBFile overload by argument count: the caller's version goes through as given,
// whereas SDMakeDBFile leaves the choice to the manager.
int32_t SDMakeDBFile2(CSDMgr* mgr, char* path, uint32_t version) {
    return guarded([&] { return mgr ? mgr->MakeDBFile(path, version) : kNoManager; });
}

// Needs no manager from the caller. It uses one on the stack that never goes through InitDB and is
// destroyed on return, so the new file is not added to any manager the host holds.
int32_t SDMakeTestDBFile(char* path) {
    return guarded([&] {
        CSDMgr mgr;
        return mgr.MakeDBFile(path, 0, 0x20000u);
    });
}

int32_t SDDeleteDBFile(CSDMgr* mgr, char* path) {
    return guarded([&] { return mgr ? mgr->DeleteDBFile(path) : kNoManager; });
}

// The manager receives the caller's own fileId pointer, so this is the call to use when the id is
// to be reported back.
int32_t SDAddDBFile(CSDMgr* mgr, char* path, uint32_t* fileId) {
    return guarded([&] { return mgr ? mgr->AddDBFile(path, fileId, 0) : kNoManager; });
}

// The id travels by value and the manager gets the address of this function's copy. Whatever the
// manager writes there is lost on return; the caller keeps the id it passed.
int32_t SDAddDBDirectFile(CSDMgr* mgr, char* path, uint32_t fileId) {
    return guarded([&] { return mgr ? mgr->AddDBDirectFile(path, &fileId) : kNoManager; });
}

int32_t SDCloseDBFile(CSDMgr* mgr, uint32_t fileId) {
    return guarded([&] { return mgr ? mgr->CloseDBFile(fileId) : kNoManager; });
}

int32_t SDGetDBAttribFlag(CSDMgr* mgr, uint32_t fileId, uint32_t* flags) {
    return guarded([&] { return mgr ? mgr->GetDBFileAttribFlag(fileId, flags) : kNoManager; });
}

int32_t SDSetDBAttribFlag(CSDMgr* mgr, uint32_t fileId, uint32_t flags) {
    return guarded([&] { return mgr ? mgr->SetDBFileAttribFlag(fileId, flags) : kNoManager; });
}

int32_t SDGetDBFileNum(CSDMgr* mgr, int32_t* count) {
    return guarded([&] { return mgr ? mgr->GetDBFileNum(count) : kNoManager; });
}

int32_t SDGetIndDBFile(CSDMgr* mgr, int32_t n, uint32_t* fileId) {
    return guarded([&] { return mgr ? mgr->GetIndDBFile(n, fileId) : kNoManager; });
}

// Despite its name, the manager's GetDBFileName delivers the full path, so this function passes it
// on whole and SDGetDBFileName cuts it down.
int32_t SDGetDBFilePath(CSDMgr* mgr, uint32_t fileId, char (*path)[257]) {
    return guarded([&] { return mgr ? mgr->GetDBFileName(fileId, path) : kNoManager; });
}

int32_t SDGetDBFileName(CSDMgr* mgr, uint32_t fileId, char* name) {
    return guarded([&] {
        if (!mgr) return kNoManager;
        if (!name) return kBadArgument;
        // The lookup fills a local buffer of the size the manager expects, so name stays untouched
        // when the lookup fails.
        char path[257];
        if (int32_t r = mgr->GetDBFileName(fileId, &path); r != kOk) return r;
        // Only the last slash counts: "/data/poi/a.db" gives "a.db", "a.db" stays as it is, and
        // "/data/" gives an empty name. The result is never longer than the path, so 257 bytes are
        // enough for the copy.
        const char* slash = std::strrchr(path, '/');
        std::strcpy(name, slash ? slash + 1 : path);
        return kOk;
    });
}

int32_t SDCompactDBFile(CSDMgr*, uint32_t) { return kOk; }

int32_t SDSetIndexMode(CSDMgr* mgr, int32_t mode) {
    return guarded([&] { return mgr ? mgr->SetIndexMode(mode) : kNoManager; });
}

int32_t SDGetWritable(CSDMgr* mgr, uint32_t fileId) {
    return guarded([&] { return mgr ? mgr->GetWritable(fileId) : kNoManager; });
}

int32_t SDBeginUpdate(CSDMgr* mgr, uint32_t fileId) {
    return guarded([&] { return mgr ? mgr->BeginUpdate(fileId) : kNoManager; });
}

int32_t SDEndUpdate(CSDMgr* mgr, uint32_t fileId) {
    return guarded([&] { return mgr ? mgr->EndUpdate(fileId) : kNoManager; });
}

int32_t SDMakeRecord(CSDMgr* mgr, uint32_t fileId, uint32_t* recordId) {
    return guarded([&] { return mgr ? mgr->MakeRecord(fileId, recordId) : kNoManager; });
}

int32_t SDOpenRecord(CSDMgr* mgr, uint32_t recordId) {
    return guarded([&] { return mgr ? mgr->OpenRecord(recordId) : kNoManager; });
}

int32_t SDCloseRecord(CSDMgr* mgr, uint32_t recordId) {
    return guarded([&] { return mgr ? mgr->CloseRecord(recordId) : kNoManager; });
}

int32_t SDDeleteRecord(CSDMgr* mgr, uint32_t recordId) {
    return guarded([&] { return mgr ? mgr->DeleteRecord(recordId) : kNoManager; });
}

int32_t SDCopyRecord(CSDMgr* mgr, uint32_t recordId, uint32_t attribId) {
    return guarded([&] { return mgr ? mgr->CopyRecord(recordId, attribId) : kNoManager; });
}

int32_t SDMoveRecord(CSDMgr* mgr, uint32_t recordId, uint32_t attribId) {
    return guarded([&] { return mgr ? mgr->MoveRecord(recordId, attribId) : kNoManager; });
}

int32_t SDGetNextRecord(CSDMgr* mgr, uint32_t fileId, uint32_t* number, uint32_t* attrib) {
    return guarded([&] { return mgr ? mgr->GetNextRecord(fileId, number, attrib) : kNoManager; });
}

// The manager takes the record by reference, so the pointer must be tested before it is
// dereferenced. A null record answers kNoManager, the same code as a null manager.
int32_t SDGetRecord(CSDMgr* mgr, uint32_t recordId, SDRecBlk* record) {
    return guarded([&] { return mgr && record ? mgr->GetRecord(recordId, *record) : kNoManager; });
}

int32_t SDPutRecord(CSDMgr* mgr, uint32_t recordId, const SDRecBlk* record) {
    return guarded([&] { return mgr && record ? mgr->PutRecord(recordId, *record) : kNoManager; });
}

// The length is a plain value here, while SDGetField takes a pointer to it so that the manager can
// read and change the caller's variable.
int32_t SDChangeField(CSDMgr* mgr, uint32_t recordId, uint32_t tag, void* data, int32_t length) {
    return guarded([&] { return mgr ? mgr->ChangeField(recordId, tag, data, length) : kNoManager; });
}

int32_t SDGetField(CSDMgr* mgr, uint32_t recordId, uint32_t tag, void* buffer, int32_t* length) {
    return guarded([&] { return mgr ? mgr->GetField(recordId, tag, buffer, length) : kNoManager; });
}

int32_t SDGetFieldSize(CSDMgr* mgr, uint32_t recordId, uint32_t tag, int32_t* length) {
    return guarded([&] { return mgr ? mgr->GetFieldSize(recordId, tag, length) : kNoManager; });
}

int32_t SDGetListedField(CSDMgr* mgr, CSDList* list, int32_t index, uint32_t tag, void* buffer, int32_t* length) {
    return guarded([&] { return mgr ? mgr->GetListedField(list, index, tag, buffer, length) : kNoManager; });
}

int32_t SDGetListedFieldSize(CSDMgr* mgr, CSDList* list, int32_t index, uint32_t tag, int32_t* length) {
    return guarded([&] { return mgr ? mgr->GetListedFieldSize(list, index, tag, length) : kNoManager; });
}

// The handle stored by this call is what the read, write, seek and set-end calls below take; they
// no longer need the record id or the tag.
int32_t SDOpenObject(CSDMgr* mgr, uint32_t recordId, uint32_t tag, int32_t* handle) {
    return guarded([&] { return mgr ? mgr->OpenObject(recordId, tag, handle) : kNoManager; });
}

int32_t SDCloseObject(CSDMgr* mgr, uint32_t recordId, uint32_t tag, int32_t handle) {
    return guarded([&] { return mgr ? mgr->CloseObject(recordId, tag, handle) : kNoManager; });
}

int32_t SDReadObject(CSDMgr* mgr, int32_t handle, void* buffer, int32_t length) {
    return guarded([&] { return mgr ? mgr->ReadObject(handle, buffer, &length) : kNoManager; });
}

int32_t SDWriteObject(CSDMgr* mgr, int32_t handle, void* buffer, int32_t length) {
    return guarded([&] { return mgr ? mgr->WriteObject(handle, buffer, length) : kNoManager; });
}

int32_t SDSeekObject(CSDMgr* mgr, int32_t handle, int32_t position) {
    return guarded([&] { return mgr ? mgr->SeekObject(handle, position) : kNoManager; });
}

int32_t SDSetEOFObject(CSDMgr* mgr, int32_t handle, int32_t size) {
    return guarded([&] { return mgr ? mgr->SetEOFObject(handle, size) : kNoManager; });
}

int32_t SDGetAttribNum(CSDMgr* mgr, uint32_t fileId, int32_t* count) {
    return guarded([&] { return mgr ? mgr->GetAttribNum(fileId, count) : kNoManager; });
}

int32_t SDGetIndAttrib(CSDMgr* mgr, uint32_t fileId, int32_t n, uint32_t* attribId) {
    return guarded([&] { return mgr ? mgr->GetIndAttrib(fileId, n, attribId) : kNoManager; });
}

int32_t SDGetNamedAttrib(CSDMgr* mgr, uint32_t fileId, char* name, uint32_t* attribId) {
    return guarded([&] { return mgr ? mgr->GetNamedAttrib(fileId, name, attribId) : kNoManager; });
}

int32_t SDGetAttribName(CSDMgr* mgr, uint32_t attribId, char (*name)[25]) {
    return guarded([&] { return mgr ? mgr->GetAttribName(attribId, name) : kNoManager; });
}

int32_t SDGetAttribIcon(CSDMgr* mgr, uint32_t attribId, uint32_t* iconId) {
    return guarded([&] { return mgr ? mgr->GetAttribIcon(attribId, iconId) : kNoManager; });
}

int32_t SDGetAttribRecordNum(CSDMgr* mgr, uint32_t attribId, int32_t* count) {
    return guarded([&] { return mgr ? mgr->GetAttribRecordNum(attribId, count) : kNoManager; });
}

int32_t SDSetAttribName(CSDMgr* mgr, uint32_t attribId, char* name) {
    return guarded([&] { return mgr ? mgr->SetAttribName(attribId, name) : kNoManager; });
}

int32_t SDSetAttribIcon(CSDMgr* mgr, uint32_t attribId, uint32_t iconId) {
    return guarded([&] { return mgr ? mgr->SetAttribIcon(attribId, iconId) : kNoManager; });
}

// Passing attribId as a pointer selects the MakeAttrib overload that can report an id to the
// caller.
int32_t SDMakeAttrib(CSDMgr* mgr, uint32_t fileId, char* name, uint32_t iconId, uint32_t* attribId) {
    return guarded([&] { return mgr ? mgr->MakeAttrib(fileId, name, iconId, attribId) : kNoManager; });
}

// Passing attribId by value selects the other overload: the caller supplies the id and nothing is
// written back. Changing the parameter's type would silently switch overloads.
int32_t SDMakeAttrib_m(CSDMgr* mgr, uint32_t fileId, char* name, uint32_t iconId, uint32_t attribId) {
    return guarded([&] { return mgr ? mgr->MakeAttrib(fileId, name, iconId, attribId) : kNoManager; });
}

int32_t SDDeleteAttrib(CSDMgr* mgr, uint32_t attribId) {
    return guarded([&] { return mgr ? mgr->DeleteAttrib(attribId) : kNoManager; });
}

int32_t SDSetUseAttribFlag(CSDMgr* mgr, uint32_t attribId, uint32_t flags) {
    return guarded([&] { return mgr ? mgr->SetUseAttribFlag(attribId, flags) : kNoManager; });
}

int32_t SDGetUseAttribFlag(CSDMgr* mgr, uint32_t attribId, uint32_t* flags) {
    return guarded([&] { return mgr ? mgr->GetUseAttribFlag(attribId, flags) : kNoManager; });
}

int32_t SDGetIconBitmap(CSDMgr* mgr, uint32_t iconId, void* buffer) {
    return guarded([&] { return mgr ? mgr->GetIconBitmap(iconId, buffer) : kNoManager; });
}

int32_t SDGetIconBitmapSize(CSDMgr* mgr, uint32_t iconId, int32_t* size) {
    return guarded([&] { return mgr ? mgr->GetIconBitmapSize(iconId, size) : kNoManager; });
}

int32_t SDMakeIconBitmap(CSDMgr* mgr, uint32_t fileId, char* bytes, int32_t size) {
    return guarded([&] { return mgr ? mgr->MakeIconBitmap(fileId, bytes, size) : kNoManager; });
}

// Adds the caller's own icon id as a fourth argument, as SDMakeAttrib_m does for attributes.
int32_t SDMakeIconBitmap_m(CSDMgr* mgr, uint32_t fileId, char* bytes, int32_t size, uint32_t iconId) {
    return guarded([&] { return mgr ? mgr->MakeIconBitmap(fileId, bytes, size, iconId) : kNoManager; });
}

int32_t SDDeleteIconBitmap(CSDMgr* mgr, uint32_t iconId) {
    return guarded([&] { return mgr ? mgr->DeleteIconBitmap(iconId) : kNoManager; });
}

int32_t SDGetIconNum(CSDMgr* mgr, uint32_t fileId, int32_t* count) {
    return guarded([&] { return mgr ? mgr->GetIconNum(fileId, count) : kNoManager; });
}

int32_t SDGetIndIcon(CSDMgr* mgr, uint32_t fileId, int32_t n, uint32_t* iconId) {
    return guarded([&] { return mgr ? mgr->GetIndIcon(fileId, n, iconId) : kNoManager; });
}

// Neither out, key nor filter is checked at this level; they reach SearchKey exactly as passed,
// null or not.
int32_t SDSearch(CSDMgr* mgr, CSDList** out, uint32_t tag, void* key, int32_t keySize, CSDSubList* filter,
                 uint32_t options) {
    return guarded([&] { return mgr ? mgr->SearchKey(out, tag, key, keySize, filter, options) : kNoManager; });
}

// Takes the same arguments as SDSearch plus a fileId, which goes last.
int32_t SDSearchLib(CSDMgr* mgr, CSDList** out, uint32_t tag, void* key, int32_t keySize, CSDSubList* filter,
                    uint32_t options, uint32_t fileId) {
    return guarded(
        [&] { return mgr ? mgr->SearchKeyLib(out, tag, key, keySize, filter, options, fileId) : kNoManager; });
}

int32_t SDSpotSearch(CSDMgr* mgr, CSDList** out, const CTKPoint256* northWest, const CTKPoint256* southEast) {
    return guarded([&] {
        if (!mgr) return kNoManager;
        // Both corners are dereferenced below, so they are checked here, and with a manager
        // present this gives kBadArgument before any search starts.
        if (!northWest || !southEast) return kBadArgument;
        CTKRectangle256 rect;
        // The corners are copied in the order given. They are neither compared nor swapped, so the
        // caller must pass the north-west one first.
        rect.nw = *northWest;
        rect.se = *southEast;
        return mgr->SearchMap(out, rect);
    });
}

int32_t SDSpotSearch3D(CSDMgr* mgr, CSDList** out, const CTKCube256* cube) {
    return guarded([&] {
        if (!mgr) return kNoManager;
        if (!cube) return kBadArgument;
        // The manager works on a local copy, so the caller's const cube cannot change during the
        // search.
        CTKCube256 copy = *cube;
        return mgr->SearchObj(out, copy);
    });
}

int32_t SDSetListLimit(CSDMgr* mgr, int32_t limit) {
    return guarded([&] { return mgr ? mgr->SetListLimit(limit) : kNoManager; });
}

int32_t SDGetListLimit(CSDMgr* mgr, int32_t* limit) {
    return guarded([&] { return mgr ? mgr->GetListLimit(limit) : kNoManager; });
}

// On a failed allocation *out is set to null, in contrast to SDAndList and SDOrList, which leave
// it as it was.
int32_t SDMakeList(CSDList** out) {
    return guarded([&] {
        if (!out) return kBadArgument;
        *out = new (std::nothrow) CSDList;
        return *out ? kOk : kOpenFailed;
    });
}

// Answers kBadArgument for null, whereas SDDisposeSubList accepts null with kOk. The pointer is
// dead after a successful call.
int32_t SDDisposeList(CSDList* list) {
    return guarded([&] {
        if (!list) return kBadArgument;
        delete list;
        return kOk;
    });
}

// A missing list has its own code here and in SDDeleteRecordFromList, kListWithoutBlock instead of
// kBadArgument.
int32_t SDAddRecordToList(CSDList* list, uint32_t recordId) {
    return guarded([&] { return list ? list->AddList(recordId) : kListWithoutBlock; });
}

// Removes by position in the list, not by record id.
int32_t SDDeleteRecordFromList(CSDList* list, int32_t index) {
    return guarded([&] { return list ? list->DeleteList(index) : kListWithoutBlock; });
}

int32_t SDGetRecordNum(CSDList* list, int32_t* count) {
    if (!list || !count) return kBadArgument;
    *count = list->GetNumOfList();
    return kOk;
}

int32_t SDGetIndRecord(CSDList* list, int32_t index, uint32_t* recordId) {
    if (!list || !recordId) return kBadArgument;
    // Positions count from 1. With three records, 1 to 3 are accepted while 0 and 4 give
    // kListEmpty; an empty list refuses every position. The check has to come before GetRecordID,
    // and *recordId is not written when it fails.
    if (index <= 0 || index > list->GetNumOfList()) return kListEmpty;
    *recordId = list->GetRecordID(index);
    return kOk;
}

// Builds the combination in a new list and leaves a and b with their owner. The caller disposes of
// the new list separately.
int32_t SDAndList(CSDList** out, CSDList* a, CSDList* b) {
    return guarded([&] {
        if (!out || !a || !b) return kBadArgument;
        CSDList* list = new (std::nothrow) CSDList;
        if (!list) return kOpenFailed;
        // The result is published only after And has returned, so *out never points to a
        // half-built list.
        list->And(*a, *b);
        *out = list;
        return kOk;
    });
}

// Follows the same steps as SDAndList, with Or as the combining operation.
int32_t SDOrList(CSDList** out, CSDList* a, CSDList* b) {
    return guarded([&] {
        if (!out || !a || !b) return kBadArgument;
        CSDList* list = new (std::nothrow) CSDList;
        if (!list) return kOpenFailed;
        list->Or(*a, *b);
        *out = list;
        return kOk;
    });
}

int32_t SDMakeSubList(CSDSubList** out) {
    return guarded([&] {
        if (!out) return kBadArgument;
        *out = new (std::nothrow) CSDSubList;
        return *out ? kOk : kOpenFailed;
    });
}

// Entries of a filter are added and removed by value, so no position is needed as it is for record
// lists.
int32_t SDAddSubList(CSDSubList* filter, uint32_t value) {
    return guarded([&] { return filter ? filter->AddList(value) : kBadArgument; });
}

int32_t SDDeleteSubList(CSDSubList* filter, uint32_t value) {
    return guarded([&] { return filter ? filter->DeleteList(value) : kBadArgument; });
}

// The normal answer is a truth value, not a result code: 1 for a match, 0 for no match or a null
// filter. Callers should compare with 1, because guarded can still answer with its own code.
int32_t SDMatchSubList(CSDSubList* filter, uint32_t attribId) {
    return guarded([&] { return filter && filter->MatchAttrib(attribId) ? 1 : 0; });
}

int32_t SDDisposeSubList(CSDSubList* filter) {
    return guarded([&] {
        delete filter;
        return kOk;
    });
}

}  // extern "C"
