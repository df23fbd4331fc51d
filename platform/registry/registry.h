#pragma once
// The registry store: hierarchical keys with typed values, shared by every program of the suite.
//
// Keys are named by backslash paths under three roots, case-insensitively as on Windows.
// HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT (= HKEY_LOCAL_MACHINE\Software\Classes) live in the
// machine file ("registry-machine.txt"), HKEY_CURRENT_USER in the user file ("registry-user.txt"),
// both in paths::configDir(); the text form is described in store_tree.cpp.
// Every call sees the files as they are now: a change made by another thread or process is
// visible to the next call. Writes are atomic (temporary file renamed into place) and serialised
// across processes by a file lock; many writes at once go faster in one transact(). Names and
// texts are UTF-8; string values are stored as their bytes plus a terminating zero, as the narrow
// Windows calls return them.
//
//   registry::Key key;
//   if (registry::createKey(registry::HKEY_CURRENT_USER, "Software\\Maker\\App", registry::KEY_ALL_ACCESS, key)
//           == registry::ERROR_SUCCESS)
//       key.setDword("Count", 5);
#include "torvekregistry_export.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

// Windows error codes, as the registry calls return them.
using Status = int32_t;
inline constexpr Status ERROR_SUCCESS = 0;
inline constexpr Status ERROR_FILE_NOT_FOUND = 2;       // key or value missing
inline constexpr Status ERROR_ACCESS_DENIED = 5;        // handle lacks the right, store not writable, key has subkeys
inline constexpr Status ERROR_INVALID_HANDLE = 6;       // the Key is not open
inline constexpr Status ERROR_INVALID_PARAMETER = 87;
inline constexpr Status ERROR_DISK_FULL = 112;
inline constexpr Status ERROR_BAD_PATHNAME = 161;       // empty component or leading backslash in a key path
inline constexpr Status ERROR_MORE_DATA = 234;          // buffer too small; the size needed is returned
inline constexpr Status ERROR_NO_MORE_ITEMS = 259;      // enumeration index past the end
inline constexpr Status ERROR_BADDB = 1009;             // the store file is damaged (never silently replaced)
inline constexpr Status ERROR_CANTREAD = 1012;          // the store file cannot be read
inline constexpr Status ERROR_CANTWRITE = 1013;         // the store file cannot be written
inline constexpr Status ERROR_KEY_DELETED = 1018;       // the open key was deleted meanwhile
inline constexpr Status ERROR_UNSUPPORTED_TYPE = 1630;  // typed query on a value of another type

// Deepest key a store holds, counted in names below the store's root, as on Windows. A store file
// with a deeper key is damaged (ERROR_BADDB); creating one answers ERROR_INVALID_PARAMETER.
inline constexpr size_t kMaxKeyDepth = 512;

// Value types, with the Windows numbers.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;

// Access rights of a key handle, with the Windows numbers. Writing needs the write bits.
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// The predefined roots. A Root converts to an open Key with all access.
enum class Root { ClassesRoot, CurrentUser, LocalMachine };
inline constexpr Root HKEY_CLASSES_ROOT = Root::ClassesRoot;
inline constexpr Root HKEY_CURRENT_USER = Root::CurrentUser;
inline constexpr Root HKEY_LOCAL_MACHINE = Root::LocalMachine;

// An open key: a root plus a path, resolved again on every call (so it follows other processes'
// changes). Move-only; closed when destroyed. Calls on a closed Key return ERROR_INVALID_HANDLE.
class TORVEKREGISTRY_EXPORT Key {
public:
    Key() = default;
    Key(Root root);  // NOLINT: roots stand wherever a parent key is asked for, as HKEY values do
    Key(Key&& other) noexcept;
    Key& operator=(Key&& other) noexcept;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key();

    bool isOpen() const { return open_; }
    void close();
    // The full path below the store's root ("Software\Classes\.dbm" for HKEY_CLASSES_ROOT\.dbm).
    std::string path() const;

