#pragma once
// The address of a Unix socket at a path of any length. A path longer than an address holds (a
// deep temporary folder, a deep data root) is reached through its folder's open descriptor,
// /proc/self/fd/N/name, as the suite's own ends reach it; the folder stays open while the address
// lives.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace torvek_testing {

class UnixAddress {
public:
    explicit UnixAddress(const std::filesystem::path& socket) {
        std::string path = socket.string();
        if (path.size() >= sizeof address_.sun_path) {
            folder_ = ::open(socket.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            path = "/proc/self/fd/" + std::to_string(folder_) + "/" + socket.filename().string();
        }
        address_.sun_family = AF_UNIX;
        path.copy(address_.sun_path, sizeof address_.sun_path - 1);
    }
    ~UnixAddress() {
        if (folder_ >= 0) ::close(folder_);
    }
    UnixAddress(const UnixAddress&) = delete;
    UnixAddress& operator=(const UnixAddress&) = delete;

    int connect(int fd) const { return ::connect(fd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_); }
    int bind(int fd) const { return ::bind(fd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_); }

private:
    int folder_ = -1;
    sockaddr_un address_{};
};

}  // namespace torvek_testing
