#pragma once
// The quick search's hot keys: an entry per search profile ("HotKeys", entry n for
// "SearchProfile.n"), the user-defined keys behind the entries marked user-defined
// ("CustomHotKeys", same index), the fixed choices the options offer, a key's text, and their
// registration with the hot-key service.
//
// Stored form, in the section named by the set, for each entry n from 0:
//   "HotKeyProfile.<n>.DisplayName" (string), ".ModifierKeys" (integer), ".VirtualKeyCode" (integer)
#include "desktop/glance/settings_section.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace glance {

class HotKeyOwner;
class HotKeyService;

inline constexpr const char* kHotKeysSection = "HotKeys";
inline constexpr const char* kCustomHotKeysSection = "CustomHotKeys";
inline constexpr int kHotKeyProfileCount = 4;

// VirtualKeyCode (and ModifierKeys) of an entry whose key is the user-defined one of the custom set.
inline constexpr int32_t kUserDefinedKey = -1;
// The fixed choices' numbers the options rely on.
inline constexpr int kChoiceNone = 0;
inline constexpr int kChoiceUserDefined = 5;

struct HotKeyProfile {
    std::string DisplayName;
    int32_t ModifierKeys = 0;    // MOD_CONTROL 2, MOD_SHIFT 4
    int32_t VirtualKeyCode = 0;  // 0 no key, kUserDefinedKey
    bool IsUserDefined() const { return VirtualKeyCode == kUserDefinedKey; }
    bool operator==(const HotKeyProfile&) const = default;
};

class HotKeyProfileSet : public SettingsSection {
public:
    explicit HotKeyProfileSet(std::string_view section = {}) {
        if (!section.empty())
            SetName(section);
    }

    // Appends the four stored entries of the set's section, defaults: none, F4, F6, Ctrl+F7.
    virtual void LoadHotKeys();
    // Writes every entry to the set's section.
    virtual void SaveEntries() const;
    // Appends the six fixed choices: none, F4, F6, Ctrl+F7, Ctrl+F8, user-defined.
    virtual void FillChoices();
    // Appends "Custom.0" .. "Custom.3" without keys.
    virtual void FillCustomDefaults();
    // The first entry with these modifiers and this key; -1 when none has them.
    virtual int FindHotKey(int32_t modifiers, int32_t virtualKey) const;

    std::vector<HotKeyProfile>& Entries() { return entries_; }
    const std::vector<HotKeyProfile>& Entries() const { return entries_; }
    int Count() const { return static_cast<int>(entries_.size()); }

private:
    std::vector<HotKeyProfile> entries_;
};

// "(なし)", "ユーザ設定...", or "Ctrl+", "Shift+" and "F1" .. "F12" ("不明" for another key).
std::string FormatHotKeyName(const HotKeyProfile& entry);

// Registers entry n of the set under ids[n] for the owner, for n below both counts. An entry marked
// user-defined takes its key from the custom set first (so the real key is what gets saved). An id
// of 0 or an entry without a key registers nothing; a key the service refuses stays inactive.
// Answers the number of keys now active.
int RegisterHotKeys(HotKeyProfileSet& hotKeys, const HotKeyProfileSet& customHotKeys, HotKeyService& service,
                    HotKeyOwner& owner, std::span<const int> ids);
// Unregisters every non-zero id of the first ids (as many as the set has entries).
void UnregisterHotKeys(const HotKeyProfileSet& hotKeys, HotKeyService& service, HotKeyOwner& owner,
                       std::span<const int> ids);

}  // namespace glance
