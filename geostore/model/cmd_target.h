#pragma once
// The base chain of every automation object of the map object model:
//
//   CSafeCmdTarget            IDispatch (members from the class's table), IObjectSafety,
//                             IProvideClassInfo, and a connection point for IPropertyNotifySink
//   CPersistStreamCmdTarget   + the modified flag and IPersistStream carried by Serialize()
//   CAnalyzableCmdTarget      + the analyzer session hooks (no session is ever opened here)
//
// A class further down derives with com::Derive and lists its members and interfaces there:
//
//     class CMomPoint256 : public com::Derive<CMomPoint256, CMomAbsolutePoint, IMomPoint> {
//         static constexpr auto members = com::members(com::property(1, "Longitude", ...));
//         const IID& GetDispatchIID() const override { return DIID_IMomPoint256; }
//         HRESULT GetClassID(GUID* out) override;   // or a static classInfo with the class id
//         void Serialize(framework::Archive& ar) override;
//     };
//
// The object answers QueryInterface for its dispinterface id (GetDispatchIID) with its IDispatch.
#include "geostore_export.h"
#include "platform/com/connection.h"
#include "platform/com/object.h"
#include "platform/com/object_safety.h"
#include "platform/com/stream.h"
#include "platform/com/type_info.h"
#include "platform/framework/archive.h"

#include <atomic>
#include <cstdint>

// Exported component classes that other libraries create and call through their interfaces
// declare their IUnknown members out of line. Inline ones (the runtime's templates) leave the
// compiler's adjustor thunks hidden inside this library, and a caller that knows the object's
// class may call such a thunk directly and fail to link.
#define GEOSTORE_IUNKNOWN_MEMBERS                                       \
public:                                                                 \
    com::HRESULT QueryInterface(com::REFIID riid, void** out) override; \
    uint32_t AddRef() override;                                         \
    uint32_t Release() override;

#define GEOSTORE_IUNKNOWN_MEMBERS_IMPL(Class)                                                         \
    com::HRESULT Class::QueryInterface(com::REFIID riid, void** out) { return queryRoot(riid, out); } \
    uint32_t Class::AddRef() { return addRefRoot(); }                                                 \
    uint32_t Class::Release() { return releaseRoot(); }

// IProvideClassInfo2's table, answered to QueryInterface as IProvideClassInfo only.
class GEOSTORE_EXPORT XProvideClassInfo : public com::IProvideClassInfo2 {
public:
    using interface_type = com::IProvideClassInfo;
};

class GEOSTORE_EXPORT CSafeCmdTarget
    : public com::Object<CSafeCmdTarget, com::IDispatch, com::IObjectSafety, XProvideClassInfo,
                         com::ConnectionPoints<com::IPropertyNotifySink>> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CSafeCmdTarget() = default;

    // The class id: the class's static class information when it has one, else a zero id and
    // E_NOTIMPL. Also IPersist::GetClassID further down the chain.
    virtual com::HRESULT GetClassID(com::GUID* out);
    // The default event interface: the class information's event interface, else as GetClassID
    // without one (zero id, E_NOTIMPL).
    virtual com::HRESULT GetEventGUID(com::GUID* out);
    // Asks every property-notify sink in turn; false at the first that does not answer S_OK.
    // True with no sink.
    virtual bool FireOnRequestEdit(com::DISPID id);
    // Tells every property-notify sink; their answers are ignored.
    virtual void FireOnChanged(com::DISPID id);
    // The dispinterface id that QueryInterface answers with IDispatch (GUID_NULL: none).
    virtual const com::IID& GetDispatchIID() const;

    // IObjectSafety: both options are supported and on for every interface the object has;
    // an interface it lacks gives 0 and 0 with E_NOINTERFACE.
    com::HRESULT GetInterfaceSafetyOptions(com::REFIID riid, uint32_t* supported, uint32_t* enabled) override;
    // S_OK when the caller only switches the two safety options on; E_FAIL for any other bit or
    // for switching one off; E_NOINTERFACE for an interface the object lacks.
    com::HRESULT SetInterfaceSafetyOptions(com::REFIID riid, uint32_t mask, uint32_t enabled) override;

    // IProvideClassInfo(2).
    com::HRESULT GetClassInfo(com::ITypeInfo** out) override;
    com::HRESULT GetGUID(uint32_t kind, com::GUID* out) override;

    com::HRESULT queryRoot(com::REFIID riid, void** out) override;
    const com::IID& defaultDispatchIid() const override;

private:
    bool hasInterface(com::REFIID riid);
};

class GEOSTORE_EXPORT CPersistStreamCmdTarget
    : public com::Derive<CPersistStreamCmdTarget, CSafeCmdTarget, com::IPersistStream> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CPersistStreamCmdTarget() = default;
    CPersistStreamCmdTarget(const CPersistStreamCmdTarget&) = delete;
    CPersistStreamCmdTarget& operator=(const CPersistStreamCmdTarget&) = delete;

    virtual bool IsModified() const;
    virtual void SetModified(bool modified = true);
    // Writes or reads the object's fields; the stream holds exactly what this writes.
    virtual void Serialize(framework::Archive& ar);

    // IPersistStream (GetClassID is CSafeCmdTarget's virtual).
    com::HRESULT GetClassID(com::GUID* out) override { return CSafeCmdTarget::GetClassID(out); }
    com::HRESULT IsDirty() override;
    // E_INVALIDARG for a null stream; file and archive failures E_FAIL, memory E_OUTOFMEMORY.
    com::HRESULT Load(com::IStream* stream) override;
    // As Load; with clearDirty the modified flag is cleared when the save succeeded.
    com::HRESULT Save(com::IStream* stream, bool clearDirty) override;
    // E_INVALIDARG for null; the default knows no bound (zero, E_NOTIMPL).
    com::HRESULT GetSizeMax(uint64_t* size) override;

protected:
    // The framework classes an archive opened by Load may create (null: the global table).
    virtual const framework::ClassRegistry* archiveClasses() const { return nullptr; }
    // What Load and Save run on the archive: Serialize. Classes whose stored record begins with a
    // tag that Serialize writes but leaves to the caller to read override it to take the tag.
    virtual void SerializeForStream(framework::Archive& ar) { Serialize(ar); }

private:
    com::HRESULT runSerialize(com::IStream* stream, framework::Archive::Mode mode);
    std::atomic<bool> modified_{false};
};

// The analyzer hooks have no counterpart on this platform: no session is ever opened.
class GEOSTORE_EXPORT CAnalyzableCmdTarget : public com::Derive<CAnalyzableCmdTarget, CPersistStreamCmdTarget> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CAnalyzableCmdTarget() = default;
    ~CAnalyzableCmdTarget() override;

    virtual com::HRESULT GetVSASessionClassID(com::GUID* out) { return GetClassID(out); }
    bool BeginSession() { return false; }
    void EndSession() {}
    void FireComponentStart() {}
    void FireComponentStop() {}
};
