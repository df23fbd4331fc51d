#pragma once
// SpfEngine: the calls the older spot database reader makes of PoiEngine, one virtual per C
// function of the engine's interface (same arguments, the manager held inside), so that tests can
// stand in for the engine. PoiEngineLibrary binds the real library, found by name through the
// machine store ("PoiEngine"), on first use.
#include "poiengine/record_blocks.h"

#include <cstdint>
#include <memory>
#include <string>

namespace recgrid {

class SpfEngine {
public:
    using List = void*;
    virtual ~SpfEngine() = default;
    // Makes the manager and attaches the system file; CloseDB deletes the manager.
    virtual int32_t InitDB(const std::string& path) = 0;
    virtual void CloseDB() = 0;
    virtual int32_t AddDBFile(const std::string& path, uint32_t* fileId) = 0;
    virtual int32_t CloseDBFile(uint32_t fileId) = 0;
    virtual int32_t GetAttribNum(uint32_t fileId, int32_t* count) = 0;
    virtual int32_t GetIndAttrib(uint32_t fileId, int32_t index, uint32_t* kind) = 0;
    virtual int32_t GetAttribName(uint32_t kind, char (*name)[25]) = 0;
    virtual int32_t GetAttribIcon(uint32_t kind, uint32_t* icon) = 0;
    virtual int32_t GetIconBitmapSize(uint32_t icon, int32_t* size) = 0;
    // buffer holds the size GetIconBitmapSize gave.
    virtual int32_t GetIconBitmap(uint32_t icon, void* buffer) = 0;
    virtual int32_t SearchLib(List* out, uint32_t tag, void* key, int32_t keySize, uint32_t options,
                              uint32_t fileId) = 0;
    virtual int32_t GetRecordNum(List list, int32_t* count) = 0;
    virtual int32_t GetIndRecord(List list, int32_t index, uint32_t* recordId) = 0;
    virtual int32_t DisposeList(List list) = 0;
    virtual int32_t OpenRecord(uint32_t recordId) = 0;
    virtual int32_t GetRecord(uint32_t recordId, SDRecBlk* block) = 0;
    virtual int32_t CloseRecord(uint32_t recordId) = 0;
    virtual int32_t GetListedFieldSize(List list, int32_t index, uint32_t tag, int32_t* length) = 0;
    // buffer holds the size GetListedFieldSize gave.
    virtual int32_t GetListedField(List list, int32_t index, uint32_t tag, void* buffer, int32_t* length) = 0;
};

// The engine of the built (or installed) PoiEngine library; null when the library is not found or
// lacks one of the functions.
std::unique_ptr<SpfEngine> LoadPoiEngineLibrary();

}  // namespace recgrid
