/*
 * Keeps one process-wide record of whether the internet connection counts as the suite's, and
 * dials, takes over or ends that connection through the object networkSystem() returns. Linking
 * sets the marker to 777 or -1, and unlinking reads it to decide whether to hang up. The two
 * navigation calls work as a pair: the first notes whether a modem was up, the second claims the
 * connection if none was. Operations call one another while holding mutex_, which works because it
 * is recursive.
 */
#include "webconnect/connection_manager.h"

#include "webconnect/network_system.h"

namespace webconnect {

// The name stays as it was, so copying into a record does not rename it.
void ConnectionSettings::CopyFrom(const ConnectionSettings& o) {
    kind_ = o.kind_;
    entryName_ = o.entryName_;
    spareNumber_ = o.spareNumber_;
    spareText1_ = o.spareText1_;
    spareText2_ = o.spareText2_;
}

void ConnectionSettings::Reset() {
    kind_ = 0;
    entryName_.clear();
    spareNumber_ = 0;
    spareText1_.clear();
    spareText2_.clear();
}

ConnectionManager& ConnectionManager::process() {
    static ConnectionManager manager;
    return manager;
}

ConnectionSettings ConnectionManager::GetSettings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

int32_t ConnectionManager::GetMarker() const {
    std::lock_guard lock(mutex_);
    return marker_;
}

void ConnectionManager::SetSettings(const ConnectionSettings& s) {
    std::lock_guard lock(mutex_);
    settings_.Reset();
    settings_.CopyFrom(s);
}

void ConnectionManager::SetMarker(int32_t marker) {
    std::lock_guard lock(mutex_);
    marker_ = marker;
}

// Holding the lock across both setters keeps GetState on another thread from pairing the new
// settings with the old marker.
void ConnectionManager::SetState(const ConnectionSettings& s, int32_t marker) {
    std::lock_guard lock(mutex_);
    SetSettings(s);
    SetMarker(marker);
}

int32_t ConnectionManager::GetState(ConnectionSettings& s) const {
    std::lock_guard lock(mutex_);
    s.Reset();
    s.CopyFrom(settings_);
    return marker_;
}

void ConnectionManager::ResetState() {
    std::lock_guard lock(mutex_);
    settings_.Reset();
    marker_ = kNoConnection;
}

bool ConnectionManager::IsConnected() {
    uint32_t flags = 0;
    const bool connected = networkSystem()->connectedState(flags);
    OnConnectedState(flags);
    return connected;
}

// With a connection up nothing is dialled: marker -1 becomes 777 and s is stored, while a marker
// already at 777 leaves the earlier settings in place. Otherwise the dial decides between 777 and
// -1, and s is stored even after a failed dial.
bool ConnectionManager::Autodial(uint32_t, const ConnectionSettings& s) {
    std::lock_guard lock(mutex_);
    if (IsConnected()) {
        if (marker_ == kNoConnection) SetState(s, kOwnConnection);
        return true;
    }
    const bool dialled = networkSystem()->autodial();
    SetState(s, dialled ? kOwnConnection : kNoConnection);
    return dialled;
}

bool ConnectionManager::AutodialHangUp() {
    std::lock_guard lock(mutex_);
    bool ok = true;
    if (IsConnected()) ok = networkSystem()->hangUp();
    // Runs after a failed hang-up too, so the marker returns to -1 while the caller still gets
    // false.
    ResetState();
    return ok;
}

bool ConnectionManager::UnLink() {
    std::lock_guard lock(mutex_);
    if (marker_ == kOwnConnection) return AutodialHangUp();
    ResetState();
    return true;
}

void ConnectionManager::OnBeforeNavigate(uint32_t, const std::string&, const ConnectionSettings&) {
    std::lock_guard lock(mutex_);
    uint32_t flags = 0;
    modemBeforeNavigation_ = networkSystem()->connectedState(flags) && (flags & INTERNET_CONNECTION_MODEM) != 0;
}

void ConnectionManager::OnNavigateComplete(uint32_t, const std::string&, const ConnectionSettings&) {
    std::lock_guard lock(mutex_);
    // Reads what OnBeforeNavigate noted. ResetState leaves that note alone, so it holds until the
    // next OnBeforeNavigate or ResetProcessState.
    if (modemBeforeNavigation_) return;
    // A connection the browser's own dialling brought up counts as the suite's from now on.
    uint32_t flags = 0;
    networkSystem()->connectedState(flags);
    marker_ = kOwnConnection;
}

bool ConnectionManager::IsNecessaryConfirmUnLink() {
    std::lock_guard lock(mutex_);
    if (marker_ != kOwnConnection) return false;
    uint32_t flags = 0;
    return networkSystem()->connectedState(flags) && (flags & INTERNET_CONNECTION_MODEM) != 0;
}

void ConnectionManager::ResetProcessState() {
    std::lock_guard lock(mutex_);
    ResetState();
    modemBeforeNavigation_ = false;
    std::lock_guard settingsLock(defaultSettingsMutex());
    defaultSettings() = ConnectionSettings();
}

ConnectionSettings& defaultSettings() {
    static ConnectionSettings settings;
    return settings;
}

std::recursive_mutex& defaultSettingsMutex() {
    static std::recursive_mutex m;
    return m;
}

}  // namespace webconnect
