#include "platform/com/remote/running_objects.h"

#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "platform/com/remote/wire.h"
#include "platform/ipc/call_channel.h"
#include "platform/ipc/named_lock.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/registry/registry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace com::remote {
namespace {

using Clock = std::chrono::steady_clock;

// A call into another process waits this long for its reply unless SetCallTimeout says otherwise;
// servers answer at once (a message box a call leads to is shown after its reply), so this only
// bounds a program that hangs.
constexpr std::chrono::milliseconds kDefaultCallTimeout{30000};
std::atomic<int64_t> g_callTimeoutMs{kDefaultCallTimeout.count()};
// Looking for a registration asks every other object server; one that accepts nothing within
// this is skipped.
constexpr std::chrono::milliseconds kLookupTimeout{2000};
constexpr std::chrono::milliseconds kStartPoll{50};
// The lock a caller looks for a class's object and starts its program under, followed by the
// class id: one look or start at a time, so that callers asking at once find the program the
// first of them started.
constexpr const char* kStartLockPrefix = "com-start-";
// The lock every caller that asks for a class's object holds shared until it holds the object
// or gives up, followed by the class id: the caller that started the program keeps its own hold
// until nobody holds this any more, so that a program that ends with its last holder serves
// every caller that asked meanwhile.
constexpr const char* kWantedLockPrefix = "com-wanted-";
// Waiting for the start lock, and for the callers that asked meanwhile to take the object.
constexpr std::chrono::milliseconds kTurnPoll{10};
// The lock a process holds shared while it has an object of the class registered and its server
// open, followed by the class id: a process that is stopped or hung still holds it, one that ended
// has let go of it, so a caller that gets no answer can tell a busy program from none.
constexpr const char* kRegisteredLockPrefix = "com-registered-";
// A probe of that lock takes it exclusively for a moment; another caller's probe at the same
// moment is told apart from a registration by trying again.
constexpr int kRegisteredProbes = 3;
constexpr std::chrono::milliseconds kRegisteredProbePause{10};
// The switch a started server program is given, as the framework passes it.
constexpr const char* kAutomationSwitch = "-Automation";

// When a call made now gives up waiting for its reply.
Clock::time_point callDeadline() { return Clock::now() + std::chrono::milliseconds(g_callTimeoutMs.load()); }

std::string registeredLockName(REFCLSID clsid) { return kRegisteredLockPrefix + clsid.toString(); }

// A deadline as it travels: microseconds on the monotonic clock, which every process of the
// machine reads alike.
uint64_t wireTime(Clock::time_point t) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count());
}

// ---- the connection proxies share -------------------------------------------------------------

struct Link {
    std::mutex mutex;
    ipc::CallConnection connection;
    pid_t process = 0;

    // The reply body, or the HRESULT that stands for a failed call. The wait for the proxy's
    // earlier calls counts against the same deadline.
    HRESULT call(const std::string& request, std::string& reply, Clock::time_point deadline = callDeadline()) {
        std::lock_guard lock(mutex);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return RPC_E_TIMEOUT;
        // A millisecond more than is left: the wait, counted in whole milliseconds, must not end
        // before the deadline the server was given, or a server that wakes just then would make a
        // call its caller has been told failed.
        switch (connection.call(request, reply, left + std::chrono::milliseconds(1))) {
        case ipc::SendResult::Answered: return S_OK;
        case ipc::SendResult::TimedOut: return RPC_E_TIMEOUT;
        default: return RPC_E_DISCONNECTED;
        }
    }
};

// What a proxy tells about itself, so that one handed back as an argument travels as its number.
struct IRemoteObject : IUnknown {
    static constexpr IID iid = guid("{5B3C9A1E-7D42-4F0B-9E61-2A8C4D7F1B30}");
    virtual Link* link() = 0;
    virtual uint32_t number() = 0;
};

Ptr<IUnknown> proxyFor(const std::shared_ptr<Link>& link, uint32_t number);

ObjectToWire proxiesOf(const std::shared_ptr<Link>& link) {
    return [link](IUnknown* object) -> std::optional<uint32_t> {
        if (!object) return 0u;
        Ptr<IRemoteObject> remote = Ptr<IUnknown>(object).query<IRemoteObject>();
        if (!remote || remote->link() != link.get()) return std::nullopt;
        return remote->number();
    };
}

ObjectFromWire proxiesFrom(const std::shared_ptr<Link>& link) {
    return [link](uint32_t number, bool) { return proxyFor(link, number); };
}

