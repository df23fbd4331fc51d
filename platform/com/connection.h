#pragma once
// Connection points: how objects fire events to their clients' sinks.
//
// A class lists its outgoing interfaces with the ConnectionPoints mix-in:
//     class Device : public com::Object<Device, IDevice, com::ConnectionPoints<IDeviceEvents>> {
//         void measured(int32_t r) {
//             forEachSink<IDeviceEvents>([&](IDeviceEvents* s) { s->MeasureComplete(r); });
//         }
//     };
//     class Control : public com::Object<Control, _DControl,
//                                        com::ConnectionPoints<_DControlEvents, com::IPropertyNotifySink>> {
//         void clicked() { fire(-600); }                 // dispinterface event by dispatch id
//         void setColor(...) { ...; firePropertyChanged(-501); }
//     };
// Free-threaded: Advise, Unadvise and firing may run on any threads at once; an event reaches the
// sinks on the thread that fires it, and a sink may unadvise (itself or another) while handling one.
#include "platform/com/dispatch.h"
#include "platform/com/enumerators.h"
#include "platform/com/exceptions.h"
#include "platform/com/object.h"
#include "torvekcom_export.h"

#include <array>
#include <mutex>
#include <vector>

namespace com {

struct IConnectionPointContainer;

struct CONNECTDATA {
    IUnknown* pUnk;
    uint32_t dwCookie;
};

struct IEnumConnections : IUnknown {
    static constexpr IID iid = guid("{B196B287-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT Next(uint32_t count, CONNECTDATA* items, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** out) = 0;
};

struct IConnectionPoint : IUnknown {
    static constexpr IID iid = guid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT GetConnectionInterface(IID* out) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
    virtual HRESULT Advise(IUnknown* sink, uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(uint32_t cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** out) = 0;
};

struct IEnumConnectionPoints : IUnknown {
    static constexpr IID iid = guid("{B196B285-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT Next(uint32_t count, IConnectionPoint** items, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** out) = 0;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr IID iid = guid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) = 0;
};

struct IPropertyNotifySink : IUnknown {
    static constexpr IID iid = guid("{9BFBBC02-EFF1-101A-84ED-00AA00341D07}");
    virtual HRESULT OnChanged(DISPID id) = 0;
    virtual HRESULT OnRequestEdit(DISPID id) = 0;
};

// One outgoing interface of an object. Its reference count is its container's.
class TORVEKCOM_EXPORT ConnectionPoint final : public IConnectionPoint {
public:
    ConnectionPoint(const IID& iid, IConnectionPointContainer* container) : iid_(iid), container_(container) {}
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;
    ~ConnectionPoint();

    HRESULT QueryInterface(REFIID riid, void** out) override;
    uint32_t AddRef() override { return container_->AddRef(); }
    uint32_t Release() override { return container_->Release(); }
    HRESULT GetConnectionInterface(IID* out) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
    HRESULT Advise(IUnknown* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;
    HRESULT EnumConnections(IEnumConnections** out) override;

    const IID& iid() const { return iid_; }
    // The sinks at this moment (each holding a reference), as the advised interface.
    std::vector<Ptr<IUnknown>> sinks() const;
    std::size_t size() const;
    // Drops every connection (an object closing down).
    void clear();

private:
    struct Connection {
        uint32_t cookie;
        Ptr<IUnknown> sink;  // the sink's pointer for iid_, held as IUnknown
    };
    IID iid_;
    IConnectionPointContainer* container_;
    mutable std::mutex mutex_;
    std::vector<Connection> connections_;
    uint32_t nextCookie_ = 1;
};

// Fires a dispinterface event to every sink of a point: Invoke(id, DISPATCH_METHOD) with the
// arguments given left to right (by-reference variants for out-arguments). Returns the number of
// sinks reached; failures of single sinks do not stop the others.
TORVEKCOM_EXPORT int fireDispatchEvent(const ConnectionPoint& point, DISPID id, const Variant* args, uint32_t count);

template <class... Sources>
class ConnectionPoints : public IConnectionPointContainer {
public:
    using interface_type = IConnectionPointContainer;
    static_assert(sizeof...(Sources) > 0, "list at least one outgoing interface");

