// Objects of another process, reached through the user's running object table: a forked child
// registers a small object and serves it; the test attaches, drives it by name, makes bad calls
// and calls that die half way, and the child keeps answering.
#include "platform/com/remote/running_objects.h"

#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "platform/com/safearray.h"
#include "platform/ipc/call_channel.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/paths/data_root.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using com::FAILED;
using com::HRESULT;
using com::SUCCEEDED;
using com::Ptr;
using com::Variant;

constexpr com::CLSID kCounterClass = com::guid("{8E2D4C61-3B7A-4F19-A0C5-6D1E9B2F7A43}");
constexpr com::CLSID kNobodysClass = com::guid("{8E2D4C61-3B7A-4F19-A0C5-6D1E9B2F7A44}");

std::atomic<int> g_children{0};
// In the serving child: how often the table told of an object nobody outside holds any more.
std::atomic<int> g_released{0};

class Child : public com::Object<Child, com::IDispatch> {
public:
    explicit Child(std::string label) : label_(std::move(label)) { ++g_children; }
    ~Child() override { --g_children; }
    std::string label() { return label_; }
    static constexpr auto members = com::members(com::property(1, "Label", &Child::label));

private:
    std::string label_;
};

class Counter : public com::Object<Counter, com::IDispatch> {
public:
    int32_t value() { return value_; }
    void setValue(int32_t v) { value_ = v; }
    bool getPair(int32_t& a, int32_t& b) {
        a = value_;
        b = value_ * 2;
        return true;
    }
    Ptr<com::IDispatch> child() { return Ptr<com::IDispatch>(com::make<Child>("child of " + std::to_string(value_)).get()); }
    int32_t children() { return g_children; }
    void fail() { throw com::DispatchException("the counter refuses"); }
    void revoke() { com::remote::RevokeActiveObject(cookie); }
    std::string echo(std::string text) { return text; }
    // What other processes hold of this object, of everything, and the releases told so far.
    int32_t held() { return static_cast<int32_t>(com::remote::ExternalReferences(static_cast<com::IDispatch*>(this))); }
    int32_t heldAll() { return static_cast<int32_t>(com::remote::ExternalReferences()); }
    int32_t released() { return g_released; }
    void lock(bool on) { com::check(com::remote::LockObjectExternal(static_cast<com::IDispatch*>(this), on, true)); }
    void refuse() { throw com::OleException(com::DISP_E_OVERFLOW); }
    // A call that never answers, as a program that hangs.
    void stall() {
        for (;;) ::pause();
    }

    uint32_t cookie = 0;
    static constexpr auto members = com::members(
        com::property(1, "Value", &Counter::value, &Counter::setValue),
        com::method(2, "GetPair", &Counter::getPair),
        com::property(3, "Child", &Counter::child),
        com::property(4, "Children", &Counter::children),
        com::method(5, "Fail", &Counter::fail),
        com::method(6, "Revoke", &Counter::revoke),
        com::method(7, "Echo", &Counter::echo),
        com::property(8, "Held", &Counter::held),
        com::property(9, "HeldAll", &Counter::heldAll),
        com::property(10, "Released", &Counter::released),
        com::method(11, "Lock", &Counter::lock),
        com::method(12, "Refuse", &Counter::refuse),
        com::method(13, "Stall", &Counter::stall));

private:
    int32_t value_ = 7;
};

// The serving process: registers a counter and serves until its parent ends it; with
// `openToOthers` its runtime folder and socket are open to every user, so that only the server's
// own check of its callers keeps another user out.
[[noreturn]] void serveCounter(bool openToOthers = false) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (openToOthers) ipc::openRuntimeFolderToOthersForTests();
    com::remote::SetExternalReleaseHandler([](com::IUnknown*) { ++g_released; });
    Ptr<Counter> counter = com::make<Counter>();
    const HRESULT hr = com::remote::RegisterActiveObject(static_cast<com::IDispatch*>(counter.get()), kCounterClass,
                                                          com::remote::ACTIVEOBJECT_WEAK, &counter->cookie);
    if (FAILED(hr)) ::_exit(3);
    for (;;) com::remote::objectServer().serveFor(std::chrono::milliseconds(500));
}

