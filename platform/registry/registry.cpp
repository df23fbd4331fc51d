/*
 * Keeps registry-like keys and values in two store files, one for the machine and one for the
 * user. A Key holds no node, only a store flag, a path of names from that store's root and its
 * access rights, so the path is looked up again when a call needs the node. Calls on an open Key
 * check the handle, then hand a function to the store's read or write, which passes it the root
 * node. Functions that write set a changed flag when they alter the tree. A handle whose path is
 * gone answers ERROR_KEY_DELETED, but works again if that path is created anew.
 */
#include "platform/registry/registry.h"

#include "platform/framework/little_endian.h"
#include "platform/paths/data_root.h"
#include "platform/registry/store_file.h"

#include <cstring>

namespace registry {

using detail::Node;
using detail::StoreFile;
using detail::Value;

namespace {

// Asking openKey for one of these rights makes it check first that the store can be written.
constexpr uint32_t kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x00010000 /* DELETE */;

std::filesystem::path fileFor(bool machine) {
    return paths::configDir() / (machine ? paths::kMachineStoreFile : paths::kUserStoreFile);
}

std::shared_ptr<StoreFile> storeFor(bool machine) {
    // Per-user settings may hold private things: only the user reads them.
    return StoreFile::forPath(fileFor(machine), machine ? 0644 : 0600);
}

// Splits "a\b\c" into its names. A trailing backslash is allowed, as Windows allows it.
Status splitPath(std::string_view subKey, std::vector<std::string>& parts) {
    while (!subKey.empty() && subKey.back() == '\\') subKey.remove_suffix(1);
    // Names are appended to what parts already holds, so an empty path adds nothing and means the
    // parent itself. A lone backslash comes to the same after the trimming above.
    if (subKey.empty()) return ERROR_SUCCESS;
    if (subKey.front() == '\\') return ERROR_BAD_PATHNAME;
    size_t start = 0;
    for (;;) {
        const size_t end = subKey.find('\\', start);
        const std::string_view part = subKey.substr(start, end == std::string_view::npos ? end : end - start);
        // Two backslashes in a row give an empty name, which is refused. Names found before the
        // error stay in parts, so callers drop the vector on failure.
        if (part.empty()) return ERROR_BAD_PATHNAME;
        parts.emplace_back(part);
        if (end == std::string_view::npos) return ERROR_SUCCESS;
        start = end + 1;
    }
}

// Follows the first count names down from root and gives null at the first one missing. A count of
// 0 gives root itself, and a count one short of the path gives the node above the key, as
// removeKey needs.
const Node* walk(const Node& root, const std::vector<std::string>& parts, size_t count) {
    const Node* n = &root;
    for (size_t i = 0; i < count && n; ++i) n = const_cast<Node*>(n)->child(parts[i]);
    return n;
}

Node* walk(Node& root, const std::vector<std::string>& parts, size_t count) {
    return const_cast<Node*>(walk(static_cast<const Node&>(root), parts, count));
}

std::vector<uint8_t> bytesOf(std::string_view text, bool zero) {
    std::vector<uint8_t> d(text.begin(), text.end());
    if (zero) d.push_back(0);
    return d;
}

}  // namespace

// Reaches into Key for the free functions and the members alike.
struct KeyAccess {
    // Builds an open handle without asking the store whether the path exists. openKey and
    // createKey hand one out only after their own work on the store succeeded.
    static Key make(bool machine, std::vector<std::string> path, uint32_t access) {
        Key k;
        k.open_ = true;
        k.machine_ = machine;
        k.access_ = access;
        k.path_ = std::move(path);
        return k;
    }
    static const std::vector<std::string>& path(const Key& k) { return k.path_; }
    static bool machine(const Key& k) { return k.machine_; }
    static uint32_t access(const Key& k) { return k.access_; }

