/*
 * Adapts the C functions of a dynamically loaded library to the SpfEngine interface. The loader
 * opens the module, hands its handle to the engine object and resolves every function pointer
 * before a caller sees the object. From then on the calls share one manager pointer: InitDB fills
 * it, most other calls pass it on, and CloseDB clears it. Result codes come back to the caller
 * unchanged, so deciding which ones mean success is left to the caller.
 */
#include "recgrid/spf/spf_engine.h"

#include "platform/com/module_names.h"

#include <dlfcn.h>

namespace recgrid {

namespace {

// Declared but never defined: only pointers to them pass through here. Two distinct types let the
// compiler reject a list handed over where a manager belongs.
class CSDMgrOpaque;
class CSDListOpaque;
using Mgr = CSDMgrOpaque*;
using RawList = CSDListOpaque*;

// The engine answers this for a call without a manager.
constexpr int32_t kNoManager = 12;

class PoiEngineLibrary final : public SpfEngine {
public:
    explicit PoiEngineLibrary(void* handle) : handle_(handle) {}
    ~PoiEngineLibrary() override {
        // Must come before dlclose, because closeDB_ points into the library. After a failed
        // bindAll the manager is still null, so a null closeDB_ is not called.
        CloseDB();
        dlclose(handle_);
    }

    // Stops at the first name that does not resolve, leaving the later pointers null. The object
    // is usable only when this returns true, since the calls below do not test their pointers.
    bool bindAll() {
        return bind(initDB_, "SDInitDB") && bind(closeDB_, "SDCloseDB") && bind(addFile_, "SDAddDBFile") &&
               bind(closeFile_, "SDCloseDBFile") && bind(attribNum_, "SDGetAttribNum") &&
               bind(indAttrib_, "SDGetIndAttrib") && bind(attribName_, "SDGetAttribName") &&
               bind(attribIcon_, "SDGetAttribIcon") && bind(iconSize_, "SDGetIconBitmapSize") &&
               bind(iconBitmap_, "SDGetIconBitmap") && bind(searchLib_, "SDSearchLib") &&
               bind(recordNum_, "SDGetRecordNum") && bind(indRecord_, "SDGetIndRecord") &&
               bind(disposeList_, "SDDisposeList") && bind(openRecord_, "SDOpenRecord") &&
               bind(getRecord_, "SDGetRecord") && bind(closeRecord_, "SDCloseRecord") &&
               bind(listedFieldSize_, "SDGetListedFieldSize") && bind(listedField_, "SDGetListedField");
    }