class RemoteDispatch : public Object<RemoteDispatch, IDispatch, IRemoteObject> {
public:
    RemoteDispatch(std::shared_ptr<Link> link, uint32_t number) : link_(std::move(link)), number_(number) {}
    ~RemoteDispatch() override {
        Writer w;
        w.u8(static_cast<uint8_t>(Op::Release));
        w.u32(number_);
        std::string reply;
        link_->call(w.take(), reply);  // a server that is gone has let the object go already
    }

    Link* link() override { return link_.get(); }
    uint32_t number() override { return number_; }

    HRESULT GetTypeInfoCount(uint32_t* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }

    HRESULT GetIDsOfNames(REFIID, const char* const* names, uint32_t count, LCID, DISPID* ids) override {
        if (!names || !ids) return E_POINTER;
        HRESULT result = S_OK;
        for (uint32_t i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            Writer w;
            w.u8(static_cast<uint8_t>(Op::Names));
            w.u32(number_);
            if (!names[i] || !w.text(names[i])) {
                result = DISP_E_UNKNOWNNAME;
                continue;
            }
            std::string reply;
            if (const HRESULT hr = link_->call(w.take(), reply); FAILED(hr)) return hr;
            Reader r(reply);
            const HRESULT hr = r.i32();
            const DISPID id = r.i32();
            if (!r.atEnd()) return RPC_E_DISCONNECTED;
            if (FAILED(hr)) {
                result = hr;
                continue;
            }
            ids[i] = id;
        }
        return result;
    }

    HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, uint32_t* argErr) override {
        static const DISPPARAMS kNone{};
        const DISPPARAMS& p = params ? *params : kNone;
        const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
        // Only the put's own value travels as a named argument: it is the last one, left to right.
        if (p.cNamedArgs > 1 || (p.cNamedArgs == 1 && (!put || p.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)))
            return DISP_E_NONAMEDARGS;
        if (p.cArgs > kMaxArguments) return DISP_E_BADPARAMCOUNT;
        // The server starts no call whose caller has given up on it: a program that was busy or
        // stopped would otherwise carry out, once it wakes, what its caller was told had failed.
        const Clock::time_point deadline = callDeadline();
        Writer w;
        w.u8(static_cast<uint8_t>(Op::Invoke));
        w.u32(number_);
        w.i32(id);
        w.u16(flags);
        w.u64(wireTime(deadline));
        w.u8(static_cast<uint8_t>(p.cArgs));
        const ObjectToWire toWire = proxiesOf(link_);
        std::vector<VARIANT*> byRef;
        for (uint32_t k = 0; k < p.cArgs; ++k) {
            VARIANT* arg = &p.rgvarg[p.cArgs - 1 - k];
            const bool ref = arg->vt & VT_BYREF;
            Variant value;
            if (ref) {
                if (FAILED(VariantCopyInd(&value, arg))) return setArgErr(argErr, p.cArgs - 1 - k, DISP_E_BADVARTYPE);
                byRef.push_back(arg);
            } else if (FAILED(VariantCopy(&value, arg))) {
                return setArgErr(argErr, p.cArgs - 1 - k, DISP_E_BADVARTYPE);
            }
            w.u8(ref ? 1 : 0);
            if (const HRESULT hr = writeVariant(w, value, toWire); FAILED(hr)) return setArgErr(argErr, p.cArgs - 1 - k, hr);
        }
        std::string reply;
        if (const HRESULT hr = link_->call(w.take(), reply, deadline); FAILED(hr)) return hr;
        Reader r(reply);
        const HRESULT hr = r.i32();
        const uint32_t errIndex = r.u32();
        Variant value;
        const ObjectFromWire fromWire = proxiesFrom(link_);
        if (!readVariant(r, value, fromWire)) return RPC_E_DISCONNECTED;
        const uint8_t outs = r.u8();
        std::vector<Variant> outValues(outs);
        for (Variant& v : outValues)
            if (!readVariant(r, v, fromWire)) return RPC_E_DISCONNECTED;
        const std::string source = r.text();
        const std::string description = r.text();
        const HRESULT scode = r.i32();
        const uint16_t code = r.u16();
        if (!r.atEnd()) return RPC_E_DISCONNECTED;
        if (SUCCEEDED(hr)) {
            for (size_t i = 0; i < byRef.size() && i < outValues.size(); ++i)
                detail::storeByRef(*byRef[i], std::move(outValues[i]));
            if (result) {
                *result = static_cast<const VARIANT&>(value);
                value.vt = VT_EMPTY;  // handed over to the caller
            }
        } else if (hr == DISP_E_EXCEPTION && excepInfo) {
            *excepInfo = EXCEPINFO{};
            excepInfo->bstrSource = SysAllocStringView(source);
            excepInfo->bstrDescription = SysAllocStringView(description);
            excepInfo->wCode = code;
            excepInfo->scode = code ? 0 : FAILED(scode) ? scode : E_FAIL;
        } else if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && argErr) {
            *argErr = errIndex;
        }
        return hr;
    }