    // The node of the key, or null with KEY_DELETED. A predefined root's path (HKEY_CLASSES_ROOT
    // on an empty store) reads as an empty key until something is written below it.
    static const Node* node(const Key& k, const Node& root, Status& status) {
        if (const Node* n = walk(root, k.path_, k.path_.size())) return n;
        // This shared node must stay empty. deleteValue and removeKey cast its const away, but
        // both leave without a change when a node holds nothing.
        static const Node empty;
        if (isPredefinedPath(k)) return &empty;
        status = ERROR_KEY_DELETED;
        return nullptr;
    }
    // Finds the node as node() does, but creates the missing names of a predefined path, such as
    // Software and then Classes on an empty machine store. Another missing path is an error, so a
    // write through an old handle does not bring a deleted key back.
    static Node* nodeForWrite(const Key& k, Node& root, Status& status, bool& changed) {
        if (Node* n = walk(root, k.path_, k.path_.size())) return n;
        if (!isPredefinedPath(k)) {
            status = ERROR_KEY_DELETED;
            return nullptr;
        }
        Node* n = &root;
        for (const auto& p : k.path_) {
            bool created = false;
            n = n->ensureChild(p, created);
            changed = changed || created;
        }
        return n;
    }
    // The handle checks every member starts with: still open, and opened with the right it needs.
    static Status usable(const Key& k, uint32_t right) {
        if (!k.open_) return ERROR_INVALID_HANDLE;
        // One common bit is enough to pass, so right has to be a single right, not a mask of
        // several.
        if (!(k.access_ & right)) return ERROR_ACCESS_DENIED;
        return ERROR_SUCCESS;
    }
    // Runs body on the key's node under the store's read lock; a deleted key answers for it.
    static Status readNode(const Key& k, const std::function<Status(const Node&)>& body) {
        return storeFor(k.machine_)->read([&](const Node& root) {
            Status s = ERROR_SUCCESS;
            const Node* n = node(k, root, s);
            return n ? body(*n) : s;
        });
    }
    // Goes by the path alone: the empty path of either store, or Software\Classes in the machine
    // store in any letter case. A key opened by that path from HKEY_LOCAL_MACHINE therefore counts
    // too.
    static bool isPredefinedPath(const Key& k) {
        return k.path_.empty() || (k.machine_ && k.path_.size() == 2 && compareNames(k.path_[0], "Software") == 0 &&
                                   compareNames(k.path_[1], "Classes") == 0);
    }
};

// Every root but CurrentUser lies in the machine store. ClassesRoot is a path inside that store,
// so what is written below it also shows up under Software\Classes of the machine root.
Key::Key(Root root) : open_(true), machine_(root != Root::CurrentUser), access_(KEY_ALL_ACCESS) {
    if (root == Root::ClassesRoot) path_ = {"Software", "Classes"};
}

Key::Key(Key&& other) noexcept { *this = std::move(other); }

Key& Key::operator=(Key&& other) noexcept {
    // Without this test, moving a key onto itself would close it in the last step.
    if (this != &other) {
        open_ = other.open_;
        machine_ = other.machine_;
        access_ = other.access_;
        path_ = std::move(other.path_);
        // The source ends up closed, so later calls through it give ERROR_INVALID_HANDLE.
        other.close();
    }
    return *this;
}

Key::~Key() = default;

void Key::close() {
    open_ = false;
    access_ = 0;
    path_.clear();
}

// The path starts at the store's root and leaves out the root's name: a key Pavo below
// HKEY_CLASSES_ROOT gives Software\Classes\Pavo. A closed key gives an empty text, and so does the
// root of a store.
std::string Key::path() const {
    std::string out;
    for (const auto& p : path_) {
        if (!out.empty()) out += '\\';
        out += p;
    }
    return out;
}

// On entry size is the room in data, on return the value's length. For a value of 10 bytes, null
// data gives success and 10; room for 4 gives ERROR_MORE_DATA and 10 with data untouched; room for
// 10 or more gets the copy. With data and size both null, the call reports only the type and
// whether the value exists.
Status Key::queryValue(std::string_view name, uint32_t* type, void* data, uint32_t* size) const {
    if (const Status s = KeyAccess::usable(*this, KEY_QUERY_VALUE); s != ERROR_SUCCESS) return s;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    return KeyAccess::readNode(*this, [&](const Node& n) {
        const Value* v = const_cast<Node&>(n).findValue(name);
        if (!v) return ERROR_FILE_NOT_FOUND;
        if (type) *type = v->type;
        const auto needed = static_cast<uint32_t>(v->data.size());
        if (!size) return ERROR_SUCCESS;
        // Saved here because the next line overwrites the caller's number, which the comparison
        // below still needs.
        const uint32_t room = *size;
        *size = needed;
        if (!data) return ERROR_SUCCESS;
        if (room < needed) return ERROR_MORE_DATA;
        // An empty vector may have a null data pointer, which memcpy must not get.
        if (needed) std::memcpy(data, v->data.data(), needed);
        return ERROR_SUCCESS;
    });
}

// Takes type and bytes in a single read, so the caller needs no size query first and cannot meet a
// value that grew between two calls.
Status Key::queryValue(std::string_view name, uint32_t* type, std::vector<uint8_t>* data) const {
    if (const Status s = KeyAccess::usable(*this, KEY_QUERY_VALUE); s != ERROR_SUCCESS) return s;
    return KeyAccess::readNode(*this, [&](const Node& n) {
        const Value* v = const_cast<Node&>(n).findValue(name);
        if (!v) return ERROR_FILE_NOT_FOUND;
        if (type) *type = v->type;
        if (data) *data = v->data;
        return ERROR_SUCCESS;
    });
}

Status Key::getString(std::string_view name, std::string& text) const {
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
    if (const Status s = queryValue(name, &type, &data); s != ERROR_SUCCESS) return s;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
    // The text ends at the first zero or at the end of the data, so a value that setValue stored
    // without a closing zero can be read too.
    size_t len = 0;
    while (len < data.size() && data[len] != 0) ++len;
    text.assign(reinterpret_cast<const char*>(data.data()), len);
    return ERROR_SUCCESS;
}

Status Key::getDword(std::string_view name, uint32_t& value) const {
    uint32_t type = REG_NONE;
    std::vector<uint8_t> d;
    if (const Status s = queryValue(name, &type, &d); s != ERROR_SUCCESS) return s;
    // setValue accepts REG_DWORD with any length, so the size is checked before four bytes are
    // read.
    if (type != REG_DWORD || d.size() != 4) return ERROR_UNSUPPORTED_TYPE;
    value = framework::readU32LE(d.data());
    return ERROR_SUCCESS;
}

Status Key::getMultiString(std::string_view name, std::vector<std::string>& texts) const {
    uint32_t type = REG_NONE;
    std::vector<uint8_t> d;
    if (const Status s = queryValue(name, &type, &d); s != ERROR_SUCCESS) return s;
    if (type != REG_MULTI_SZ) return ERROR_UNSUPPORTED_TYPE;
    texts.clear();
    size_t start = 0;
    // i runs one past the last byte, so the end of the data closes a text as a zero does. With the
    // bytes a,0,b,c,0,0 the texts are cut at i = 1 and i = 4; at i = 5 start is 5 as well, and the
    // list ends.
    for (size_t i = 0; i <= d.size(); ++i) {
        if (i < d.size() && d[i] != 0) continue;
        if (i == start) break;  // an empty text ends the list
        texts.emplace_back(reinterpret_cast<const char*>(d.data()) + start, i - start);
        start = i + 1;
    }
    return ERROR_SUCCESS;
}

Status Key::setValue(std::string_view name, uint32_t type, const void* data, uint32_t size) {
    if (const Status s = KeyAccess::usable(*this, KEY_SET_VALUE); s != ERROR_SUCCESS) return s;
    if (!data && size) return ERROR_INVALID_PARAMETER;
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> d(bytes, bytes + size);
    return storeFor(machine_)->write([&](Node& root, bool& changed) {
        Status s = ERROR_SUCCESS;
        Node* n = KeyAccess::nodeForWrite(*this, root, s, changed);
        if (!n) return s;
        if (Value* v = n->findValue(name)) {
            // Storing the same type and bytes again leaves changed unset.
            if (v->type == type && v->data == d) return ERROR_SUCCESS;
            // An existing value keeps its place and the spelling of its name; only type and data
            // are replaced.
            v->type = type;
            v->data = std::move(d);
        } else {
            // New values go to the end, and enumValue's index follows this order.
            n->values.push_back(Value{std::string(name), type, std::move(d)});
        }
        changed = true;
        return ERROR_SUCCESS;
    });
}

Status Key::setString(std::string_view name, std::string_view text, uint32_t type) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_PARAMETER;
    // getString would cut the text at such a zero when reading it back.
    if (text.find('\0') != std::string_view::npos) return ERROR_INVALID_PARAMETER;
    // The closing zero is part of the stored data: "ab" takes 3 bytes, an empty text 1.
    const auto d = bytesOf(text, true);
    return setValue(name, type, d.data(), static_cast<uint32_t>(d.size()));
}

