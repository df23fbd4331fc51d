#pragma once
// What the connection object asks of the system: whether an internet connection exists and of
// which kind, dialling the default dial-up entry, hanging up. The stand-in used unless a test
// injects another:
//   - the network is taken as reachable: a connection always exists, through the network card
//     (INTERNET_CONNECTION_LAN) unless a dial-up connection is up (INTERNET_CONNECTION_MODEM);
//   - dial-up entries come from the registry store: HKEY_CURRENT_USER "RemoteAccess\Profile\<entry>",
//     the default one named by "InternetProfile" under "RemoteAccess"; dialling succeeds when the
//     default entry exists and marks the connection up, hanging up marks it down.
#include <cstdint>
#include <memory>

namespace webconnect {

inline constexpr uint32_t INTERNET_CONNECTION_MODEM = 0x01;
inline constexpr uint32_t INTERNET_CONNECTION_LAN = 0x02;
inline constexpr uint32_t INTERNET_CONNECTION_PROXY = 0x04;

class NetworkSystem {
public:
    virtual ~NetworkSystem() = default;
    // True when an internet connection exists; flags tells its kind.
    virtual bool connectedState(uint32_t& flags) = 0;
    // Connects through the default dial-up entry; false when the user cancelled or it failed.
    virtual bool autodial() = 0;
    // Ends the dial-up connection; false when that failed.
    virtual bool hangUp() = 0;
};

// The system the process uses now.
std::shared_ptr<NetworkSystem> networkSystem();
// Test hook: replaces the system; null restores the stand-in.
void setNetworkSystem(std::shared_ptr<NetworkSystem> system);

}  // namespace webconnect