private:
    static HRESULT setArgErr(uint32_t* argErr, uint32_t index, HRESULT hr) {
        if (argErr) *argErr = index;
        return hr;
    }
    std::shared_ptr<Link> link_;
    uint32_t number_;
};

Ptr<IUnknown> proxyFor(const std::shared_ptr<Link>& link, uint32_t number) {
    if (!number) return {};
    Ptr<RemoteDispatch> proxy = make<RemoteDispatch>(link, number);
    return Ptr<IUnknown>(static_cast<IDispatch*>(proxy.get()));
}

// ---- the serving side ---------------------------------------------------------------------------

struct Registration {
    uint32_t cookie = 0;
    CLSID clsid{};
    Ptr<IUnknown> object;
};

// The objects one connected caller holds.
struct Session {
    struct Held {
        Ptr<IUnknown> identity;
        Ptr<IDispatch> dispatch;
        uint32_t handedOut = 0;
    };
    std::map<uint32_t, Held> objects;
    std::map<IUnknown*, uint32_t> numbers;
    uint32_t next = 1;

    // The caller's number of `object`, handed out once more; `counted` is the identity the hand-out
    // counts for (null for none).
    std::optional<uint32_t> handOut(IUnknown* object, Ptr<IUnknown>& counted) {
        counted = nullptr;
        if (!object) return 0u;
        Ptr<IUnknown> identity = Ptr<IUnknown>(object).query<IUnknown>();
        Ptr<IDispatch> dispatch = identity.query<IDispatch>();
        if (!dispatch) return std::nullopt;  // only dispatch objects are reachable by name
        counted = identity;
        if (auto it = numbers.find(identity.get()); it != numbers.end()) {
            ++objects[it->second].handedOut;
            return it->second;
        }
        const uint32_t number = next++;
        numbers[identity.get()] = number;
        objects[number] = Held{identity, dispatch, 1};
        return number;
    }

    Ptr<IDispatch> find(uint32_t number) const {
        auto it = objects.find(number);
        return it == objects.end() ? Ptr<IDispatch>() : it->second.dispatch;
    }

    // `counted` is the identity one hand-out went from.
    HRESULT release(uint32_t number, Ptr<IUnknown>& counted) {
        auto it = objects.find(number);
        if (it == objects.end()) return E_INVALIDARG;
        counted = it->second.identity;
        if (--it->second.handedOut == 0) {
            numbers.erase(it->second.identity.get());
            objects.erase(it);
        }
        return S_OK;
    }
};

class Table {
public:
    static Table& instance() {
        static Table* table = new Table();  // lives as long as the process: objects may be revoked late
        return *table;
    }

    HRESULT add(IUnknown* object, REFCLSID clsid, uint32_t* cookie) {
        if (!object || !cookie) return E_INVALIDARG;
        std::string why;
        // Asked again at every registration: a folder that others can now write into would hand
        // our socket's name to whoever swaps it.
        if (!ipc::RuntimeFolder::open(&why)) return E_ACCESSDENIED;
        std::lock_guard lock(mutex_);
        // A socket that was removed (or a runtime folder that changed) is made again, so that the
        // new entry can be found; callers connected to the old one are let go.
        if (server_.isOpen() && !server_.reachable()) server_.close();
        if (!server_.isOpen() &&
            !server_.open([this](ipc::CallServer::ClientId client, std::string request) { return serve(client, std::move(request)); },
                          [this](ipc::CallServer::ClientId client) { ended(client); }))
            return E_FAIL;
        *cookie = nextCookie_++;
        entries_.push_back(Registration{*cookie, clsid, Ptr<IUnknown>(object)});
        // Every class of the table, as a server opened again after a close holds none.
        for (const Registration& r : entries_) holdRegisteredLock(r.clsid);
        return S_OK;
    }

