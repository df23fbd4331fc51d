/*
 * Declares the functions a host binds to, grouped by what they act on: databases and files,
 * records, objects inside records, attributes and icons, searches, then lists and filters. A
 * session starts with SDInitDB or SDInitDB2, adds or makes files, works on them through numeric
 * ids, and ends with SDCloseDB. Results come back through pointer parameters, while the return
 * value is normally a result code. Because C linkage allows no overloading, variants of one
 * operation carry different names, such as SDInitDB and SDInitDB2.
 */
#pragma once
// The engine's flat C interface: each function forwards to the manager method of the same name
// (the manager is always the first argument) and answers 42 when anything is thrown inside it.
// A host loads the library with dlopen and binds these by name.
#include "poiengine/sd_mgr.h"
#include "poiengine_export.h"

#include <cstdint>

extern "C" {

POIENGINE_EXPORT int32_t SDInitDB(char* path, CSDMgr** out);
// Check the pointer stored in out even after an error: when it was set, the manager exists and
// must be closed.
POIENGINE_EXPORT int32_t SDInitDB2(char* path, CSDMgr** out, int32_t mode);
// Ends the life of the handle, which must not be passed to any call afterwards.
POIENGINE_EXPORT int32_t SDCloseDB(CSDMgr* mgr);
POIENGINE_EXPORT int32_t SDMakeDBFile(CSDMgr* mgr, char* path);
POIENGINE_EXPORT int32_t SDMakeDBFile2(CSDMgr* mgr, char* path, uint32_t version);
// The only file-making call without a manager parameter, so it can be used before SDInitDB.
POIENGINE_EXPORT int32_t SDMakeTestDBFile(char* path);
POIENGINE_EXPORT int32_t SDDeleteDBFile(CSDMgr* mgr, char* path);
POIENGINE_EXPORT int32_t SDAddDBFile(CSDMgr* mgr, char* path, uint32_t* fileId);
// Unlike SDAddDBFile, this takes the file id as input and gives none back.
POIENGINE_EXPORT int32_t SDAddDBDirectFile(CSDMgr* mgr, char* path, uint32_t fileId);
POIENGINE_EXPORT int32_t SDCloseDBFile(CSDMgr* mgr, uint32_t fileId);
POIENGINE_EXPORT int32_t SDGetDBAttribFlag(CSDMgr* mgr, uint32_t fileId, uint32_t* flags);
POIENGINE_EXPORT int32_t SDSetDBAttribFlag(CSDMgr* mgr, uint32_t fileId, uint32_t flags);
POIENGINE_EXPORT int32_t SDGetDBFileNum(CSDMgr* mgr, int32_t* count);
POIENGINE_EXPORT int32_t SDGetIndDBFile(CSDMgr* mgr, int32_t n, uint32_t* fileId);
// The parameter points to a whole array, so the compiler insists on exactly 257 chars: declare
// char p[257] and pass &p. A host binding by name gets no such check and must provide the full
// size itself.
POIENGINE_EXPORT int32_t SDGetDBFilePath(CSDMgr* mgr, uint32_t fileId, char (*path)[257]);
// The part of the path after its last "/" (the whole path when it has none); name holds 257
// bytes as the path does.
POIENGINE_EXPORT int32_t SDGetDBFileName(CSDMgr* mgr, uint32_t fileId, char* name);
POIENGINE_EXPORT int32_t SDCompactDBFile(CSDMgr* mgr, uint32_t fileId);
POIENGINE_EXPORT int32_t SDSetIndexMode(CSDMgr* mgr, int32_t mode);
// With no pointer parameter for the answer, the return value is the only channel for it.
POIENGINE_EXPORT int32_t SDGetWritable(CSDMgr* mgr, uint32_t fileId);
POIENGINE_EXPORT int32_t SDBeginUpdate(CSDMgr* mgr, uint32_t fileId);
POIENGINE_EXPORT int32_t SDEndUpdate(CSDMgr* mgr, uint32_t fileId);

POIENGINE_EXPORT int32_t SDMakeRecord(CSDMgr* mgr, uint32_t fileId, uint32_t* recordId);
POIENGINE_EXPORT int32_t SDOpenRecord(CSDMgr* mgr, uint32_t recordId);
POIENGINE_EXPORT int32_t SDCloseRecord(CSDMgr* mgr, uint32_t recordId);
POIENGINE_EXPORT int32_t SDDeleteRecord(CSDMgr* mgr, uint32_t recordId);
// The target is named by an attribute id; there is no separate parameter for a target file.
POIENGINE_EXPORT int32_t SDCopyRecord(CSDMgr* mgr, uint32_t recordId, uint32_t attribId);
POIENGINE_EXPORT int32_t SDMoveRecord(CSDMgr* mgr, uint32_t recordId, uint32_t attribId);
POIENGINE_EXPORT int32_t SDGetNextRecord(CSDMgr* mgr, uint32_t fileId, uint32_t* number, uint32_t* attrib);
// The caller provides the block; a null one is refused before the manager is called.
POIENGINE_EXPORT int32_t SDGetRecord(CSDMgr* mgr, uint32_t recordId, SDRecBlk* record);
POIENGINE_EXPORT int32_t SDPutRecord(CSDMgr* mgr, uint32_t recordId, const SDRecBlk* record);
POIENGINE_EXPORT int32_t SDChangeField(CSDMgr* mgr, uint32_t recordId, uint32_t tag, void* data, int32_t length);
POIENGINE_EXPORT int32_t SDGetField(CSDMgr* mgr, uint32_t recordId, uint32_t tag, void* buffer, int32_t* length);
POIENGINE_EXPORT int32_t SDGetFieldSize(CSDMgr* mgr, uint32_t recordId, uint32_t tag, int32_t* length);
// Names the record by its index in a list, where SDGetField takes the record id directly.
POIENGINE_EXPORT int32_t SDGetListedField(CSDMgr* mgr, CSDList* list, int32_t index, uint32_t tag, void* buffer,
                                          int32_t* length);
POIENGINE_EXPORT int32_t SDGetListedFieldSize(CSDMgr* mgr, CSDList* list, int32_t index, uint32_t tag,
                                              int32_t* length);

// Keep recordId and tag as well as the handle, since SDCloseObject asks for all three.
POIENGINE_EXPORT int32_t SDOpenObject(CSDMgr* mgr, uint32_t recordId, uint32_t tag, int32_t* handle);
POIENGINE_EXPORT int32_t SDCloseObject(CSDMgr* mgr, uint32_t recordId, uint32_t tag, int32_t handle);
// The count actually read is not reported here; the manager's method reports it.
POIENGINE_EXPORT int32_t SDReadObject(CSDMgr* mgr, int32_t handle, void* buffer, int32_t length);
POIENGINE_EXPORT int32_t SDWriteObject(CSDMgr* mgr, int32_t handle, void* buffer, int32_t length);
POIENGINE_EXPORT int32_t SDSeekObject(CSDMgr* mgr, int32_t handle, int32_t position);
POIENGINE_EXPORT int32_t SDSetEOFObject(CSDMgr* mgr, int32_t handle, int32_t size);

POIENGINE_EXPORT int32_t SDGetAttribNum(CSDMgr* mgr, uint32_t fileId, int32_t* count);
POIENGINE_EXPORT int32_t SDGetIndAttrib(CSDMgr* mgr, uint32_t fileId, int32_t n, uint32_t* attribId);
POIENGINE_EXPORT int32_t SDGetNamedAttrib(CSDMgr* mgr, uint32_t fileId, char* name, uint32_t* attribId);
// Takes the address of an array of exactly 25 chars, in the same way as SDGetDBFilePath does for
// 257.
POIENGINE_EXPORT int32_t SDGetAttribName(CSDMgr* mgr, uint32_t attribId, char (*name)[25]);
POIENGINE_EXPORT int32_t SDGetAttribIcon(CSDMgr* mgr, uint32_t attribId, uint32_t* iconId);
POIENGINE_EXPORT int32_t SDGetAttribRecordNum(CSDMgr* mgr, uint32_t attribId, int32_t* count);
POIENGINE_EXPORT int32_t SDSetAttribName(CSDMgr* mgr, uint32_t attribId, char* name);
POIENGINE_EXPORT int32_t SDSetAttribIcon(CSDMgr* mgr, uint32_t attribId, uint32_t iconId);
POIENGINE_EXPORT int32_t SDMakeAttrib(CSDMgr* mgr, uint32_t fileId, char* name, uint32_t iconId, uint32_t* attribId);
// For callers that bring their own attribute id; SDMakeAttrib has a pointer in this place instead.
POIENGINE_EXPORT int32_t SDMakeAttrib_m(CSDMgr* mgr, uint32_t fileId, char* name, uint32_t iconId, uint32_t attribId);
POIENGINE_EXPORT int32_t SDDeleteAttrib(CSDMgr* mgr, uint32_t attribId);
POIENGINE_EXPORT int32_t SDSetUseAttribFlag(CSDMgr* mgr, uint32_t attribId, uint32_t flags);
POIENGINE_EXPORT int32_t SDGetUseAttribFlag(CSDMgr* mgr, uint32_t attribId, uint32_t* flags);
POIENGINE_EXPORT int32_t SDGetIconBitmap(CSDMgr* mgr, uint32_t iconId, void* buffer);
POIENGINE_EXPORT int32_t SDGetIconBitmapSize(CSDMgr* mgr, uint32_t iconId, int32_t* size);
// There is no parameter that returns an icon id; SDMakeIconBitmap_m lets the caller set one.
POIENGINE_EXPORT int32_t SDMakeIconBitmap(CSDMgr* mgr, uint32_t fileId, char* bytes, int32_t size);
POIENGINE_EXPORT int32_t SDMakeIconBitmap_m(CSDMgr* mgr, uint32_t fileId, char* bytes, int32_t size, uint32_t iconId);
POIENGINE_EXPORT int32_t SDDeleteIconBitmap(CSDMgr* mgr, uint32_t iconId);
POIENGINE_EXPORT int32_t SDGetIconNum(CSDMgr* mgr, uint32_t fileId, int32_t* count);
POIENGINE_EXPORT int32_t SDGetIndIcon(CSDMgr* mgr, uint32_t fileId, int32_t n, uint32_t* iconId);

// The key is untyped memory, so its size must be given in keySize. The filter is an object from
// SDMakeSubList and remains the caller's to dispose of.
POIENGINE_EXPORT int32_t SDSearch(CSDMgr* mgr, CSDList** out, uint32_t tag, void* key, int32_t keySize,
                                  CSDSubList* filter, uint32_t options);
POIENGINE_EXPORT int32_t SDSearchLib(CSDMgr* mgr, CSDList** out, uint32_t tag, void* key, int32_t keySize,
                                     CSDSubList* filter, uint32_t options, uint32_t fileId);
// Both corners are required; a null one gives kBadArgument.
POIENGINE_EXPORT int32_t SDSpotSearch(CSDMgr* mgr, CSDList** out, const CTKPoint256* northWest,
                                      const CTKPoint256* southEast);
// The cube as four 32-bit coordinates (west, north, east, south) and two 16-bit heights
// (upper, lower).
POIENGINE_EXPORT int32_t SDSpotSearch3D(CSDMgr* mgr, CSDList** out, const CTKCube256* cube);
POIENGINE_EXPORT int32_t SDSetListLimit(CSDMgr* mgr, int32_t limit);
POIENGINE_EXPORT int32_t SDGetListLimit(CSDMgr* mgr, int32_t* limit);

// Lists need no manager. The caller owns what this call, SDAndList and SDOrList hand out and
// releases each with SDDisposeList.
POIENGINE_EXPORT int32_t SDMakeList(CSDList** out);
POIENGINE_EXPORT int32_t SDDisposeList(CSDList* list);
POIENGINE_EXPORT int32_t SDAddRecordToList(CSDList* list, uint32_t recordId);
// Expects an index, while SDAddRecordToList expects a record id; both are 32-bit integers, so the
// compiler will not catch a mix-up.
POIENGINE_EXPORT int32_t SDDeleteRecordFromList(CSDList* list, int32_t index);
// Gives the upper bound for walking a list with SDGetIndRecord: a count of 2 means asking for
// indexes 1 and 2.
POIENGINE_EXPORT int32_t SDGetRecordNum(CSDList* list, int32_t* count);
POIENGINE_EXPORT int32_t SDGetIndRecord(CSDList* list, int32_t index, uint32_t* recordId);
POIENGINE_EXPORT int32_t SDAndList(CSDList** out, CSDList* a, CSDList* b);
POIENGINE_EXPORT int32_t SDOrList(CSDList** out, CSDList* a, CSDList* b);
// Makes the filter object that the search calls accept; release it with SDDisposeSubList, not with
// SDDisposeList, as the types differ.
POIENGINE_EXPORT int32_t SDMakeSubList(CSDSubList** out);
POIENGINE_EXPORT int32_t SDAddSubList(CSDSubList* filter, uint32_t value);
POIENGINE_EXPORT int32_t SDDeleteSubList(CSDSubList* filter, uint32_t value);
// Read the answer as yes or no, not as success or failure.
POIENGINE_EXPORT int32_t SDMatchSubList(CSDSubList* filter, uint32_t attribId);
POIENGINE_EXPORT int32_t SDDisposeSubList(CSDSubList* filter);


// Text spot files and card files.
POIENGINE_EXPORT int32_t SDListToText(CSDMgr* mgr, CSDList* list, char* path, int32_t major, int32_t minor);
// Makes one record per record line in the file of attribId; positions outside the corners and
// prefecture codes 0 or above 47 are replaced and counted (103 when any was).
POIENGINE_EXPORT int32_t SDTextToDB(CSDMgr* mgr, char* path, uint32_t attribId, const CTKPoint256* northWest,
                                    const CTKPoint256* southEast, int32_t* records, int32_t* positionsReplaced,
                                    int32_t* prefecturesReplaced);
// labels: 13 bytes per record (12 and a zero).
POIENGINE_EXPORT int32_t SDListToCard(CSDMgr* mgr, CSDList* list, char* path, char* labels);
// Has no corner or counter parameters as SDTextToDB has, so the return value is all that is
// reported.
POIENGINE_EXPORT int32_t SDCardToDB(CSDMgr* mgr, char* path, uint32_t attribId);

}  // extern "C"
