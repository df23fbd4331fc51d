#pragma once
// A handheld device as the transfer sees it: a connection that is made in the background, the
// device's registry values, and its files. Device paths use "/" and start at the device's root.
// Everything is called from the one thread that runs a transfer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace chartsetupce {

class RemoteFile {
public:
    virtual ~RemoteFile() = default;
    // Writes all n bytes; false on failure.
    virtual bool Write(const void* data, std::size_t n) = 0;
    // Puts what was written in place of the file; false when it could not be kept, and the device
    // keeps what it had there.
    virtual bool Close() = 0;
};

class RemoteDevice {
public:
    enum class Connect { Pending, Connected, Failed };
    enum class Entry { Missing, File, Folder };

    virtual ~RemoteDevice() = default;
    // Starts connecting; false when the attempt cannot even start.
    virtual bool BeginConnect() = 0;
    // Waits up to `milliseconds` for the attempt to end and says where it stands.
    virtual Connect WaitConnect(int milliseconds) = 0;
    // Ends the connection (and an attempt still under way).
    virtual void Disconnect() = 0;
    // Opens a key of the device's current-user registry ("Software\\QRC\\TorvekCE").
    virtual bool OpenKey(const std::string& key) = 0;
    // A string value of the open key, or nothing.
    virtual std::optional<std::string> QueryValue(const std::string& name) = 0;
    virtual void CloseKey() = 0;
    virtual Entry Attributes(const std::string& path) = 0;
    // The file at `path`, to be written whole: what is written lands there only once the file's
    // Close succeeds; a failed Close, or the file let go without one (a failed read, a cancel),
    // leaves the device with what it had there and nothing half written. Null on failure.
    virtual std::unique_ptr<RemoteFile> Replace(const std::string& path) = 0;
};

}  // namespace chartsetupce