    HRESULT revoke(uint32_t cookie) {
        Ptr<IUnknown> dropped;  // released outside the lock: its destructor may call in again
        {
            std::lock_guard lock(mutex_);
            auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Registration& r) { return r.cookie == cookie; });
            if (it == entries_.end()) return E_INVALIDARG;
            dropped = std::move(it->object);
            const CLSID clsid = it->clsid;
            entries_.erase(it);
            if (std::none_of(entries_.begin(), entries_.end(), [&](const Registration& r) { return r.clsid == clsid; }))
                registeredLocks_.erase(clsid);
        }
        return S_OK;
    }

    // Closes the server: the registrations stay, unreachable, and no longer count as registered.
    void closeServer() {
        server_.close();  // outside the lock: the callers it drops are let go through countHeld
        std::lock_guard lock(mutex_);
        registeredLocks_.clear();
    }

    Ptr<IUnknown> local(REFCLSID clsid) {
        std::lock_guard lock(mutex_);
        for (const Registration& r : entries_)
            if (r.clsid == clsid) return r.object;
        return {};
    }

    // Every registration's class and what is held of its object, in registration order.
    std::vector<std::pair<CLSID, uint32_t>> classes() {
        std::vector<std::pair<CLSID, Ptr<IUnknown>>> objects;
        {
            std::lock_guard lock(mutex_);
            for (const Registration& r : entries_) objects.emplace_back(r.clsid, r.object);
        }
        std::vector<std::pair<CLSID, uint32_t>> out;
        for (const auto& [clsid, object] : objects) out.emplace_back(clsid, references(object.get()));
        return out;
    }

    HRESULT lockExternal(IUnknown* object, bool lock, bool lastUnlockReleases) {
        Ptr<IUnknown> identity = object ? Ptr<IUnknown>(object).query<IUnknown>() : Ptr<IUnknown>();
        if (!identity) return E_INVALIDARG;
        Ptr<IUnknown> dropped;  // let go outside the lock
        bool gone = false;
        std::function<void(IUnknown*)> tell;
        {
            std::lock_guard guard(mutex_);
            if (lock) {
                Count& c = counts_[identity.get()];
                ++c.locks;
                c.keep = identity;
                return S_OK;
            }
            auto it = counts_.find(identity.get());
            if (it == counts_.end() || it->second.locks == 0) return S_OK;
            if (--it->second.locks == 0) {
                dropped = std::move(it->second.keep);
                if (it->second.held == 0) {
                    counts_.erase(it);
                    gone = lastUnlockReleases;
                }
            }
            tell = released_;
        }
        if (gone && tell) tell(identity.get());
        return S_OK;
    }

    uint32_t references(IUnknown* object) {
        Ptr<IUnknown> identity = object ? Ptr<IUnknown>(object).query<IUnknown>() : Ptr<IUnknown>();
        if (!identity) return 0;
        std::lock_guard lock(mutex_);
        auto it = counts_.find(identity.get());
        return it == counts_.end() ? 0 : it->second.held + it->second.locks;
    }

    uint32_t references() {
        std::lock_guard lock(mutex_);
        uint32_t total = 0;
        for (const auto& [identity, c] : counts_) total += c.held + c.locks;
        return total;
    }

    void setReleased(std::function<void(IUnknown*)> handler) {
        std::lock_guard lock(mutex_);
        released_ = std::move(handler);
    }

    ipc::CallServer& server() { return server_; }

    void setCallsWait(std::function<bool()> wait) {
        if (!wait) {
            server_.setWait({});
            return;
        }
        server_.setWait([wait = std::move(wait)](const std::string& request) {
            // Only what reaches the objects themselves: a release is answered at once, so that a
            // script that ends meanwhile is not kept waiting for it (what the program does once the
            // last holder let go is its release handler's to put off).
            const auto op = request.empty() ? Op{} : static_cast<Op>(request[0]);
            return op == Op::Invoke && wait();
        });
    }

