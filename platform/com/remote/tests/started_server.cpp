// A program the remote tests start through its class's LocalServer32 record, as a script starts a
// program for its objects: given "-Automation {class id}", it notes its process id in
// "started.txt" of its home (TORVEK_HOME), takes a moment to come up as a program does, registers one
// object under that class and serves it until nobody outside holds it any more (or a minute
// has passed, should its test have died).
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "platform/com/remote/running_objects.h"
#include "platform/ipc/call_channel.h"

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

class Started : public com::Object<Started, com::IDispatch> {
public:
    int32_t process() { return static_cast<int32_t>(::getpid()); }
    static constexpr auto members = com::members(com::property(1, "Process", &Started::process));
};

std::atomic<bool> g_letGo{false};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "-Automation") return 2;
    const std::optional<com::GUID> clsid = com::GUID::parse(argv[2]);
    const char* home = std::getenv("TORVEK_HOME");
    if (!clsid || !home) return 2;
    std::ofstream(std::string(home) + "/started.txt", std::ios::app) << ::getpid() << '\n';
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    com::remote::SetExternalReleaseHandler([](com::IUnknown*) { g_letGo = true; });
    com::Ptr<Started> object = com::make<Started>();
    uint32_t cookie = 0;
    if (com::FAILED(com::remote::RegisterActiveObject(static_cast<com::IDispatch*>(object.get()), *clsid,
                                                      com::remote::ACTIVEOBJECT_WEAK, &cookie)))
        return 3;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!g_letGo && std::chrono::steady_clock::now() < until)
        com::remote::objectServer().serveFor(std::chrono::milliseconds(200));
    com::remote::CloseObjectServer();
    return 0;
}