class RemoteObjects : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = ::fork();
        ASSERT_GE(server_, 0);
        if (server_ == 0) serveCounter();
        // Until the child's registration is there (it ends the wait by failing too).
        for (;;) {
            com::IUnknown* found = nullptr;
            if (SUCCEEDED(com::remote::GetActiveObject(kCounterClass, &found))) {
                counter_ = Ptr<com::IUnknown>::adopt(found).query<com::IDispatch>();
                break;
            }
            int status = 0;
            ASSERT_NE(::waitpid(server_, &status, WNOHANG), server_) << "the serving child ended";
            ::usleep(10000);
        }
        ASSERT_TRUE(counter_);
    }
    void TearDown() override {
        counter_ = nullptr;
        if (server_ > 0) {
            ::kill(server_, SIGKILL);
            ::waitpid(server_, nullptr, 0);
        }
    }

    com::DISPID id(const char* name) { return com::dispidOf(counter_.get(), name); }

    HRESULT invoke(com::DISPID dispid, uint16_t flags, std::vector<Variant> leftToRight, Variant* result = nullptr,
                   com::EXCEPINFO* info = nullptr) {
        std::vector<Variant> args(leftToRight.rbegin(), leftToRight.rend());
        com::DISPID named = com::DISPID_PROPERTYPUT;
        com::DISPPARAMS params{args.data(), nullptr, static_cast<uint32_t>(args.size()), 0};
        if (flags & com::DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &named;
            params.cNamedArgs = 1;
        }
        uint32_t argErr = 0;
        return counter_->Invoke(dispid, com::GUID_NULL, 0, flags, &params, result, info, &argErr);
    }

    pid_t server_ = 0;
    Ptr<com::IDispatch> counter_;
};

TEST_F(RemoteObjects, AnotherProcessDrivesTheObjectByNameThroughItsOwnTable) {
    EXPECT_EQ(com::remote::processOf(counter_.get()), server_);
    EXPECT_EQ(com::getProperty(counter_.get(), id("value")).toInt32(), 7) << "names match without case";
    com::putProperty(counter_.get(), id("Value"), int32_t{21});
    EXPECT_EQ(com::getProperty(counter_.get(), id("Value")).toInt32(), 21);

    int32_t a = 0, b = 0;
    EXPECT_TRUE(com::call(counter_.get(), id("GetPair"), Variant::ref(&a), Variant::ref(&b)).toBool());
    EXPECT_EQ(a, 21) << "out arguments come back";
    EXPECT_EQ(b, 42);
    EXPECT_EQ(com::call(counter_.get(), id("Echo"), std::string("地図 \0 end", 13)).toString(), std::string("地図 \0 end", 13));

    // An object handed out by a call is reached the same way, and let go when its proxy goes.
    {
        Ptr<com::IDispatch> child = com::getProperty(counter_.get(), id("Child")).toDispatch();
        ASSERT_TRUE(child);
        EXPECT_EQ(com::remote::processOf(child.get()), server_);
        EXPECT_EQ(com::getProperty(child.get(), com::dispidOf(child.get(), "Label")).toString(), "child of 21");
        EXPECT_EQ(com::getProperty(counter_.get(), id("Children")).toInt32(), 1);
    }
    EXPECT_EQ(com::getProperty(counter_.get(), id("Children")).toInt32(), 0) << "released with its proxy";
}