Status Key::setDword(std::string_view name, uint32_t value) {
    uint8_t d[4];
    framework::writeU32LE(d, value);
    return setValue(name, REG_DWORD, d, 4);
}

Status Key::setMultiString(std::string_view name, const std::vector<std::string>& texts) {
    std::vector<uint8_t> d;
    for (const auto& t : texts) {
        // An empty text would end the list early in getMultiString, and a zero inside a text would
        // split it in two.
        if (t.empty() || t.find('\0') != std::string::npos) return ERROR_INVALID_PARAMETER;
        d.insert(d.end(), t.begin(), t.end());
        d.push_back(0);
    }
    // The extra zero ends the list: "a" and "bc" become a,0,b,c,0,0. An empty list is one zero and
    // reads back as empty.
    d.push_back(0);
    return setValue(name, REG_MULTI_SZ, d.data(), static_cast<uint32_t>(d.size()));
}

Status Key::setBinary(std::string_view name, const std::vector<uint8_t>& bytes) {
    return setValue(name, REG_BINARY, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

Status Key::deleteValue(std::string_view name) {
    if (const Status s = KeyAccess::usable(*this, KEY_SET_VALUE); s != ERROR_SUCCESS) return s;
    return storeFor(machine_)->write([&](Node& root, bool& changed) {
        Status s = ERROR_SUCCESS;
        // Looks the key up with node, not nodeForWrite, so that a deletion does not create a
        // predefined path.
        Node* n = const_cast<Node*>(KeyAccess::node(*this, root, s));
        if (!n) return s;
        for (auto it = n->values.begin(); it != n->values.end(); ++it) {
            if (compareNames(it->name, name) == 0) {
                n->values.erase(it);
                changed = true;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

// An index holds only for the moment of the call: a subkey added or removed between two calls can
// shift the others. subKeyNames takes the whole list in one read.
Status Key::enumKey(uint32_t index, std::string& name) const {
    if (const Status s = KeyAccess::usable(*this, KEY_ENUMERATE_SUB_KEYS); s != ERROR_SUCCESS) return s;
    return KeyAccess::readNode(*this, [&](const Node& n) {
        if (index >= n.children.size()) return ERROR_NO_MORE_ITEMS;
        auto it = n.children.begin();
        std::advance(it, index);
        name = it->second->name;
        return ERROR_SUCCESS;
    });
}

Status Key::enumValue(uint32_t index, std::string& name, uint32_t* type, std::vector<uint8_t>* data) const {
    if (const Status s = KeyAccess::usable(*this, KEY_QUERY_VALUE); s != ERROR_SUCCESS) return s;
    return KeyAccess::readNode(*this, [&](const Node& n) {
        if (index >= n.values.size()) return ERROR_NO_MORE_ITEMS;
        const Value& v = n.values[index];
        name = v.name;
        if (type) *type = v.type;
        if (data) *data = v.data;
        return ERROR_SUCCESS;
    });
}

Status Key::subKeyNames(std::vector<std::string>& names) const {
    if (const Status s = KeyAccess::usable(*this, KEY_ENUMERATE_SUB_KEYS); s != ERROR_SUCCESS) return s;
    return KeyAccess::readNode(*this, [&](const Node& n) {
        // Cleared only once the key is found, so a failed call leaves the caller's list as it was.
        names.clear();
        for (const auto& [k, child] : n.children) names.push_back(child->name);
        return ERROR_SUCCESS;
    });
}

Status Key::valueNames(std::vector<std::string>& names) const {
    if (const Status s = KeyAccess::usable(*this, KEY_QUERY_VALUE); s != ERROR_SUCCESS) return s;
    return KeyAccess::readNode(*this, [&](const Node& n) {
        names.clear();
        for (const auto& v : n.values) names.push_back(v.name);
        return ERROR_SUCCESS;
    });
}

// The count of subkeys also needs KEY_QUERY_VALUE here, not KEY_ENUMERATE_SUB_KEYS. A null pointer
// skips that count.
Status Key::queryInfo(uint32_t* subKeys, uint32_t* values) const {
    if (const Status s = KeyAccess::usable(*this, KEY_QUERY_VALUE); s != ERROR_SUCCESS) return s;
    return KeyAccess::readNode(*this, [&](const Node& n) {
        if (subKeys) *subKeys = static_cast<uint32_t>(n.children.size());
        if (values) *values = static_cast<uint32_t>(n.values.size());
        return ERROR_SUCCESS;
    });
}

Status openKey(const Key& parent, std::string_view subKey, uint32_t access, Key& result) {
    // Closed first so that a failure leaves no old key in result. For that reason parent and
    // result must be two different objects.
    result.close();
    if (!parent.isOpen()) return ERROR_INVALID_HANDLE;
    std::vector<std::string> full = KeyAccess::path(parent);
    const size_t parentDepth = full.size();
    if (const Status s = splitPath(subKey, full); s != ERROR_SUCCESS) return s;
    const bool machine = KeyAccess::machine(parent);
    auto store = storeFor(machine);
    if (access & kWriteRights) {
        // Tells the caller at opening time that the store cannot be written, before the first
        // write is tried.
        if (const Status s = store->checkWritable(); s != ERROR_SUCCESS) return s;
    }
    // full is copied, not moved, because the read below still walks it.
    Key candidate = KeyAccess::make(machine, full, access);
    const Status s = store->read([&](const Node& root) {
        if (walk(root, full, full.size())) return ERROR_SUCCESS;
        // A predefined path opens even while the store has no node for it.
        if (KeyAccess::isPredefinedPath(candidate)) return ERROR_SUCCESS;
        Status st = ERROR_SUCCESS;
        // Tells a deleted parent (ERROR_KEY_DELETED) from a subkey that is merely missing
        // (ERROR_FILE_NOT_FOUND). The view needs no rights, since node does not check them.
        Key parentView = KeyAccess::make(machine, std::vector<std::string>(full.begin(), full.begin() + parentDepth), 0);
        if (!KeyAccess::node(parentView, root, st)) return ERROR_KEY_DELETED;
        return ERROR_FILE_NOT_FOUND;
    });
    if (s == ERROR_SUCCESS) result = std::move(candidate);
    return s;
}

Status createKey(const Key& parent, std::string_view subKey, uint32_t access, Key& result, bool* created) {
    result.close();
    if (!parent.isOpen()) return ERROR_INVALID_HANDLE;
    // Creating needs this right on the parent, while openKey asks only for an open parent.
    if (!(KeyAccess::access(parent) & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    std::vector<std::string> full = KeyAccess::path(parent);
    const size_t parentDepth = full.size();
    if (const Status s = splitPath(subKey, full); s != ERROR_SUCCESS) return s;
    // The limit counts from the store's root, parent's names included: a key directly below
    // HKEY_CLASSES_ROOT already has depth 3.
    if (full.size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    const bool machine = KeyAccess::machine(parent);
    auto store = storeFor(machine);
    if (const Status s = store->checkWritable(); s != ERROR_SUCCESS) return s;

    bool made = false;
    const Status s = store->write([&](Node& root, bool& changed) {
        Status st = ERROR_SUCCESS;
        const Key parentView =
            KeyAccess::make(machine, std::vector<std::string>(full.begin(), full.begin() + parentDepth), 0);
        Node* n = KeyAccess::nodeForWrite(parentView, root, st, changed);
        if (!n) return st;
        for (size_t i = parentDepth; i < full.size(); ++i) {
            // Creates the missing names from the top down. Below a new key nothing can exist yet,
            // so after the loop made tells whether the last name is new. With an empty subKey the
            // loop does not run and made stays false.
            n = n->ensureChild(full[i], made);
            changed = changed || made;
        }
        return ERROR_SUCCESS;
    });
    if (s != ERROR_SUCCESS) return s;
    if (created) *created = made;
    result = KeyAccess::make(machine, std::move(full), access);
    return ERROR_SUCCESS;
}

namespace {

// Shared by deleteKey and deleteTree: finds the key's parent node and the key's entry in it.
Status removeKey(const Key& parent, std::string_view subKey, bool withSubkeys) {
    if (!parent.isOpen()) return ERROR_INVALID_HANDLE;
    std::vector<std::string> full = KeyAccess::path(parent);
    const size_t parentDepth = full.size();
    if (const Status s = splitPath(subKey, full); s != ERROR_SUCCESS) return s;
    const bool machine = KeyAccess::machine(parent);
    return storeFor(machine)->write([&](Node& root, bool& changed) {
        if (full.size() == parentDepth) {
            // deleteTree(parent, ""): empty the key itself.
            Status s = ERROR_SUCCESS;
            Node* n = const_cast<Node*>(KeyAccess::node(parent, root, s));
            if (!n) return s;
            // Besides avoiding a needless change, this return keeps the two clear calls away from
            // the shared empty node that node() gives for a missing predefined path.
            if (n->values.empty() && n->children.empty()) return ERROR_SUCCESS;
            n->values.clear();
            n->children.clear();
            changed = true;
            return ERROR_SUCCESS;
        }
        Node* above = walk(root, full, full.size() - 1);
        if (!above) {
            Status s = ERROR_SUCCESS;
            // The walk may have stopped in the parent's own path or below it; a parent that is
            // gone is reported as deleted, a missing name below it as not found.
            if (!KeyAccess::node(parent, root, s)) return s;
            return ERROR_FILE_NOT_FOUND;
        }
        auto it = above->children.find(full.back());
        if (it == above->children.end()) return ERROR_FILE_NOT_FOUND;
        // deleteKey refuses a key that still has subkeys, though values do not stop it; deleteTree
        // takes the key with what lies below it.
        if (!withSubkeys && !it->second->children.empty()) return ERROR_ACCESS_DENIED;
        above->children.erase(it);
        changed = true;
        return ERROR_SUCCESS;
    });
}

}  // namespace

Status deleteKey(const Key& parent, std::string_view subKey) {
    std::vector<std::string> parts;
    if (const Status s = splitPath(subKey, parts); s != ERROR_SUCCESS) return s;
    // removeKey would take an empty path as an order to empty the parent, which only deleteTree
    // may do.
    if (parts.empty()) return ERROR_INVALID_PARAMETER;
    return removeKey(parent, subKey, false);
}

Status deleteTree(const Key& parent, std::string_view subKey) { return removeKey(parent, subKey, true); }

// HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE name the same store here, so a transaction on one also
// covers writes through the other. Writes to the user store are not part of it.
Status transact(Root root, const std::function<Status()>& body) {
    return storeFor(root != Root::CurrentUser)->transact(body);
}

std::filesystem::path storePath(Root root) { return fileFor(root != Root::CurrentUser); }

Status verifyStore(Root root, std::string* detail) { return storeFor(root != Root::CurrentUser)->verify(detail); }

}  // namespace registry
