/*
 * Keeps the list of sinks advised on one outgoing interface, fires dispinterface events to them,
 * and lets a client hold a connection that ends with its owner. Advise stores a sink under a
 * cookie, Unadvise removes it by that cookie, and firing or enumerating works on a copy of the
 * list taken under the point's mutex. Sinks are therefore called without the lock and may advise
 * or unadvise while handling an event. A point has no reference count of its own and passes
 * counting on to its container.
 */
#include "platform/com/connection.h"

#include "platform/com/exceptions.h"

#include <algorithm>

namespace com {
namespace {

// Copy policy for the connection enumerator: each CONNECTDATA handed out carries a sink pointer
// the receiver must release. Release nulls the pointer, so releasing an item twice does no harm.
struct ConnectionCopy {
    struct Stored {
        Ptr<IUnknown> sink;
        uint32_t cookie;
    };
    static HRESULT copy(CONNECTDATA* to, const Stored& from) {
        to->dwCookie = from.cookie;
        return from.sink.copyTo(&to->pUnk);
    }
    static void release(CONNECTDATA* item) {
        if (item->pUnk) item->pUnk->Release();
        item->pUnk = nullptr;
    }
};

// The stored IUnknown pointers must have been made from IConnectionPoint pointers, since copy
// casts them straight back without a QueryInterface.
struct PointCopy {
    using Stored = Ptr<IUnknown>;
    static HRESULT copy(IConnectionPoint** to, const Ptr<IUnknown>& from) {
        *to = static_cast<IConnectionPoint*>(from.get());
        (*to)->AddRef();
        return S_OK;
    }
    static void release(IConnectionPoint** item) {
        if (*item) (*item)->Release();
        *item = nullptr;
    }
};

}  // namespace

ConnectionPoint::~ConnectionPoint() = default;

// Answers only for the point itself. The container's other interfaces are not reachable from here,
// only through GetConnectionPointContainer.
HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IConnectionPoint::iid || riid == IUnknown::iid) {
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* out) {
    if (!out) return E_POINTER;
    *out = iid_;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (!out) return E_POINTER;
    // container_ is a plain pointer, since a counted one would make the container keep itself
    // alive; the caller gets a reference of its own.
    container_->AddRef();
    *out = container_;
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, uint32_t* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    void* p = nullptr;
    // The sink is asked for this point's own interface, which is what lets firing code cast the
    // stored pointer to that interface without asking again.
    if (FAILED(sink->QueryInterface(iid_, &p)) || !p) return CONNECT_E_CANNOTCONNECT;
    Ptr<IUnknown> held = Ptr<IUnknown>::adopt(static_cast<IUnknown*>(p));
    try {
        std::lock_guard lock(mutex_);
        uint32_t c = nextCookie_++;
        // Cookie 0 is kept to mean no connection, so after 4294967295 the count goes on at 1.
        if (nextCookie_ == 0) nextCookie_ = 1;
        connections_.push_back({c, std::move(held)});
        *cookie = c;
    } catch (...) {
        return resultFromCurrentException();
    }
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(uint32_t cookie) {
    Ptr<IUnknown> released;  // let go outside the lock: the sink's destructor may call back
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(connections_.begin(), connections_.end(),
                               [&](const Connection& c) { return c.cookie == cookie; });
        if (it == connections_.end()) return CONNECT_E_NOCONNECTION;
        // Moved out first, so that erase destroys an empty entry and the sink is not released
        // under the lock.
        released = std::move(it->sink);
        connections_.erase(it);
    }
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return resultOf([&] {
        // A snapshot: connections made or ended later do not change what the enumerator lists.
        std::vector<ConnectionCopy::Stored> items;
        {
            std::lock_guard lock(mutex_);
            for (const Connection& c : connections_) items.push_back({c.sink, c.cookie});
        }
        using E = Enumerator<IEnumConnections, CONNECTDATA, ConnectionCopy>;
        auto e = make<E>(std::make_shared<const E::Items>(std::move(items)), Ptr<IUnknown>(container_));
        *out = e.detach();
    });
}

