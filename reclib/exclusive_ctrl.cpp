#include "reclib/exclusive_ctrl.h"

#include "platform/ipc/named_lock.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace reclib {

namespace {

std::optional<CExclusiveCtrl::FileId> identityOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return CExclusiveCtrl::FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// The files this process holds, with how many of its connections use each. Kept for the life of
// the process (never destroyed, so no connection outlives it at exit).
struct Holdings {
    struct Held {
        ipc::NamedLock lock;
        int uses = 0;
    };
    std::mutex mutex;
    std::map<CExclusiveCtrl::FileId, Held> files;
};

Holdings& holdings() {
    static Holdings* instance = new Holdings;
    return *instance;
}

std::string lockNameOf(const CExclusiveCtrl::FileId& id) {
    char name[80];
    std::snprintf(name, sizeof name, "RecLib.ExclusiveCtrl.%llx-%llx", static_cast<unsigned long long>(id.device),
                  static_cast<unsigned long long>(id.inode));
    return name;
}

void release(const CExclusiveCtrl::FileId& id) {
    Holdings& h = holdings();
    std::lock_guard lock(h.mutex);
    const auto it = h.files.find(id);
    if (it == h.files.end()) return;
    if (--it->second.uses <= 0) h.files.erase(it);
}

}  // namespace

CExclusiveCtrl::~CExclusiveCtrl() { Unregister(); }

int CExclusiveCtrl::Register(const std::filesystem::path& path) {
    try {
        const auto id = identityOf(path);
        if (!id) return 0;
        if (registered_ == id) return 1;
        Unregister();
        Holdings& h = holdings();
        std::lock_guard lock(h.mutex);
        auto it = h.files.find(*id);
        if (it == h.files.end()) {
            Holdings::Held held;
            if (!held.lock.acquire(lockNameOf(*id))) return 0;
            it = h.files.emplace(*id, std::move(held)).first;
        }
        ++it->second.uses;
        registered_ = id;
        registeredPath_ = path;
        return 1;
    } catch (...) {
        // A file that cannot be registered answers 0, as one locked elsewhere does.
        return 0;
    }
}

int CExclusiveCtrl::Unregister(const std::filesystem::path& path) {
    if (!registered_) return 0;
    if (path != registeredPath_ && identityOf(path) != registered_) return 0;
    Unregister();
    return 1;
}

void CExclusiveCtrl::Unregister() {
    if (!registered_) return;
    try {
        release(*registered_);
    } catch (...) {
        // Also run by the destructor: a registration that cannot be released is forgotten all the
        // same, and there is no one to tell.
    }
    registered_.reset();
    registeredPath_.clear();
}

bool CExclusiveCtrl::IsRegisteredHere(const std::filesystem::path& path) {
    const auto id = identityOf(path);
    if (!id) return false;
    Holdings& h = holdings();
    std::lock_guard lock(h.mutex);
    return h.files.count(*id) != 0;
}

}  // namespace reclib