private:
    // Holds the class's registered lock unless held already; without it (a folder that refuses
    // it) the registration still works, and a caller that gets no answer just finds nothing.
    void holdRegisteredLock(REFCLSID clsid) {
        if (registeredLocks_.count(clsid)) return;
        ipc::NamedLock held;
        // Waits only while a caller's probe holds it for a moment.
        if (held.acquireWaiting(registeredLockName(clsid), ipc::FileLock::Mode::Shared))
            registeredLocks_.emplace(clsid, std::move(held));
    }

    // One request of a caller in another process; runs on the serving thread.
    std::optional<std::string> serve(ipc::CallServer::ClientId client, std::string request) {
        Session& session = sessions_[client];
        Reader in(request);
        Writer out;
        const auto op = static_cast<Op>(in.u8());
        switch (op) {
        case Op::Names: {
            const uint32_t number = in.u32();
            const std::string name = in.text();
            if (!in.atEnd()) return std::nullopt;
            Ptr<IDispatch> target = session.find(number);
            DISPID id = DISPID_UNKNOWN;
            const char* names[] = {name.c_str()};
            const HRESULT hr = target ? target->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id) : RPC_E_DISCONNECTED;
            out.i32(hr);
            out.i32(id);
            return out.take();
        }
        case Op::Invoke: return invoke(session, in);
        case Op::Release: {
            const uint32_t number = in.u32();
            if (!in.atEnd()) return std::nullopt;
            Ptr<IUnknown> counted;  // kept until the count is told
            out.i32(session.release(number, counted));
            if (counted) countHeld(counted.get(), -1);
            return out.take();
        }
        case Op::Active: {
            const std::string text = in.text();
            if (!in.atEnd()) return std::nullopt;
            const std::optional<GUID> clsid = GUID::parse(text);
            Ptr<IUnknown> object = clsid ? local(*clsid) : Ptr<IUnknown>();
            Ptr<IUnknown> counted;
            const std::optional<uint32_t> number = object ? session.handOut(object.get(), counted) : std::nullopt;
            if (counted) countHeld(counted.get(), +1);
            out.i32(!clsid ? CO_E_CLASSSTRING : number ? S_OK : MK_E_UNAVAILABLE);
            out.u32(number.value_or(0));
            return out.take();
        }
        case Op::List: {
            if (!in.atEnd()) return std::nullopt;
            std::vector<std::pair<CLSID, uint32_t>> all = classes();
            if (all.size() > kMaxListed) all.resize(kMaxListed);
            out.u32(static_cast<uint32_t>(all.size()));
            for (const auto& [c, references] : all) {
                out.text(c.toString());
                out.u32(references);
            }
            return out.take();
        }
        }
        return std::nullopt;  // an operation we do not know: the caller is dropped
    }

    std::optional<std::string> invoke(Session& session, Reader& in) {
        const uint32_t number = in.u32();
        const DISPID id = in.i32();
        const uint16_t flags = in.u16();
        const uint64_t deadline = in.u64();
        const uint8_t count = in.u8();
        if (!in.ok() || count > kMaxArguments) return std::nullopt;
        const ObjectFromWire fromWire = [&session](uint32_t n, bool) {
            Ptr<IDispatch> d = session.find(n);
            return Ptr<IUnknown>(d.get());
        };
        // Left to right as they came; by-reference ones point into `store`.
        std::vector<Variant> store(count);
        std::vector<bool> byRef(count);
        for (uint8_t k = 0; k < count; ++k) {
            byRef[k] = in.u8() != 0;
            if (!readVariant(in, store[k], fromWire)) return std::nullopt;
        }
        if (!in.atEnd()) return std::nullopt;
        std::vector<VARIANT> args(count);
        for (uint8_t k = 0; k < count; ++k) {
            VARIANT& a = args[count - 1 - k];
            if (!byRef[k]) {
                a = store[k];  // borrowed: `store` owns what it points at
            } else if (store[k].vt == VT_EMPTY || store[k].vt == VT_NULL) {
                a.vt = VT_BYREF | VT_VARIANT;
                a.pvarVal = &store[k];
            } else {
                a.vt = static_cast<VARTYPE>(store[k].vt | VT_BYREF);
                a.byref = &store[k].llVal;  // every scalar, BSTR and object field shares the union's start
            }
        }
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{args.data(), nullptr, count, 0};
        if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && count > 0) {
            params.rgdispidNamedArgs = &named;
            params.cNamedArgs = 1;
        }
        Writer out;
        Ptr<IDispatch> target = session.find(number);
        Variant result;
        EXCEPINFO info{};
        uint32_t argErr = 0;
        HRESULT hr = RPC_E_DISCONNECTED;
        if (wireTime(Clock::now()) >= deadline) {
            hr = RPC_E_TIMEOUT;  // its caller was told so already, and has gone
        } else if (target) {
            try {
                hr = target->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &info, &argErr);
            } catch (...) {
                hr = resultFromCurrentException();
            }
        }
        const ObjectToWire toWire = [this, &session](IUnknown* object) {
            Ptr<IUnknown> counted;
            const std::optional<uint32_t> number = session.handOut(object, counted);
            if (counted) countHeld(counted.get(), +1);
            return number;
        };
        if (SUCCEEDED(hr)) {
            Writer body, values;
            uint8_t outs = 0;
            hr = writeVariant(body, result, toWire);
            for (uint8_t k = 0; k < count && SUCCEEDED(hr); ++k) {
                if (!byRef[k]) continue;
                hr = writeVariant(values, store[k], toWire);
                ++outs;
            }
            if (SUCCEEDED(hr)) {
                out.i32(S_OK);
                out.u32(0);
                out.raw(body.take());
                out.u8(outs);
                out.raw(values.take());
                out.text("");
                out.text("");
                out.i32(S_OK);
                out.u16(0);
                return out.take();
            }
        }
        if (hr == DISP_E_EXCEPTION && info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
        out.i32(hr);
        out.u32(argErr);
        out.u16(VT_EMPTY);
        out.u8(0);
        out.text(hr == DISP_E_EXCEPTION ? std::string(bstrView(info.bstrSource)) : std::string());
        out.text(hr == DISP_E_EXCEPTION ? std::string(bstrView(info.bstrDescription)) : std::string());
        out.i32(hr == DISP_E_EXCEPTION ? info.scode : S_OK);
        out.u16(hr == DISP_E_EXCEPTION ? info.wCode : 0);
        clearExcepInfo(&info);
        return out.take();
    }

    // One reference more (+1) or fewer (-n) that callers hold of `identity`, which the caller keeps
    // alive meanwhile; the release handler is told when nothing holds it any more.
    void countHeld(IUnknown* identity, int64_t delta) {
        bool gone = false;
        std::function<void(IUnknown*)> tell;
        {
            std::lock_guard lock(mutex_);
            Count& c = counts_[identity];
            c.held = static_cast<uint32_t>(std::max<int64_t>(0, int64_t{c.held} + delta));
            if (c.held == 0 && c.locks == 0) {
                counts_.erase(identity);
                gone = delta < 0;
            }
            tell = released_;
        }
        if (gone && tell) tell(identity);
    }

    // A caller's connection ended (it let go, or died): everything it held is released.
    void ended(ipc::CallServer::ClientId client) {
        auto it = sessions_.find(client);
        if (it == sessions_.end()) return;
        Session gone = std::move(it->second);
        sessions_.erase(it);
        for (const auto& [number, held] : gone.objects) countHeld(held.identity.get(), -int64_t{held.handedOut});
    }

    struct Count {
        uint32_t held = 0;   // hand-outs to callers not yet released
        uint32_t locks = 0;  // this process's external locks
        Ptr<IUnknown> keep;  // while locked
    };

    // Guards entries_, nextCookie_, registeredLocks_, counts_ and released_; sessions_ live on the
    // serving thread.
    std::mutex mutex_;
    std::map<CLSID, ipc::NamedLock> registeredLocks_;
    std::map<IUnknown*, Count> counts_;
    std::function<void(IUnknown*)> released_;
    std::vector<Registration> entries_;
    uint32_t nextCookie_ = 1;
    std::map<ipc::CallServer::ClientId, Session> sessions_;
    ipc::CallServer server_;
};