TEST_F(RemoteObjects, TheTableListsAnEntryWhileItIsRegisteredAndNotAfterItsRevoked) {
    auto listed = [&] {
        int n = 0;
        for (const com::remote::RunningObject& r : com::remote::RunningObjects())
            if (r.process == server_ && r.clsid == kCounterClass) ++n;
        return n;
    };
    EXPECT_EQ(listed(), 1);
    com::call(counter_.get(), id("Revoke"));
    EXPECT_EQ(listed(), 0);
    com::IUnknown* found = nullptr;
    EXPECT_EQ(com::remote::GetActiveObject(kCounterClass, &found), com::MK_E_UNAVAILABLE);
    EXPECT_EQ(com::remote::GetActiveObject(kNobodysClass, &found), com::MK_E_UNAVAILABLE);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(com::getProperty(counter_.get(), id("Value")).toInt32(), 7) << "a held object still answers";
}

TEST_F(RemoteObjects, BadCallsAnswerTheirResultsAndTheObjectGoesOnAnswering) {
    com::SafeArray array(com::VT_I4, 2);
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    const Case cases[] = {
        {"unknown name",
         [&] {
             com::DISPID unknown = 0;
             const char* names[] = {"NoSuchMember"};
             return counter_->GetIDsOfNames(com::GUID_NULL, names, 1, 0, &unknown);
         },
         com::DISP_E_UNKNOWNNAME},
        {"unknown dispatch id", [&] { return invoke(99, com::DISPATCH_METHOD, {}); }, com::DISP_E_MEMBERNOTFOUND},
        {"text where a number goes", [&] { return invoke(1, com::DISPATCH_PROPERTYPUT, {Variant("many")}); },
         com::DISP_E_TYPEMISMATCH},
        {"an out argument given by value", [&] { return invoke(2, com::DISPATCH_METHOD, {Variant(int32_t{1}), Variant(int32_t{2})}); },
         com::DISP_E_TYPEMISMATCH},
        {"too few arguments", [&] { return invoke(2, com::DISPATCH_METHOD, {}); }, com::DISP_E_PARAMNOTOPTIONAL},
        {"an array does not travel", [&] { return invoke(7, com::DISPATCH_METHOD, {Variant(std::move(array))}); },
         com::DISP_E_BADVARTYPE},
        {"the callee's own result code comes with its exception",
         [&] {
             com::EXCEPINFO info{};
             const HRESULT hr = invoke(12, com::DISPATCH_METHOD, {}, nullptr, &info);
             EXPECT_EQ(info.scode, com::DISP_E_OVERFLOW);
             com::clearExcepInfo(&info);
             return hr;
         },
         com::DISP_E_EXCEPTION},
        {"the callee's exception",
         [&] {
             com::EXCEPINFO info{};
             const HRESULT hr = invoke(5, com::DISPATCH_METHOD, {}, nullptr, &info);
             EXPECT_EQ(com::bstrView(info.bstrDescription), "the counter refuses");
             com::clearExcepInfo(&info);
             return hr;
         },
         com::DISP_E_EXCEPTION},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
        EXPECT_EQ(com::getProperty(counter_.get(), id("Value")).toInt32(), 7) << "after " << c.what;
    }
}

// The socket address of process `pid`'s object server. Where the run folder's path is longer than
// an address holds (a deep temporary folder), it is reached through the folder's open descriptor,
// as the suite's own ends reach it; the folder stays open as long as the address is used.
struct ServerAddress {
    std::optional<ipc::RuntimeFolder> folder = ipc::RuntimeFolder::open();
    std::string path;
    sockaddr_un address{};
    explicit ServerAddress(pid_t pid) {
        address.sun_family = AF_UNIX;
        if (!folder) return;
        path = folder->entryPath(ipc::objectServerEntry(pid), sizeof address.sun_path - 1);
        path.copy(address.sun_path, sizeof address.sun_path - 1);
    }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// Raw bytes to the serving child's socket, as a broken or dying caller sends them.
int rawConnection(pid_t server) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const ServerAddress at(server);
    EXPECT_EQ(::connect(fd, at.get(), sizeof at.address), 0) << at.path;
    return fd;
}

