#pragma once
// The process's one connection manager: whether the current internet connection counts as the
// suite's own (the marker), a copy of the settings, and whether a modem connection was up before
// the last navigation began. Every INetConnectObject of the process shares it; every operation
// holds its lock, so callers on several threads see one consistent state.
//   marker -1   no connection belongs to the suite (at start, after UnLink, after a failed dial)
//   marker 777  the current connection is the suite's: dialled by it or taken over
#include "webconnect/connection_settings.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace webconnect {

inline constexpr int32_t kNoConnection = -1;
inline constexpr int32_t kOwnConnection = 777;

class ConnectionManager {
public:
    static ConnectionManager& process();

    ConnectionSettings GetSettings() const;
    int32_t GetMarker() const;
    void SetSettings(const ConnectionSettings& settings);
    void SetMarker(int32_t marker);
    void SetState(const ConnectionSettings& settings, int32_t marker);
    int32_t GetState(ConnectionSettings& settings) const;
    void ResetState();

    // Connects when no connection exists; an existing one becomes the suite's when none was.
    bool Autodial(uint32_t window, const ConnectionSettings& settings);
    // Hangs up when a connection exists (the state is reset in every case).
    bool AutodialHangUp();
    bool Link(uint32_t window, const ConnectionSettings& settings) { return Autodial(window, settings); }
    // Ends the suite's connection; without one only the state is reset.
    bool UnLink();
    void OnBeforeNavigate(uint32_t window, const std::string& address, const ConnectionSettings& settings);
    void OnNavigateComplete(uint32_t window, const std::string& address, const ConnectionSettings& settings);
    bool IsConnected();
    // True when the suite holds the connection and it is a modem connection: ending it should be
    // asked of the user.
    bool IsNecessaryConfirmUnLink();

    // Back to the state of a freshly loaded module (tests start from it).
    void ResetProcessState();

private:
    void OnConnectedState(uint32_t) {}

    mutable std::recursive_mutex mutex_;
    ConnectionSettings settings_;
    int32_t marker_ = kNoConnection;
    bool modemBeforeNavigation_ = false;
};

// The record named "DefaultSettings" that the object's methods pass; process-wide as well.
ConnectionSettings& defaultSettings();
std::recursive_mutex& defaultSettingsMutex();

}  // namespace webconnect
