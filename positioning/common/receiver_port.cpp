/*
 * Turns receiver port numbers into device paths, lists the ports a user can choose, and keeps the
 * newest burst of an open line until a measurement parses it. A path in the registry's port table
 * goes before the numbered device of the device folder, and the listing and numbering functions
 * keep to that order. On an open port, OnReceive stores and counts the burst and sets the data
 * event; GetLatestFix then parses a copy. One lock covers the burst, its number, the open and lost
 * flags, the path and the event pointer, since the reader and the measurement both use them.
 */
#include "positioning/common/receiver_port.h"

#include "platform/registry/registry.h"
#include "positioning/common/nmea_capture.h"
#include "positioning/common/nmea_parser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <system_error>

namespace positioning {

namespace {

// The number n of a name made of the prefix and the decimal digits of n as std::to_string writes
// them (no sign, no leading zero), so that the name made back from n is the same; -1 otherwise.
int32_t numberAfter(std::string_view name, std::string_view prefix, bool ignoreCase) {
    // At most nine digits are let through, so the largest number, 999999999, fits int32_t and the
    // parse cannot overflow.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 9) return -1;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = name[i];
        // Only the name's letter is raised to upper case, so with ignoreCase the prefix itself
        // must be given in capitals.
        if (ignoreCase ? std::toupper(static_cast<unsigned char>(c)) != prefix[i] : c != prefix[i]) return -1;
    }
    const std::string_view digits = name.substr(prefix.size());
    int32_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error != std::errc() || end != digits.data() + digits.size() || n < 0) return -1;
    // Writing the number back rejects other spellings: "COM07" parses to 7, but "7" is not "07",
    // so the result is -1.
    return std::to_string(n) == digits ? n : -1;
}

bool isRegularFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

bool isCharacterDevice(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_character_file(path, error);
}

}  // namespace

// An empty stored value counts as not set. The result is therefore not empty, which PortDevicePath
// relies on when it looks at the last character.
std::string DeviceFolder() {
    registry::Key key;
    std::string folder;
    if (registry::openKey(registry::HKEY_LOCAL_MACHINE, kPositioningDeviceKey, registry::KEY_READ, key) ==
            registry::ERROR_SUCCESS &&
        key.getString(kDeviceFolderValue, folder) == registry::ERROR_SUCCESS && !folder.empty())
        return folder;
    return std::string(kDefaultDeviceFolder);
}

bool SetDeviceFolder(std::string_view folder) {
    registry::Key key;
    if (registry::createKey(registry::HKEY_LOCAL_MACHINE, kPositioningDeviceKey, registry::KEY_ALL_ACCESS, key) !=
        registry::ERROR_SUCCESS)
        return false;
    if (folder.empty()) {
        const registry::Status status = key.deleteValue(kDeviceFolderValue);
        // A value that was not there to delete is success too: the default folder already applies.
        return status == registry::ERROR_SUCCESS || status == registry::ERROR_FILE_NOT_FOUND;
    }
    return key.setString(kDeviceFolderValue, folder) == registry::ERROR_SUCCESS;
}

std::string PortDevicePath(int32_t deviceNum) {
    registry::Key ports;
    if (registry::openKey(registry::HKEY_LOCAL_MACHINE, kPortTableKey, registry::KEY_READ, ports) ==
        registry::ERROR_SUCCESS) {
        std::string path;
        if (ports.getString("COM" + std::to_string(deviceNum), path) == registry::ERROR_SUCCESS && !path.empty())
            return path;
    }
    // The check comes after the table lookup, so a table value can give even number 0 a path; only
    // the ttyS rule needs a number from 1 up.
    if (deviceNum < 1) return std::string();
    std::string folder = DeviceFolder();
    if (folder.back() != '/') folder += '/';
    // Port numbers start at 1 and ttyS numbers at 0: port 4 is ttyS3.
    return folder + "ttyS" + std::to_string(deviceNum - 1);
}