// ---- asking other processes ---------------------------------------------------------------------

std::shared_ptr<Link> connectTo(pid_t process, std::chrono::milliseconds timeout = kLookupTimeout) {
    auto link = std::make_shared<Link>();
    link->process = process;
    if (link->connection.connect(process, timeout) != ipc::SendResult::Answered) return nullptr;
    return link;
}

// `timeout` bounds the look-up's reply: a program that is still starting answers once its event
// loop runs, and a caller that gave up by then would have been handed the object for nothing.
// RPC_E_TIMEOUT when the process took no connection or gave no answer within it (stopped, hung
// or busy), MK_E_UNAVAILABLE when it is gone or has no such object.
HRESULT activeIn(pid_t process, REFCLSID clsid, IUnknown** out, std::chrono::milliseconds timeout = kLookupTimeout) {
    auto link = std::make_shared<Link>();
    link->process = process;
    if (const ipc::SendResult connected = link->connection.connect(process, timeout);
        connected != ipc::SendResult::Answered)
        return connected == ipc::SendResult::TimedOut ? RPC_E_TIMEOUT : MK_E_UNAVAILABLE;
    Writer w;
    w.u8(static_cast<uint8_t>(Op::Active));
    w.text(clsid.toString());
    std::string reply;
    if (const ipc::SendResult answered = link->connection.call(w.take(), reply, timeout);
        answered != ipc::SendResult::Answered)
        return answered == ipc::SendResult::TimedOut ? RPC_E_TIMEOUT : MK_E_UNAVAILABLE;
    Reader r(reply);
    const HRESULT hr = r.i32();
    const uint32_t number = r.u32();
    if (!r.atEnd() || FAILED(hr) || !number) return MK_E_UNAVAILABLE;
    *out = proxyFor(link, number).detach();
    return S_OK;
}

