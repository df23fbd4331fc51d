#pragma once
// The running object table of the user's session, and calls into the objects other processes
// registered in it.
//
// A process registers live objects under a class id (RegisterActiveObject); the table is private
// to the user: each registering process serves its own entries and objects on its object server
// socket (platform/ipc/call_channel.h) in the user's runtime folder, so another user can neither
// list nor reach them, and a process that ends takes its entries with it. GetActiveObject asks
// this process first, then every other object server of the user; an object of another process
// comes back as a proxy: an IDispatch whose GetIDsOfNames and Invoke travel to the object's own
// dispatch table (wire.h) and answer its HRESULTs (an exception's own code too), or
// RPC_E_DISCONNECTED once that process is gone. Arrays and records do not travel
// (DISP_E_BADVARTYPE). Every call waits at most CallTimeout() for its reply: RPC_E_TIMEOUT then,
// and the proxy's connection is closed (its later calls answer RPC_E_DISCONNECTED). A call carries
// that deadline, and a server that reaches it only later (it was busy or stopped) does not make it.
//
// The serving side counts, per object, the references other processes hold (each hand-out to a
// caller until that caller releases it or its connection ends, a caller that dies included) and
// the external locks this process put on it; a program started for its objects ends when the
// last of them goes (SetExternalReleaseHandler).
//
// Threads: the serving side runs where objectServer().serveReady() is called (the program's GUI
// thread, through ipc::EndpointNotifier), so remote calls reach objects on the thread that owns
// them. The table itself and the proxies may be used from any thread; one proxy's calls are
// carried one at a time.
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ipc {
class CallServer;
}

namespace com::remote {

// Registration flags; both hold a reference to the object until it is revoked (a weak
// registration locks nothing else here).
constexpr uint32_t ACTIVEOBJECT_STRONG = 0x0;
constexpr uint32_t ACTIVEOBJECT_WEAK = 0x1;

// Registers `object` under `clsid` and opens this process's object server on the first call.
// E_ACCESSDENIED when the runtime folder is refused (another user's, or others may write into
// it), E_FAIL when the server cannot open, E_INVALIDARG for a null object.
HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, uint32_t flags, uint32_t* cookie);
// E_INVALIDARG for a cookie that is not registered (or was revoked already).
HRESULT RevokeActiveObject(uint32_t cookie);
// The first object registered under `clsid`: this process's own, else another process's through
// a proxy. Each other process is given 2 s to answer. MK_E_UNAVAILABLE when none is registered;
// RPC_E_TIMEOUT when none answered with it but a live process that holds it registered gave no
// answer in time (stopped, hung or busy; a registration holds a lock per class that its process
// keeps while it lives, a stopped one included, and lets go of when it ends).
HRESULT GetActiveObject(REFCLSID clsid, IUnknown** out);

struct RunningObject {
    pid_t process = 0;
    CLSID clsid{};
    // What other processes hold of the registered object, and its external locks.
    uint32_t references = 0;
};
// Every entry of the user's table, this process's first.
std::vector<RunningObject> RunningObjects();

// Gets the object of `progIdOrClsid` from the table; when none is registered, starts the
// program the class's LocalServer32 record names (with "-Automation" and the class id, "{...}",
// it is started for) and waits up to `wait` for it to register. Looks and starts of one class
// take turns across the user's processes: a caller that asks while another's start is under way
// waits for that program and gets its object, and the caller that started it returns only once
// every caller that asked meanwhile holds the object too (or its own wait is over), so that a
// program that ends with its last holder serves them all. REGDB_E_CLASSNOTREG for an unknown
// class, CO_E_SERVER_EXEC_FAILURE when the program cannot start or ends first, RPC_E_TIMEOUT when
// it registers nothing in time, or when a program that has the class registered gives no answer
// (GetActiveObject, asked once, with no start under way): then nothing is started.
HRESULT GetOrStartObject(std::string_view progIdOrClsid, std::chrono::milliseconds wait, IDispatch** out);

// Writes HKCR\CLSID\{clsid}\LocalServer32 = `program` (and the ProgID's records) into the
// registry store, as a program does at its start to offer itself; false when the store refuses.
bool RegisterLocalServer(REFCLSID clsid, std::string_view progId, std::string_view description, std::string_view program);

// Locks `object` for this process as an outside holder would (lock true), or takes one such lock
// away. While locked, the object counts as held (ExternalReferences). When the last lock goes and
// nobody else holds the object, the release handler is told only if `lastUnlockReleases`.
// E_INVALIDARG for a null object; taking away a lock that is not there does nothing.
HRESULT LockObjectExternal(IUnknown* object, bool lock, bool lastUnlockReleases);
// References other processes hold on `object` (by identity) plus its external locks.
uint32_t ExternalReferences(IUnknown* object);
// The same over every object this process handed out or locked.
uint32_t ExternalReferences();
// Told of each object whose last outside reference went (a release, a caller that ended, the last
// external lock); runs where the release happened (the serving thread, or the unlocking one),
// after the table's own bookkeeping, so it may ask ExternalReferences. Empty: nobody is told.
void SetExternalReleaseHandler(std::function<void(IUnknown* object)> handler);

// How long a call into another process waits for its reply (for every proxy of this process);
// 30 s unless set.
void SetCallTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds CallTimeout();

// While `wait` answers true, calls into this process's objects wait unanswered, each caller's own
// deadline running (one that passes meanwhile is never made); look-ups, listings, names and
// releases are answered at once, so a script that starts meanwhile finds its object and its first
// call waits as any other does, and one that ends is not held up. `wait` is asked on the serving thread, once per such
// request; ServeWaitingCalls() (on that thread) serves what waited once it answers false. Empty:
// nothing waits.
void SetCallsWait(std::function<bool()> wait);
void ServeWaitingCalls();

// This process's object server, for its event loop to serve (open once something registered).
ipc::CallServer& objectServer();
// Drops every caller and removes the server's socket, as a program does before it ends; the
// registrations stay, and the next registration opens the server again.
void CloseObjectServer();

// The process a proxy's object lives in; 0 for an object of this process.
pid_t processOf(IUnknown* object);

}  // namespace com::remote