std::vector<int32_t> EnumSerialPorts() {
    std::vector<int32_t> found;
    std::set<int32_t> named;
    registry::Key ports;
    if (registry::openKey(registry::HKEY_LOCAL_MACHINE, kPortTableKey, registry::KEY_READ, ports) ==
        registry::ERROR_SUCCESS) {
        std::string name;
        for (uint32_t i = 0; ports.enumValue(i, name) == registry::ERROR_SUCCESS; ++i) {
            const int32_t n = numberAfter(name, "COM", true);
            std::string path;
            if (n < 0 || ports.getString(name, path) != registry::ERROR_SUCCESS || path.empty()) continue;
            // The number is noted before the device is checked. If COM1 names an unplugged device,
            // ttyS0 must not appear as port 1, because PortDevicePath(1) would still return the
            // table's path.
            named.insert(n);
            if (isCharacterDevice(path)) found.push_back(n);
        }
    }
    // A directory is read in no fixed order; the set puts the numbers in ascending order.
    std::set<int32_t> numbered;
    std::error_code error;
    for (std::filesystem::directory_iterator it(DeviceFolder(), error), end; !error && it != end; it.increment(error)) {
        const int32_t index = numberAfter(it->path().filename().string(), "ttyS", false);
        if (index < 0 || index == std::numeric_limits<int32_t>::max() || named.count(index + 1)) continue;
        if (isCharacterDevice(it->path().string())) numbered.insert(index + 1);
    }
    found.insert(found.end(), numbered.begin(), numbered.end());
    return found;
}

namespace {

// Follows links to the real device, so that two paths to one device compare equal. A path that
// cannot be resolved, such as that of an unplugged device, is returned unchanged.
std::string canonical(const std::string& path) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    return error ? path : real.string();
}

// The stable names of the USB serial devices, by the device each names.
std::map<std::string, std::string> byIdNames(const std::string& folder) {
    // When several links lead to one device, emplace keeps the first one met. A missing by-id
    // folder sets the error and leaves the map empty, and labels then use the device's own name.
    std::map<std::string, std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(std::filesystem::path(folder) / "serial" / "by-id", error), end;
         !error && it != end; it.increment(error))
        if (isCharacterDevice(it->path().string()))
            names.emplace(canonical(it->path().string()), it->path().filename().string());
    return names;
}

// A device as the user knows it: its stable name with the device's own in brackets, or the
// device's own; a capture the table replays by its file's name.
std::string deviceLabel(const std::string& path, const std::map<std::string, std::string>& names,
                        const std::string& folder) {
    if (path.starts_with(kReplayPrefix))
        return "記録の再生 " + std::filesystem::path(path.substr(kReplayPrefix.size())).filename().string();
    const std::string real = canonical(path);
    const auto named = names.find(real);
    // The device's own name: the path's, unless the path is the stable link itself. A device that
    // is not one of the device folder's own (a pseudo-terminal "/dev/pts/3", a link elsewhere) is
    // named by its whole path: its file name alone ("3") would tell the user nothing.
    const bool stable = named != names.end() && std::filesystem::path(path).filename() == named->second;
    // For a path that is the link itself, the resolved device goes into the brackets; otherwise
    // the link's name would appear twice. "/dev/ttyUSB0" with the link "usb-receiver" becomes
    // "usb-receiver (ttyUSB0)".
    const std::filesystem::path device(stable ? real : path);
    const bool folders = device.parent_path().lexically_normal() == std::filesystem::path(folder).lexically_normal();
    const std::string own = folders ? device.filename().string() : device.string();
    return named == names.end() ? own : named->second + " (" + own + ")";
}

std::string numberLabel(int32_t n) { return "COM" + std::to_string(n) + "  "; }

}  // namespace

// Builds the list in passes, each leaving out what an earlier one added: `listed` holds the
// numbers taken, `devices` the real devices behind the entries that are present.
std::vector<SerialPortChoice> ListSerialPortChoices(int32_t inUse) {
    const std::string folder = DeviceFolder();
    const std::map<std::string, std::string> names = byIdNames(folder);
    std::vector<SerialPortChoice> choices;
    std::set<int32_t> listed;
    std::set<std::string> devices;  // the real devices listed
    const auto add = [&](int32_t n, const std::string& path, bool present) {
        std::string label = numberLabel(n) + deviceLabel(path, names, folder);
        if (!present) label += " (接続されていません)";
        choices.push_back({n, path, std::move(label)});
        listed.insert(n);
        // An absent entry has no device to reserve, so only present ones can keep a plugged-in USB
        // device out of the last pass.
        if (present) devices.insert(canonical(path));
    };
    registry::Key ports;
    if (registry::openKey(registry::HKEY_LOCAL_MACHINE, kPortTableKey, registry::KEY_READ, ports) ==
        registry::ERROR_SUCCESS) {
        // Sorting by number puts COM2 before COM10, and emplace drops a second name that differs
        // only in case, such as "com3" after "COM3".
        std::map<int32_t, std::string> table;
        std::string name;
        for (uint32_t i = 0; ports.enumValue(i, name) == registry::ERROR_SUCCESS; ++i) {
            const int32_t n = numberAfter(name, "COM", true);
            std::string path;
            if (n < 0 || ports.getString(name, path) != registry::ERROR_SUCCESS || path.empty()) continue;
            table.emplace(n, path);
        }
        for (const auto& [n, path] : table)
            add(n, path, isCharacterDevice(path) || (path.starts_with(kReplayPrefix) &&
                                                     isRegularFile(path.substr(kReplayPrefix.size()))));
    }
    // EnumSerialPorts reports the table's present ports again; the check leaves only those found
    // in the device folder.
    for (const int32_t n : EnumSerialPorts())
        if (!listed.count(n)) add(n, PortDevicePath(n), true);
    if (inUse > 0 && !listed.count(inUse)) add(inUse, PortDevicePath(inUse), false);

    // The USB serial devices plugged in, by their stable names where they have them.
    std::map<std::string, SerialPortChoice> plugged;  // by label
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string file = it->path().filename().string();
        if (!file.starts_with("ttyUSB") && !file.starts_with("ttyACM")) continue;
        const std::string path = it->path().string();
        // The comparison is by real device, so a receiver the table reaches through its by-id link
        // is not offered again as ttyUSB0.
        if (!isCharacterDevice(path) || devices.count(canonical(path))) continue;
        std::string chosen = path;
        // The link is preferred as the stored path because a ttyUSB number can change when devices
        // are plugged in again, while the link follows the device.
        for (const auto& [real, link] : names)
            if (real == canonical(path)) chosen = (std::filesystem::path(folder) / "serial" / "by-id" / link).string();
        const std::string label = deviceLabel(path, names, folder);
        plugged.emplace(label, SerialPortChoice{0, chosen, label});
    }
    for (auto& [label, choice] : plugged) choices.push_back(std::move(choice));
    return choices;
}