// Whether another live process has `clsid` registered with its server open (it holds the class's
// lock); this process's own registrations are found in its table before this is asked.
bool registeredElsewhere(REFCLSID clsid) {
    for (int probe = 0; probe < kRegisteredProbes; ++probe) {
        if (probe) std::this_thread::sleep_for(kRegisteredProbePause);
        ipc::NamedLock taken;
        if (taken.acquire(registeredLockName(clsid), ipc::FileLock::Mode::Exclusive)) return false;
        if (!taken.error().empty()) return false;  // no lock to ask: nothing tells it is there
    }
    return true;
}

}  // namespace

HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, uint32_t, uint32_t* cookie) {
    return Table::instance().add(object, clsid, cookie);
}

HRESULT RevokeActiveObject(uint32_t cookie) { return Table::instance().revoke(cookie); }

HRESULT GetActiveObject(REFCLSID clsid, IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (Ptr<IUnknown> own = Table::instance().local(clsid)) {
        *out = own.detach();
        return S_OK;
    }
    bool silent = false;
    for (pid_t process : ipc::objectServerProcesses()) {
        if (process == ::getpid()) continue;
        const HRESULT hr = activeIn(process, clsid, out);
        if (SUCCEEDED(hr)) return S_OK;
        silent = silent || hr == RPC_E_TIMEOUT;
    }
    // A process that gave no answer is busy with the class only when a live process holds it
    // registered: any other silent program (another class's) leaves the class not running.
    return silent && registeredElsewhere(clsid) ? RPC_E_TIMEOUT : MK_E_UNAVAILABLE;
}

std::vector<RunningObject> RunningObjects() {
    std::vector<RunningObject> out;
    for (const auto& [c, references] : Table::instance().classes()) out.push_back(RunningObject{::getpid(), c, references});
    for (pid_t process : ipc::objectServerProcesses()) {
        if (process == ::getpid()) continue;
        std::shared_ptr<Link> link = connectTo(process);
        if (!link) continue;
        Writer w;
        w.u8(static_cast<uint8_t>(Op::List));
        std::string reply;
        if (link->connection.call(w.take(), reply, kLookupTimeout) != ipc::SendResult::Answered) continue;
        Reader r(reply);
        const uint32_t count = r.u32();
        if (count > kMaxListed) continue;
        std::vector<RunningObject> listed;
        for (uint32_t i = 0; i < count && r.ok(); ++i) {
            const std::optional<GUID> g = GUID::parse(r.text());
            const uint32_t references = r.u32();
            if (g) listed.push_back(RunningObject{process, *g, references});
        }
        if (r.atEnd()) out.insert(out.end(), listed.begin(), listed.end());
    }
    return out;
}

bool RegisterLocalServer(REFCLSID clsid, std::string_view progId, std::string_view description, std::string_view program) {
    using registry::ERROR_SUCCESS;
    using registry::HKEY_CLASSES_ROOT;
    const std::string id = clsid.toString();
    const registry::Status s = registry::transact(HKEY_CLASSES_ROOT, [&]() -> registry::Status {
        auto set = [](const std::string& path, std::string_view text) {
            registry::Key key;
            registry::Status r = registry::createKey(HKEY_CLASSES_ROOT, path, registry::KEY_ALL_ACCESS, key);
            if (r == ERROR_SUCCESS) r = key.setString("", text);
            return r;
        };
        registry::Status r = set(std::string(progId), description);
        if (r == ERROR_SUCCESS) r = set(std::string(progId) + "\\CLSID", id);
        if (r == ERROR_SUCCESS) r = set("CLSID\\" + id, description);
        if (r == ERROR_SUCCESS) r = set("CLSID\\" + id + "\\ProgID", progId);
        if (r == ERROR_SUCCESS) r = set("CLSID\\" + id + "\\LocalServer32", program);
        return r;
    });
    return s == ERROR_SUCCESS;
}