    // Raw query with the Windows buffer rules: data may be null to ask the size; a buffer smaller
    // than the value gives ERROR_MORE_DATA; *size is set to the value's size in both cases.
    Status queryValue(std::string_view name, uint32_t* type, void* data, uint32_t* size) const;
    // The value's type and all its bytes (either pointer may be null).
    Status queryValue(std::string_view name, uint32_t* type, std::vector<uint8_t>* data) const;
    // REG_SZ or REG_EXPAND_SZ text up to its first zero; other types give ERROR_UNSUPPORTED_TYPE.
    Status getString(std::string_view name, std::string& text) const;
    // REG_DWORD (4 bytes, little-endian); other types or sizes give ERROR_UNSUPPORTED_TYPE.
    Status getDword(std::string_view name, uint32_t& value) const;
    // REG_MULTI_SZ as its list of texts; other types give ERROR_UNSUPPORTED_TYPE.
    Status getMultiString(std::string_view name, std::vector<std::string>& texts) const;

    // Stores the bytes as given under the type (the name "" is the key's default value).
    Status setValue(std::string_view name, uint32_t type, const void* data, uint32_t size);
    // REG_SZ (or REG_EXPAND_SZ) with a terminating zero.
    Status setString(std::string_view name, std::string_view text, uint32_t type = REG_SZ);
    Status setDword(std::string_view name, uint32_t value);
    // REG_MULTI_SZ: each text with its zero, then a final zero. Texts must not be empty.
    Status setMultiString(std::string_view name, const std::vector<std::string>& texts);
    Status setBinary(std::string_view name, const std::vector<uint8_t>& bytes);
    // ERROR_FILE_NOT_FOUND when there is no such value.
    Status deleteValue(std::string_view name);

    // Subkey at index in case-insensitive name order; ERROR_NO_MORE_ITEMS past the end.
    Status enumKey(uint32_t index, std::string& name) const;
    // Value at index in creation order; type and data may be null.
    Status enumValue(uint32_t index, std::string& name, uint32_t* type = nullptr,
                     std::vector<uint8_t>* data = nullptr) const;
    // All subkey names (enumeration order) / all value names (creation order), read at one instant.
    Status subKeyNames(std::vector<std::string>& names) const;
    Status valueNames(std::vector<std::string>& names) const;
    // Counts of subkeys and values (either pointer may be null).
    Status queryInfo(uint32_t* subKeys, uint32_t* values) const;

private:
    friend struct KeyAccess;
    bool open_ = false;
    bool machine_ = false;
    uint32_t access_ = 0;
    std::vector<std::string> path_;  // components below the store's root
};

// Opens an existing key below parent ("" opens parent again). ERROR_FILE_NOT_FOUND when missing.
TORVEKREGISTRY_EXPORT Status openKey(const Key& parent, std::string_view subKey, uint32_t access, Key& result);
// Opens the key, creating it and every missing key on its path; *created tells which happened.
TORVEKREGISTRY_EXPORT Status createKey(const Key& parent, std::string_view subKey, uint32_t access, Key& result,
                                       bool* created = nullptr);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some), with its values.
TORVEKREGISTRY_EXPORT Status deleteKey(const Key& parent, std::string_view subKey);
// Deletes a key with all its subkeys; subKey "" empties parent itself (its values and subkeys).
TORVEKREGISTRY_EXPORT Status deleteTree(const Key& parent, std::string_view subKey);

// Runs body with the store of root locked against every other writer, applying all its writes to
// that store in one file replacement: none of them when body returns an error. Reads inside body
// see its writes; other threads wait. Body should use only root's store (writing the other one
// while holding this lock could deadlock with a process doing the reverse).
TORVEKREGISTRY_EXPORT Status transact(Root root, const std::function<Status()>& body);

// The file that holds root's keys (machine file for HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT).
TORVEKREGISTRY_EXPORT std::filesystem::path storePath(Root root);
// ERROR_SUCCESS when root's file is missing or sound; otherwise the error, with a line-numbered
// explanation in *detail (for a message to the user).
TORVEKREGISTRY_EXPORT Status verifyStore(Root root, std::string* detail);

// Case-insensitive name comparison as keys and values use it (<0, 0, >0); Latin, Greek, Cyrillic
// and full-width letters fold to upper case.
TORVEKREGISTRY_EXPORT int compareNames(std::string_view a, std::string_view b);

// Test hook: when set, the next write of this process stops (std::abort) after its temporary file
// is complete and before it is renamed over the store, as a crash at the worst moment would.
TORVEKREGISTRY_EXPORT void setAbortBeforeRename(bool on);

}  // namespace registry