// Each returned pointer holds a reference, so a sink unadvised during firing stays alive until the
// round ends, and may still receive that event.
std::vector<Ptr<IUnknown>> ConnectionPoint::sinks() const {
    std::lock_guard lock(mutex_);
    std::vector<Ptr<IUnknown>> r;
    r.reserve(connections_.size());
    for (const Connection& c : connections_) r.push_back(c.sink);
    return r;
}

std::size_t ConnectionPoint::size() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
}

void ConnectionPoint::clear() {
    std::vector<Connection> gone;
    {
        std::lock_guard lock(mutex_);
        // After the swap the sinks are released when gone goes out of scope, with the mutex
        // already free.
        gone.swap(connections_);
    }
}

// The point's interface must derive from IDispatch, as its sinks are cast to it.
int fireDispatchEvent(const ConnectionPoint& point, DISPID id, const Variant* args, uint32_t count) {
    std::vector<VARIANT> reversed(count);
    // DISPPARAMS lists arguments last to first: with three, args[0] goes to reversed[2] and
    // args[2] to reversed[0].
    for (uint32_t i = 0; i < count; ++i) reversed[count - 1 - i] = args[i];
    int n = 0;
    for (const Ptr<IUnknown>& s : point.sinks()) {
        auto* sink = static_cast<IDispatch*>(s.get());
        DISPPARAMS params{reversed.data(), nullptr, count, 0};
        Variant result;
        sink->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        // Counts sinks called, whatever Invoke returned.
        ++n;
    }
    return n;
}

Ptr<IEnumConnectionPoints> enumConnectionPoints(std::vector<Ptr<IUnknown>> points) {
    using E = Enumerator<IEnumConnectionPoints, IConnectionPoint*, PointCopy>;
    Ptr<IUnknown> owner;
    if (!points.empty()) {
        IConnectionPointContainer* c = nullptr;
        static_cast<IConnectionPoint*>(points.front().get())->GetConnectionPointContainer(&c);
        // The container reference comes already counted, so it is adopted rather than counted
        // again. With no points the owner stays null.
        owner = Ptr<IUnknown>::adopt(c);
    }
    auto e = make<E>(std::make_shared<const E::Items>(std::move(points)), std::move(owner));
    return Ptr<IEnumConnectionPoints>(e->as<IEnumConnectionPoints>());
}

// Any earlier connection is dropped first, even when the new one then fails. The members are set
// only after Advise succeeds, so a failure leaves this object unconnected.
HRESULT Advised::advise(IUnknown* source, const IID& iid, IUnknown* sink) {
    unadvise();
    if (!source || !sink) return E_POINTER;
    Ptr<IConnectionPointContainer> container = Ptr<IUnknown>(source).query<IConnectionPointContainer>();
    if (!container) return E_NOINTERFACE;
    Ptr<IConnectionPoint> point;
    HRESULT hr = container->FindConnectionPoint(iid, point.put());
    if (FAILED(hr)) return hr;
    uint32_t cookie = 0;
    hr = point->Advise(sink, &cookie);
    if (FAILED(hr)) return hr;
    point_ = std::move(point);
    cookie_ = cookie;
    return S_OK;
}

// Can be called repeatedly: once the point is cleared, further calls do nothing.
void Advised::unadvise() {
    if (point_) point_->Unadvise(cookie_);
    point_ = nullptr;
    cookie_ = 0;
}

Advised::Advised(Advised&& o) noexcept : point_(std::move(o.point_)), cookie_(std::exchange(o.cookie_, 0)) {}
Advised& Advised::operator=(Advised&& o) noexcept {
    // Without this check, assigning an object to itself would end the very connection it is meant
    // to keep.
    if (this != &o) {
        unadvise();
        point_ = std::move(o.point_);
        cookie_ = std::exchange(o.cookie_, 0);
    }
    return *this;
}

}  // namespace com