TEST_F(RemoteObjects, CallersThatBreakOffOrDieLeaveTheServerAnswering) {
    // A frame cut short by its sender's end; a length above the cap; an operation nobody knows.
    const std::string halfFrame = std::string("\x10\x00\x00\x00\x02", 5);
    const std::string oversized = std::string("\xFF\xFF\xFF\x7F", 4);
    const std::string unknownOp = ipc::encodeCallFrame(std::string("\x63", 1));
    const std::string* sent[] = {&halfFrame, &oversized, &unknownOp};
    for (const std::string* bytes : sent) {
        const int fd = rawConnection(server_);
        ASSERT_EQ(::send(fd, bytes->data(), bytes->size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes->size()));
        if (bytes != &halfFrame) {
            char c;
            EXPECT_EQ(::recv(fd, &c, 1, 0), 0) << "dropped without a reply";
        }
        ::close(fd);
    }

    // A caller that holds an object and dies in the middle of a call: what it held is let go.
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        com::IUnknown* found = nullptr;
        if (FAILED(com::remote::GetActiveObject(kCounterClass, &found))) ::_exit(2);
        Ptr<com::IDispatch> counter = Ptr<com::IUnknown>::adopt(found).query<com::IDispatch>();
        com::Variant child = com::getProperty(counter.get(), 3);
        if (!child.toDispatch()) ::_exit(3);
        // Sent, never read: the process is gone before the reply can reach it.
        const int fd = rawConnection(server_);
        const std::string list = ipc::encodeCallFrame(std::string("\x05", 1));
        ::_exit(::send(fd, list.data(), list.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(list.size()) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(caller, &status, 0), caller);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    int children = -1;
    for (int tries = 0; tries < 100 && children != 0; ++tries)
        children = com::getProperty(counter_.get(), id("Children")).toInt32();
    EXPECT_EQ(children, 0) << "the dead caller's child object was let go";
    EXPECT_EQ(com::getProperty(counter_.get(), id("Value")).toInt32(), 7);
}

TEST_F(RemoteObjects, TheTableCountsWhatOtherProcessesHoldAndACallerThatDiesLetsGo) {
    auto held = [&] { return com::getProperty(counter_.get(), id("Held")).toInt32(); };
    auto heldAll = [&] { return com::getProperty(counter_.get(), id("HeldAll")).toInt32(); };
    auto listed = [&] {
        for (const com::remote::RunningObject& r : com::remote::RunningObjects())
            if (r.process == server_ && r.clsid == kCounterClass) return static_cast<int>(r.references);
        return -1;
    };
    EXPECT_EQ(held(), 1) << "this process's proxy";
    EXPECT_EQ(listed(), 1);
    {
        Ptr<com::IDispatch> child = com::getProperty(counter_.get(), id("Child")).toDispatch();
        Ptr<com::IDispatch> again = com::getProperty(counter_.get(), id("Child")).toDispatch();
        EXPECT_EQ(heldAll(), 3) << "each hand-out counts";
    }
    EXPECT_EQ(heldAll(), 1) << "released with the proxies";
    EXPECT_EQ(com::getProperty(counter_.get(), id("Released")).toInt32(), 2) << "each child told once";

    // An external lock counts as a holder, once per lock; its removal tells nobody while we hold it.
    com::call(counter_.get(), id("Lock"), true);
    EXPECT_EQ(held(), 2);
    EXPECT_EQ(listed(), 2);
    com::call(counter_.get(), id("Lock"), false);
    EXPECT_EQ(held(), 1);
    EXPECT_EQ(com::getProperty(counter_.get(), id("Released")).toInt32(), 2);

    // A caller that takes the counter and a child and dies without letting go.
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        com::IUnknown* found = nullptr;
        if (FAILED(com::remote::GetActiveObject(kCounterClass, &found))) ::_exit(2);
        Ptr<com::IDispatch> counter = Ptr<com::IUnknown>::adopt(found).query<com::IDispatch>();
        com::Variant child = com::getProperty(counter.get(), 3);
        if (!child.toDispatch()) ::_exit(3);
        const bool sees = com::getProperty(counter.get(), 9).toInt32() == 3;
        ::kill(::getpid(), SIGKILL);  // no destructor, no release: the connection just ends
        ::_exit(sees ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(caller, &status, 0), caller);
    ASSERT_TRUE(WIFSIGNALED(status));
    int all = -1;
    for (int tries = 0; tries < 100 && all != 1; ++tries) all = heldAll();
    EXPECT_EQ(all, 1) << "what the dead caller held was let go";
    EXPECT_EQ(held(), 1);
    EXPECT_EQ(com::getProperty(counter_.get(), id("Released")).toInt32(), 3) << "its child's last holder went";
}

TEST_F(RemoteObjects, ACallThatGetsNoAnswerInTimeIsAnErrorAndItsProxyIsLetGo) {
    const std::chrono::milliseconds before = com::remote::CallTimeout();
    EXPECT_EQ(before, std::chrono::seconds(30)) << "a call waits half a minute unless told otherwise";
    com::remote::SetCallTimeout(std::chrono::milliseconds(300));
    EXPECT_EQ(invoke(13, com::DISPATCH_METHOD, {}), com::RPC_E_TIMEOUT);
    EXPECT_EQ(invoke(1, com::DISPATCH_PROPERTYGET, {}), com::RPC_E_DISCONNECTED) << "a late reply is never taken for the next";
    com::remote::SetCallTimeout(before);
    EXPECT_EQ(com::remote::CallTimeout(), before);
}

TEST_F(RemoteObjects, ACallItsCallerGaveUpOnIsNotCarriedOutWhenTheServerWakes) {
    // A second proxy of the counter, on a connection of its own.
    com::IUnknown* found = nullptr;
    ASSERT_EQ(com::remote::GetActiveObject(kCounterClass, &found), com::S_OK);
    Ptr<com::IDispatch> other = Ptr<com::IUnknown>::adopt(found).query<com::IDispatch>();
    ASSERT_TRUE(other);
    auto held = [&] { return com::getProperty(counter_.get(), id("Held")).toInt32(); };
    ASSERT_EQ(held(), 2);
    const com::DISPID valueId = id("Value");  // asked while the server still answers

    // The server stops (a program busy elsewhere, or stopped); the call times out on our side.
    const std::chrono::milliseconds before = com::remote::CallTimeout();
    com::remote::SetCallTimeout(std::chrono::milliseconds(300));
    ASSERT_EQ(::kill(server_, SIGSTOP), 0);
    Variant value(int32_t{99});
    com::DISPID named = com::DISPID_PROPERTYPUT;
    com::DISPPARAMS params{&value, &named, 1, 1};
    EXPECT_EQ(other->Invoke(valueId, com::GUID_NULL, 0, com::DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
              com::RPC_E_TIMEOUT);
    ASSERT_EQ(::kill(server_, SIGCONT), 0);
    com::remote::SetCallTimeout(before);

    // Once the server has read the abandoned call and the end of its connection (the counter held
    // by this process's proxy alone again), the value is what it was.
    int count = -1;
    for (int tries = 0; tries < 100 && count != 1; ++tries) count = held();
    ASSERT_EQ(count, 1) << "the server saw the abandoned connection end";
    EXPECT_EQ(com::getProperty(counter_.get(), id("Value")).toInt32(), 7)
        << "the call its caller gave up on was not made";
}

// A program that has the class registered but is stopped (or hung) answers nothing: a caller is
// told it is busy, not that nothing runs, and nothing is started beside it; once it has ended, the
// class is simply not running.
TEST_F(RemoteObjects, AStoppedProgramIsBusyForItsClassAndNoSecondOneIsStarted) {
    // The class's record names a program that notes each start.
    ASSERT_TRUE(com::remote::RegisterLocalServer(kCounterClass, "TorvekTest.Counter", "counter", STARTED_SERVER));
    const std::filesystem::path startedList = std::filesystem::path(std::getenv("TORVEK_HOME")) / "started.txt";
    std::filesystem::remove(startedList);
    counter_ = nullptr;
    ASSERT_EQ(::kill(server_, SIGSTOP), 0);
    com::IUnknown* found = nullptr;
    EXPECT_EQ(com::remote::GetActiveObject(kCounterClass, &found), com::RPC_E_TIMEOUT)
        << "registered and alive, but silent";
    EXPECT_EQ(com::remote::GetActiveObject(kNobodysClass, &found), com::MK_E_UNAVAILABLE)
        << "a silent program makes only its own classes busy";
    com::IDispatch* made = nullptr;
    EXPECT_EQ(com::remote::GetOrStartObject(kCounterClass.toString(), std::chrono::seconds(20), &made),
              com::RPC_E_TIMEOUT);
    Ptr<com::IDispatch> started = Ptr<com::IDispatch>::adopt(made);
    EXPECT_FALSE(std::filesystem::exists(startedList)) << "no second program was started";
    ASSERT_EQ(::kill(server_, SIGCONT), 0);
    EXPECT_EQ(com::remote::GetActiveObject(kCounterClass, &found), com::S_OK) << "awake, it answers again";
    Ptr<com::IUnknown>::adopt(found);

    // Stopped and then gone: nothing holds the class any more.
    ASSERT_EQ(::kill(server_, SIGSTOP), 0);
    ASSERT_EQ(::kill(server_, SIGKILL), 0);
    ASSERT_EQ(::waitpid(server_, nullptr, 0), server_);
    server_ = 0;
    EXPECT_EQ(com::remote::GetActiveObject(kCounterClass, &found), com::MK_E_UNAVAILABLE);
}

// Two scripts that ask for a class's object at the same moment while no program serves it: one
// program starts, and both get its object.
TEST(RunningObjectTable, TwoScriptsAskingAtOnceShareTheOneProgramStartedForThem) {
    constexpr com::CLSID kStartedClass = com::guid("{8E2D4C61-3B7A-4F19-A0C5-6D1E9B2F7A45}");
    constexpr const char* kProgId = "TorvekTest.Started";
    ASSERT_TRUE(com::remote::RegisterLocalServer(kStartedClass, kProgId, "started for a test", STARTED_SERVER));
    const std::filesystem::path startedList = std::filesystem::path(std::getenv("TORVEK_HOME")) / "started.txt";
    std::atomic<int> waiting{2};
    HRESULT results[2] = {com::E_FAIL, com::E_FAIL};
    Ptr<com::IDispatch> objects[2];
    {
        std::vector<std::thread> scripts;
        for (int i = 0; i < 2; ++i)
            scripts.emplace_back([&, i] {
                --waiting;
                while (waiting > 0) std::this_thread::yield();
                com::IDispatch* made = nullptr;
                results[i] = com::remote::GetOrStartObject(kProgId, std::chrono::seconds(30), &made);
                objects[i] = Ptr<com::IDispatch>::adopt(made);
            });
        for (std::thread& t : scripts) t.join();
    }
    std::vector<pid_t> started;
    {
        std::ifstream in(startedList);
        for (pid_t pid = 0; in >> pid;) started.push_back(pid);
    }
    EXPECT_EQ(results[0], com::S_OK);
    EXPECT_EQ(results[1], com::S_OK);
    EXPECT_EQ(started.size(), 1u) << "one program started";
    if (objects[0] && objects[1]) {
        EXPECT_EQ(com::remote::processOf(objects[0].get()), com::remote::processOf(objects[1].get())) << "and shared";
        EXPECT_EQ(com::getProperty(objects[1].get(), com::dispidOf(objects[1].get(), "Process")).toInt32(),
                  com::remote::processOf(objects[0].get()));
    }
    objects[0] = nullptr;
    objects[1] = nullptr;
    for (pid_t pid : started) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

// Scripts that ask at the same moment while no program serves the class, each letting go as soon
// as it has read what it wanted: the program, which ends when its last holder lets go, is started
// once and serves them all, the later ones not left to find it gone and start another.
TEST(RunningObjectTable, ScriptsAskingAtOnceThatLetGoAtOnceAreAllServedByOneProgram) {
    constexpr com::CLSID kStartedClass = com::guid("{8E2D4C61-3B7A-4F19-A0C5-6D1E9B2F7A46}");
    constexpr const char* kProgId = "TorvekTest.StartedQuick";
    constexpr int kScripts = 3;
    ASSERT_TRUE(com::remote::RegisterLocalServer(kStartedClass, kProgId, "started for a test", STARTED_SERVER));
    const std::filesystem::path startedList = std::filesystem::path(std::getenv("TORVEK_HOME")) / "started.txt";
    std::filesystem::remove(startedList);
    std::atomic<int> waiting{kScripts};
    HRESULT results[kScripts];
    int32_t served[kScripts] = {};
    {
        std::vector<std::thread> scripts;
        for (int i = 0; i < kScripts; ++i)
            scripts.emplace_back([&, i] {
                --waiting;
                while (waiting > 0) std::this_thread::yield();
                com::IDispatch* made = nullptr;
                results[i] = com::remote::GetOrStartObject(kProgId, std::chrono::seconds(30), &made);
                const Ptr<com::IDispatch> object = Ptr<com::IDispatch>::adopt(made);
                if (object)
                    served[i] = com::getProperty(object.get(), com::dispidOf(object.get(), "Process")).toInt32();
            });
        for (std::thread& t : scripts) t.join();
    }
    std::vector<pid_t> started;
    {
        std::ifstream in(startedList);
        for (pid_t pid = 0; in >> pid;) started.push_back(pid);
    }
    for (pid_t pid : started) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ASSERT_EQ(started.size(), 1u) << "one program started";
    for (int i = 0; i < kScripts; ++i) {
        EXPECT_EQ(results[i], com::S_OK) << i;
        EXPECT_EQ(served[i], started.front()) << "script " << i << " served by it";
    }
}

// A program that holds the class registered and gives no answer, with no start under way, is told
// busy after one look, as to a caller that only attaches: it is not asked a second time. The
// program's socket is taken over by one that lets callers in and never answers, counting them.
TEST(RunningObjectTable, ASilentProgramIsAskedOnceBeforeItIsToldBusy) {
    ASSERT_TRUE(com::remote::RegisterLocalServer(kCounterClass, "TorvekTest.Counter", "counter", STARTED_SERVER));
    const std::filesystem::path startedList = std::filesystem::path(std::getenv("TORVEK_HOME")) / "started.txt";
    std::filesystem::remove(startedList);
    int report[2], go[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t silent = ::fork();
    ASSERT_GE(silent, 0);
    if (silent == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        Ptr<Counter> counter = com::make<Counter>();
        if (FAILED(com::remote::RegisterActiveObject(static_cast<com::IDispatch*>(counter.get()), kCounterClass,
                                                     com::remote::ACTIVEOBJECT_WEAK, &counter->cookie)))
            ::_exit(3);
        const ServerAddress at(::getpid());
        ::unlink(at.path.c_str());
        const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(listening, at.get(), sizeof at.address) != 0 || ::listen(listening, 16) != 0) ::_exit(4);
        (void)!::write(report[1], "r", 1);
        char c = 0;
        (void)!::read(go[0], &c, 1);
        // Every caller that knocked is in the queue by now.
        ::fcntl(listening, F_SETFL, O_NONBLOCK);
        char knocked = 0;
        while (::accept(listening, nullptr, nullptr) >= 0) ++knocked;
        (void)!::write(report[1], &knocked, 1);
        ::_exit(0);
    }
    char ready = 0;
    ASSERT_EQ(::read(report[0], &ready, 1), 1);
    com::IDispatch* made = nullptr;
    EXPECT_EQ(com::remote::GetOrStartObject(kCounterClass.toString(), std::chrono::seconds(20), &made),
              com::RPC_E_TIMEOUT);
    Ptr<com::IDispatch>::adopt(made);
    (void)!::write(go[1], "g", 1);
    char knocked = -1;
    ASSERT_EQ(::read(report[0], &knocked, 1), 1);
    EXPECT_EQ(knocked, 1) << "one look";
    EXPECT_FALSE(std::filesystem::exists(startedList)) << "and no second program";
    ::kill(silent, SIGKILL);
    ::waitpid(silent, nullptr, 0);
    for (int fd : {report[0], report[1], go[0], go[1]}) ::close(fd);
}

// What a child running as an unprivileged user reached of a server open to everyone: 0 when the
// server refused it everything.
int asOtherUser(pid_t server) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 10;
    ipc::openRuntimeFolderToOthersForTests();
    for (const com::remote::RunningObject& r : com::remote::RunningObjects())
        if (r.process == server) return 11;
    com::IUnknown* found = nullptr;
    if (com::remote::GetActiveObject(kCounterClass, &found) != com::MK_E_UNAVAILABLE) return 12;
    // Raw frames: a listing, then a look-up of the counter. The socket lets us in; the server
    // must drop us unanswered.
    const std::string frames[] = {ipc::encodeCallFrame(std::string("\x05", 1)),
                                  ipc::encodeCallFrame(std::string("\x04", 1) + std::string("\x26\0\0\0", 4) +
                                                       kCounterClass.toString())};
    for (const std::string& frame : frames) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const ServerAddress at(server);
        if (::connect(fd, at.get(), sizeof at.address) != 0) return 13;
        if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size())) {
            char answer[4];
            const ssize_t n = ::recv(fd, answer, sizeof answer, MSG_WAITALL);
            if (n > 0) return 14;
        }
        ::close(fd);
    }
    return 0;
}