int32_t NumberPortChoice(const SerialPortChoice& choice, int32_t inUse) {
    if (choice.number > 0) return choice.number;
    // The ports are listed afresh, so the number is above those now in the table. With 1 and 3
    // listed and 7 in use the new port is 8; the gap at 2 is not filled.
    int32_t highest = 0;
    for (const SerialPortChoice& listed : ListSerialPortChoices(inUse)) highest = std::max(highest, listed.number);
    const int32_t n = highest + 1;
    registry::Key ports;
    if (registry::createKey(registry::HKEY_LOCAL_MACHINE, kPortTableKey, registry::KEY_ALL_ACCESS, ports) !=
            registry::ERROR_SUCCESS ||
        ports.setString("COM" + std::to_string(n), choice.path) != registry::ERROR_SUCCESS)
        return 0;
    return n;
}

CReceiverSerialPort::~CReceiverSerialPort() { Close(); }

bool CReceiverSerialPort::Open(const std::string& path) {
    // Close also drops the data event, so a caller that opens an open port again must set the
    // event afterwards, as Reopen does.
    if (IsOpen()) Close();
    {
        std::lock_guard lock(burstLock_);
        sequence_ = 0;
        // The port counts as closed until Attach has succeeded. A failed opening therefore leaves
        // it closed, but the path is kept for Reopen.
        closed_ = true;
        path_ = path;
        lineLost_ = false;
    }
    ResetBurstState();
    if (path.empty() || !Attach(OpenDevicePath(path))) return false;
    std::lock_guard lock(burstLock_);
    closed_ = false;
    return true;
}

void CReceiverSerialPort::MarkOpen() {
    ResetBurstState();
    std::lock_guard lock(burstLock_);
    sequence_ = 0;
    closed_ = false;
}

void CReceiverSerialPort::Close() {
    {
        // Marking the port closed before Detach makes OnReaderEnded take the reader's end as
        // intended, not as a lost line. The lock is released first, so a callback waiting for it
        // can finish during Detach.
        std::lock_guard lock(burstLock_);
        closed_ = true;
        dataEvent_ = nullptr;
        lineLost_ = false;
    }
    Detach();
}

void CReceiverSerialPort::OnReaderEnded() {
    std::lock_guard lock(burstLock_);
    if (!closed_) lineLost_ = true;
}

bool CReceiverSerialPort::LineLost() const {
    std::lock_guard lock(burstLock_);
    return lineLost_;
}

bool CReceiverSerialPort::Reopen() {
    std::string path;
    serial::WakeEvent* event = nullptr;
    {
        // Both are copied out before Open, which closes a port still marked open and so clears the
        // event.
        std::lock_guard lock(burstLock_);
        path = path_;
        event = dataEvent_;
    }
    if (!Open(path)) {
        // Still gone: the next try opens the path again.
        std::lock_guard lock(burstLock_);
        // Open has cleared the flag; setting it again keeps LineLost true, so the caller knows to
        // try again.
        lineLost_ = true;
        dataEvent_ = event;
        return false;
    }
    SetDataEvent(event);
    return true;
}