    ConnectionPoints() : points_{makePoints(std::index_sequence_for<Sources...>{})} {}

    HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return resultOf([&] {
            std::vector<Ptr<IUnknown>> items;
            for (auto& p : points_) items.emplace_back(static_cast<IUnknown*>(static_cast<IConnectionPoint*>(&p)));
            *out = makePointEnumerator(std::move(items)).detach();
        });
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        for (auto& p : points_) {
            if (p.iid() == riid) {
                p.AddRef();
                *out = &p;
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }

    ConnectionPoint& connectionPoint(const IID& riid) {
        for (auto& p : points_)
            if (p.iid() == riid) return p;
        throw OleException(CONNECT_E_NOCONNECTION);
    }
    template <class Source>
    ConnectionPoint& connectionPoint() {
        return connectionPoint(iidOf<Source>());
    }

    // Calls f(Source*) for every sink of Source's point; returns how many.
    template <class Source, class F>
    int forEachSink(F&& f) {
        int n = 0;
        for (const Ptr<IUnknown>& s : connectionPoint<Source>().sinks()) {
            f(static_cast<Source*>(s.get()));
            ++n;
        }
        return n;
    }
    // A dispinterface event on the first listed interface (or on Source with fireOn).
    template <class... A>
    int fire(DISPID id, A&&... args) {
        return fireOn<typename detail::FirstOf<Sources...>::type>(id, std::forward<A>(args)...);
    }
    template <class Source, class... A>
    int fireOn(DISPID id, A&&... args) {
        Variant list[sizeof...(A) + 1] = {Variant(std::forward<A>(args))...};
        return fireDispatchEvent(connectionPoint<Source>(), id, list, sizeof...(A));
    }
    // Property change notification to IPropertyNotifySink sinks.
    void firePropertyChanged(DISPID id) {
        forEachSink<IPropertyNotifySink>([&](IPropertyNotifySink* s) { s->OnChanged(id); });
    }
    // True when every sink allows the edit (or there is none); stops at the first refusal.
    bool firePropertyRequestEdit(DISPID id) {
        for (const Ptr<IUnknown>& s : connectionPoint<IPropertyNotifySink>().sinks())
            if (static_cast<IPropertyNotifySink*>(s.get())->OnRequestEdit(id) != S_OK) return false;
        return true;
    }

private:
    template <std::size_t... I>
    std::array<ConnectionPoint, sizeof...(Sources)> makePoints(std::index_sequence<I...>) {
        return {ConnectionPoint(iidOf<Sources>(), this)...};
    }
    static Ptr<IEnumConnectionPoints> makePointEnumerator(std::vector<Ptr<IUnknown>> items);

    std::array<ConnectionPoint, sizeof...(Sources)> points_;
};

TORVEKCOM_EXPORT Ptr<IEnumConnectionPoints> enumConnectionPoints(std::vector<Ptr<IUnknown>> points);

template <class... Sources>
Ptr<IEnumConnectionPoints> ConnectionPoints<Sources...>::makePointEnumerator(std::vector<Ptr<IUnknown>> items) {
    return enumConnectionPoints(std::move(items));
}

// Client side: advises a sink on an object's point for `iid` and unadvises when destroyed.
class TORVEKCOM_EXPORT Advised {
public:
    Advised() = default;
    HRESULT advise(IUnknown* source, const IID& iid, IUnknown* sink);
    void unadvise();
    ~Advised() { unadvise(); }
    Advised(Advised&& o) noexcept;
    Advised& operator=(Advised&& o) noexcept;
    uint32_t cookie() const { return cookie_; }

private:
    Ptr<IConnectionPoint> point_;
    uint32_t cookie_ = 0;
};

}  // namespace com
