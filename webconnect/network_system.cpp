#include "webconnect/network_system.h"

#include "platform/registry/registry.h"

#include <atomic>
#include <mutex>
#include <string>

namespace webconnect {
namespace {

class DialUpStandIn : public NetworkSystem {
public:
    bool connectedState(uint32_t& flags) override {
        flags = dialledUp_ ? INTERNET_CONNECTION_MODEM : INTERNET_CONNECTION_LAN;
        return true;
    }
    bool autodial() override {
        if (!defaultEntryExists()) return false;
        dialledUp_ = true;
        return true;
    }
    bool hangUp() override {
        dialledUp_ = false;
        return true;
    }

private:
    // With InternetProfile set to "Office", the key RemoteAccess\Profile\Office must open; a
    // missing value, an empty name or a missing key each give false.
    static bool defaultEntryExists() {
        registry::Key remote;
        if (registry::openKey(registry::HKEY_CURRENT_USER, "RemoteAccess", registry::KEY_READ, remote) !=
            registry::ERROR_SUCCESS)
            return false;
        std::string entry;
        if (remote.getString("InternetProfile", entry) != registry::ERROR_SUCCESS || entry.empty()) return false;
        // The entry's name is a key name, never a path.
        if (entry.find('\\') != std::string::npos) return false;
        registry::Key profile;
        return registry::openKey(remote, "Profile\\" + entry, registry::KEY_READ, profile) == registry::ERROR_SUCCESS;
    }

    // Atomic because callers use the system after networkSystem() has released g_mutex.
    std::atomic<bool> dialledUp_{false};
};

std::mutex g_mutex;
std::shared_ptr<NetworkSystem> g_injected;

std::shared_ptr<NetworkSystem> standIn() {
    static const std::shared_ptr<NetworkSystem> s = std::make_shared<DialUpStandIn>();
    return s;
}

}  // namespace

// Returned by value: the caller's shared_ptr keeps the system alive if setNetworkSystem replaces
// it meanwhile.
std::shared_ptr<NetworkSystem> networkSystem() {
    std::lock_guard lock(g_mutex);
    return g_injected ? g_injected : standIn();
}

void setNetworkSystem(std::shared_ptr<NetworkSystem> system) {
    std::lock_guard lock(g_mutex);
    g_injected = std::move(system);
}

}  // namespace webconnect