HRESULT GetOrStartObject(std::string_view progIdOrClsid, std::chrono::milliseconds wait, IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    CLSID clsid{};
    if (const HRESULT hr = CLSIDFromProgIDOrString(progIdOrClsid, &clsid); FAILED(hr)) return REGDB_E_CLASSNOTREG;
    auto take = [&](IUnknown* found) {
        Ptr<IUnknown> object = Ptr<IUnknown>::adopt(found);
        Ptr<IDispatch> dispatch = object.query<IDispatch>();
        if (!dispatch) return E_NOINTERFACE;
        *out = dispatch.detach();
        return S_OK;
    };
    const Clock::time_point deadline = Clock::now() + wait;

    // Without this lock (a folder that refuses it) callers still take turns at the start; they
    // just do not wait for each other to hold the object.
    const std::string wantedName = kWantedLockPrefix + clsid.toString();
    ipc::NamedLock wanting;
    wanting.acquireWaiting(wantedName, ipc::FileLock::Mode::Shared);

    // Looks and starts take turns across the user's processes. A caller that asks while another's
    // program is still starting waits for that one and shares it, rather than starting a second
    // program; it looks only after the starter holds the object, since a program started for
    // scripts ends when the last one lets go, and must not end on a quick second script first.
    ipc::NamedLock starting;
    const std::string lockName = kStartLockPrefix + clsid.toString();
    while (!starting.acquire(lockName, ipc::FileLock::Mode::Exclusive)) {
        if (!starting.error().empty()) return CO_E_SERVER_EXEC_FAILURE;
        if (Clock::now() >= deadline) return RPC_E_TIMEOUT;
        std::this_thread::sleep_for(kTurnPoll);
    }
    // No start is under way now: a program that holds the class and does not answer is busy
    // (stopped or hung), and no second program is started beside it: it would only find the
    // first by its single instance and end.
    IUnknown* found = nullptr;
    if (const HRESULT hr = GetActiveObject(clsid, &found); SUCCEEDED(hr))
        return take(found);
    else if (hr == RPC_E_TIMEOUT)
        return hr;

    std::string program;
    {
        registry::Key key;
        if (registry::openKey(registry::HKEY_CLASSES_ROOT, "CLSID\\" + clsid.toString() + "\\LocalServer32", registry::KEY_READ,
                              key) != registry::ERROR_SUCCESS ||
            key.getString("", program) != registry::ERROR_SUCCESS || program.empty())
            return REGDB_E_CLASSNOTREG;
    }
    // The program started here ends when its last holder lets go: this caller keeps its hold
    // until every caller that asked meanwhile has had its turn to take the object too (or its
    // own wait is over).
    auto shared = [&](HRESULT hr) {
        starting.release();
        if (!wanting.held()) return hr;
        wanting.release();
        ipc::NamedLock nobodyWaits;
        while (!nobodyWaits.acquire(wantedName, ipc::FileLock::Mode::Exclusive) && nobodyWaits.error().empty() &&
               Clock::now() < deadline)
            std::this_thread::sleep_for(kTurnPoll);
        return hr;
    };
    // Started as its own program with an argument list, never through a shell.
    std::string argv0 = program;
    std::string automation = kAutomationSwitch;
    std::string asked = clsid.toString();  // the class the program is started for
    char* argv[] = {argv0.data(), automation.data(), asked.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return CO_E_SERVER_EXEC_FAILURE;
    for (;;) {
        int status = 0;
        // A program that ended (a second instance that handed over, or one that failed) is reaped
        // and the table asked once more: the first instance may be the one that registered.
        const bool ended = child && ::waitpid(child, &status, WNOHANG) == child;
        if (ended) child = 0;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        for (pid_t process : ipc::objectServerProcesses()) {
            if (process == ::getpid()) continue;
            // The program we started is waited for as long as the start may take.
            const std::chrono::milliseconds bound = process == child ? std::max(left, kLookupTimeout) : kLookupTimeout;
            if (SUCCEEDED(activeIn(process, clsid, &found, bound))) return shared(take(found));
        }
        if (ended) return CO_E_SERVER_EXEC_FAILURE;
        if (Clock::now() >= deadline) return RPC_E_TIMEOUT;
        std::this_thread::sleep_for(kStartPoll);
    }
}

HRESULT LockObjectExternal(IUnknown* object, bool lock, bool lastUnlockReleases) {
    return Table::instance().lockExternal(object, lock, lastUnlockReleases);
}

uint32_t ExternalReferences(IUnknown* object) { return Table::instance().references(object); }

uint32_t ExternalReferences() { return Table::instance().references(); }

void SetExternalReleaseHandler(std::function<void(IUnknown* object)> handler) {
    Table::instance().setReleased(std::move(handler));
}

void SetCallTimeout(std::chrono::milliseconds timeout) { g_callTimeoutMs = std::max<int64_t>(1, timeout.count()); }

std::chrono::milliseconds CallTimeout() { return std::chrono::milliseconds(g_callTimeoutMs.load()); }

void SetCallsWait(std::function<bool()> wait) { Table::instance().setCallsWait(std::move(wait)); }

void ServeWaitingCalls() { Table::instance().server().serveWaiting(); }

ipc::CallServer& objectServer() { return Table::instance().server(); }

void CloseObjectServer() { Table::instance().closeServer(); }

pid_t processOf(IUnknown* object) {
    if (!object) return 0;
    Ptr<IRemoteObject> remote = Ptr<IUnknown>(object).query<IRemoteObject>();
    return remote ? remote->link()->process : 0;
}

}  // namespace com::remote