TEST(RunningObjectTable, AnotherUserCanNeitherListNorCallTheObjects) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    // The data root is the owner's alone; opened so that only the server decides.
    ::chmod(std::getenv("TORVEK_HOME"), 0755);
    const pid_t server = ::fork();
    ASSERT_GE(server, 0);
    if (server == 0) serveCounter(true);
    // Until the child's registration is there, as its own user sees it (in a child of ours: this
    // process keeps refusing folders others can write into).
    const pid_t owner = ::fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
        ipc::openRuntimeFolderToOthersForTests();
        for (int tries = 0; tries < 1000; ++tries) {
            for (const com::remote::RunningObject& r : com::remote::RunningObjects())
                if (r.process == server && r.clsid == kCounterClass) ::_exit(0);
            ::usleep(10000);
        }
        ::_exit(1);
    }
    int ownerStatus = 0;
    ASSERT_EQ(::waitpid(owner, &ownerStatus, 0), owner);
    ASSERT_TRUE(WIFEXITED(ownerStatus) && WEXITSTATUS(ownerStatus) == 0) << "the owner lists the counter";
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) ::_exit(asOtherUser(server));
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no user change, 11 listed, 12 found, 13 no connection, 14 answered";
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
}

TEST(RunningObjectTable, ARegistrationInAFolderOthersCanWriteIntoIsRefused) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::filesystem::create_directories(paths::runtimeDir());
        std::filesystem::permissions(paths::runtimeDir(), std::filesystem::perms::all);
        Ptr<Counter> counter = com::make<Counter>();
        uint32_t cookie = 0;
        const HRESULT hr = com::remote::RegisterActiveObject(static_cast<com::IDispatch*>(counter.get()), kCounterClass,
                                                              com::remote::ACTIVEOBJECT_WEAK, &cookie);
        ::_exit(hr == com::E_ACCESSDENIED ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "E_ACCESSDENIED";
}

}  // namespace