    int32_t InitDB(const std::string& path) override {
        // Drops any earlier manager first; otherwise initDB_ would overwrite the only pointer to
        // it.
        CloseDB();
        // The engine takes a non-const char*, so it gets a writable, zero-terminated copy that
        // lives until the call returns.
        std::string p = path;
        return initDB_(p.data(), &mgr_);
    }
    void CloseDB() override {
        if (mgr_) closeDB_(mgr_);
        // Makes a repeated CloseDB harmless and turns later manager calls into kNoManager.
        mgr_ = nullptr;
    }
    int32_t AddDBFile(const std::string& path, uint32_t* fileId) override {
        if (!mgr_) return kNoManager;
        std::string p = path;
        return addFile_(mgr_, p.data(), fileId);
    }
    // Without a manager the library is not entered: CloseDBFile(3) before InitDB gives 12. The
    // other manager calls follow the same pattern and leave their output arguments untouched in
    // that case.
    int32_t CloseDBFile(uint32_t fileId) override { return mgr_ ? closeFile_(mgr_, fileId) : kNoManager; }
    int32_t GetAttribNum(uint32_t fileId, int32_t* count) override {
        return mgr_ ? attribNum_(mgr_, fileId, count) : kNoManager;
    }
    int32_t GetIndAttrib(uint32_t fileId, int32_t index, uint32_t* kind) override {
        return mgr_ ? indAttrib_(mgr_, fileId, index, kind) : kNoManager;
    }
    int32_t GetAttribName(uint32_t kind, char (*name)[25]) override {
        return mgr_ ? attribName_(mgr_, kind, name) : kNoManager;
    }
    int32_t GetAttribIcon(uint32_t kind, uint32_t* icon) override {
        return mgr_ ? attribIcon_(mgr_, kind, icon) : kNoManager;
    }
    int32_t GetIconBitmapSize(uint32_t icon, int32_t* size) override {
        return mgr_ ? iconSize_(mgr_, icon, size) : kNoManager;
    }
    int32_t GetIconBitmap(uint32_t icon, void* buffer) override {
        return mgr_ ? iconBitmap_(mgr_, icon, buffer) : kNoManager;
    }
    int32_t SearchLib(List* out, uint32_t tag, void* key, int32_t keySize, uint32_t options,
                      uint32_t fileId) override {
        if (!mgr_) return kNoManager;
        // List is void*, so the engine fills a properly typed local instead of writing through a
        // cast pointer. Starting from null, *out is null if the engine stores nothing; it is
        // assigned whatever the result code.
        RawList list = nullptr;
        const int32_t r = searchLib_(mgr_, &list, tag, key, keySize, nullptr, options, fileId);
        *out = list;
        return r;
    }
    // The calls that take only a list skip the manager check and go straight to the engine, as
    // does DisposeList.
    int32_t GetRecordNum(List list, int32_t* count) override { return recordNum_(static_cast<RawList>(list), count); }
    int32_t GetIndRecord(List list, int32_t index, uint32_t* id) override {
        return indRecord_(static_cast<RawList>(list), index, id);
    }
    int32_t DisposeList(List list) override { return disposeList_(static_cast<RawList>(list)); }
    int32_t OpenRecord(uint32_t id) override { return mgr_ ? openRecord_(mgr_, id) : kNoManager; }
    int32_t GetRecord(uint32_t id, SDRecBlk* block) override { return mgr_ ? getRecord_(mgr_, id, block) : kNoManager; }
    int32_t CloseRecord(uint32_t id) override { return mgr_ ? closeRecord_(mgr_, id) : kNoManager; }
    int32_t GetListedFieldSize(List list, int32_t index, uint32_t tag, int32_t* length) override {
        return mgr_ ? listedFieldSize_(mgr_, static_cast<RawList>(list), index, tag, length) : kNoManager;
    }
    int32_t GetListedField(List list, int32_t index, uint32_t tag, void* buffer, int32_t* length) override {
        return mgr_ ? listedField_(mgr_, static_cast<RawList>(list), index, tag, buffer, length) : kNoManager;
    }

private:
    // F is deduced from the member passed in, so the cast takes that member's declared signature.
    // Nothing compares it with the library's function: a wrong declaration below still binds.
    template <class F>
    bool bind(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(handle_, name));
        return f != nullptr;
    }

    // Owned by this object; the function pointers stay valid only while it is open.
    void* handle_;
    Mgr mgr_ = nullptr;
    int32_t (*initDB_)(char*, Mgr*) = nullptr;
    int32_t (*closeDB_)(Mgr) = nullptr;
    int32_t (*addFile_)(Mgr, char*, uint32_t*) = nullptr;
    int32_t (*closeFile_)(Mgr, uint32_t) = nullptr;
    int32_t (*attribNum_)(Mgr, uint32_t, int32_t*) = nullptr;
    int32_t (*indAttrib_)(Mgr, uint32_t, int32_t, uint32_t*) = nullptr;
    int32_t (*attribName_)(Mgr, uint32_t, char (*)[25]) = nullptr;
    int32_t (*attribIcon_)(Mgr, uint32_t, uint32_t*) = nullptr;
    int32_t (*iconSize_)(Mgr, uint32_t, int32_t*) = nullptr;
    int32_t (*iconBitmap_)(Mgr, uint32_t, void*) = nullptr;
    int32_t (*searchLib_)(Mgr, RawList*, uint32_t, void*, int32_t, void*, uint32_t, uint32_t) = nullptr;
    int32_t (*recordNum_)(RawList, int32_t*) = nullptr;
    int32_t (*indRecord_)(RawList, int32_t, uint32_t*) = nullptr;
    int32_t (*disposeList_)(RawList) = nullptr;
    int32_t (*openRecord_)(Mgr, uint32_t) = nullptr;
    int32_t (*getRecord_)(Mgr, uint32_t, SDRecBlk*) = nullptr;
    int32_t (*closeRecord_)(Mgr, uint32_t) = nullptr;
    int32_t (*listedFieldSize_)(Mgr, RawList, int32_t, uint32_t, int32_t*) = nullptr;
    int32_t (*listedField_)(Mgr, RawList, int32_t, uint32_t, void*, int32_t*) = nullptr;
};

}  // namespace

std::unique_ptr<SpfEngine> LoadPoiEngineLibrary() {
    void* handle = com::loadModuleByName("PoiEngine");
    if (!handle) return nullptr;
    // The object takes over the handle here, so the early return after a failed bindAll also
    // closes the library.
    auto engine = std::make_unique<PoiEngineLibrary>(handle);
    if (!engine->bindAll()) return nullptr;
    return engine;
}

}  // namespace recgrid