bool CReceiverSerialPort::IsOpen() const {
    std::lock_guard lock(burstLock_);
    return !closed_;
}

void CReceiverSerialPort::SetDataEvent(serial::WakeEvent* event) {
    std::lock_guard lock(burstLock_);
    dataEvent_ = event;
}

std::string CReceiverSerialPort::LatestBurst(uint32_t* sequence) const {
    std::lock_guard lock(burstLock_);
    if (sequence) *sequence = sequence_;
    // The stored count sets the length, so a zero byte inside a burst does not cut it short.
    return std::string(latest_.data(), static_cast<size_t>(latestCount_));
}

uint32_t CReceiverSerialPort::Sequence() const {
    std::lock_guard lock(burstLock_);
    return sequence_;
}

int32_t CReceiverSerialPort::SendPreset(int32_t, int32_t, char) { return IsOpen() ? 0 : -1; }

int CReceiverSerialPort::GetLatestFix(FixRecord&, SatelliteTable&) { return 2; }

void CReceiverSerialPort::SetCommState(serial::CommState& s) {
    s.baudRate = 4800;
    s.dataBits = 8;
    s.parity = serial::CommState::Parity::None;
    s.stopBits = serial::CommState::StopBits::One;
    s.binary = true;
    s.dtr = serial::CommState::LineControl::Enable;
    s.rts = serial::CommState::LineControl::Enable;
    s.parityCheck = s.ctsFlow = s.dsrFlow = s.dsrSensitivity = false;
    // With these off, no flow control or null filtering alters the bytes a receiver sends.
    s.xonXoffOut = s.xonXoffIn = s.discardNulls = s.abortOnError = false;
}

void CReceiverSerialPort::SetTimeouts(serial::CommTimeouts& t) {
    // At 4800 baud a byte takes ten bits, about 2 ms, so 50 ms is a pause of some 24 bytes, longer
    // than the gaps inside a steadily sent burst.
    t.readInterval = 50;
    t.readTotalMultiplier = 0;
    t.readTotalConstant = 0;
}

bool CReceiverSerialPort::OnReceive(const uint8_t* bytes, int32_t count) {
    serial::WakeEvent* event = nullptr;
    {
        std::lock_guard lock(burstLock_);
        if (closed_) return true;
        // The clamp keeps the copy inside the buffer, whose one extra byte stays zero after the
        // fill and ends the text.
        count = std::clamp(count, 0, kReadSize);
        latest_.fill('\0');
        std::memcpy(latest_.data(), bytes, static_cast<size_t>(count));
        latestCount_ = count;
        ++sequence_;
        event = dataEvent_;
        // The event is set under the lock, so once SetDataEvent or Close has returned, the earlier
        // event is no longer touched and its owner may destroy it.
        if (event) event->set();
    }
    return CSerialPortEngine::OnReceive(bytes, count);
}

CNmeaSerialPort::~CNmeaSerialPort() { Close(); }

void CNmeaSerialPort::ResetBurstState() {
    // Satellites and dates from before the opening must not mix with what the receiver sends now.
    saved_ = SatelliteTable{};
    restart_ = true;
    lastDated_ = SystemTime{};
}

int64_t CNmeaSerialPort::ClockSeconds() const { return static_cast<int64_t>(std::time(nullptr)); }

// The burst is copied under the port's lock, so one parse always reads one whole burst; a
// burst that arrives meanwhile signals the data event and is measured next.
int CNmeaSerialPort::GetLatestFix(FixRecord& fix, SatelliteTable& table) {
    std::string burst = LatestBurst();
    // A new cycle starts from the caller's table; within a cycle the satellites saved from earlier
    // bursts replace it, and the parser adds to them.
    if (restart_) {
        saved_ = table;
        restart_ = false;
    } else {
        table = saved_;
    }
    ParseNmeaBuffer(burst, fix, table);
    if (HasDate(fix.time)) {
        lastDated_ = fix.time;
    } else if (fix.timeText[0] != '\0') {
        // A time of day without a date would read as that time on 30 December 1899.
        if (!DateFromReference(fix.time, lastDated_)) DateFromReference(fix.time, UtcTimeOf(ClockSeconds()));
        // The completed date becomes the next reference, so a receiver that never sends a date is
        // still followed from one midnight to the next.
        if (HasDate(fix.time)) lastDated_ = fix.time;
    }
    // With messages 1 and 2 of 3 in one burst the count is still -1 and the table is saved;
    // message 3 in the next burst completes it, for example with 11 satellites.
    if (table.count > 0)
        restart_ = true;  // a complete satellite cycle: the next measurement starts afresh
    else
        saved_ = table;
    return fix.hasPosition() ? 0 : 2;
}

}  // namespace positioning
