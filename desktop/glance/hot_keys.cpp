/*
 * Keeps lists of hot keys, moves them to and from the settings store, and registers them with the
 * hot-key service. A set starts empty, and the load and fill methods append to it, so each is
 * meant for a fresh set. An entry's index ties everything together: it selects the search profile,
 * the custom key behind a user-defined entry and the id used for registration. UnregisterHotKeys
 * must get the same ids as RegisterHotKeys to release what that call took.
 */
#include "desktop/glance/hot_keys.h"

#include "desktop/glance/hot_key_service.h"
#include "platform/profile/app_profile.h"

#include <algorithm>
#include <array>

namespace glance {
namespace {

constexpr int32_t VK_F4 = 0x73;
constexpr int32_t VK_F6 = 0x75;
constexpr int32_t VK_F7 = 0x76;
constexpr int32_t VK_F8 = 0x77;
constexpr int32_t VK_F12 = 0x7B;
constexpr int32_t kControl = static_cast<int32_t>(MOD_CONTROL);
constexpr int32_t kShift = static_cast<int32_t>(MOD_SHIFT);

const std::array<HotKeyProfile, kHotKeyProfileCount> kDefaults = {{
    {"(なし)", 0, 0},
    {"F4", 0, VK_F4},
    {"F6", 0, VK_F6},
    {"Ctrl+F7", kControl, VK_F7},
}};

// The position is the choice's number: kChoiceNone is 0 and kChoiceUserDefined is 5, so reordering
// or inserting rows means changing those constants too.
const std::array<HotKeyProfile, 6> kChoices = {{
    {"(なし)", 0, 0},
    {"F4", 0, VK_F4},
    {"F6", 0, VK_F6},
    {"Ctrl+F7", kControl, VK_F7},
    {"Ctrl+F8", kControl, VK_F8},
    {"ユーザ設定...", kUserDefinedKey, kUserDefinedKey},
}};

// Entry 2 with ".ModifierKeys" gives "HotKeyProfile.2.ModifierKeys". Loading and saving both build
// their names here, which keeps them in step.
std::string entryName(int n, const char* suffix) { return "HotKeyProfile." + std::to_string(n) + suffix; }

}  // namespace

void HotKeyProfileSet::LoadHotKeys() {
    for (int n = 0; n < kHotKeyProfileCount; ++n) {
        const HotKeyProfile& d = kDefaults[n];
        HotKeyProfile e;
        // Each value falls back separately to the default of the same index, so a partly stored
        // entry is completed from kDefaults.
        e.DisplayName = profile::GetProfileString(Name(), entryName(n, ".DisplayName"), d.DisplayName);
        e.ModifierKeys = profile::GetProfileInt(Name(), entryName(n, ".ModifierKeys"), d.ModifierKeys);
        e.VirtualKeyCode = profile::GetProfileInt(Name(), entryName(n, ".VirtualKeyCode"), d.VirtualKeyCode);
        entries_.push_back(std::move(e));
    }
}

void HotKeyProfileSet::SaveEntries() const {
    for (int n = 0; n < Count(); ++n) {
        const HotKeyProfile& e = entries_[n];
        profile::WriteProfileString(Name(), entryName(n, ".DisplayName"), e.DisplayName);
        profile::WriteProfileInt(Name(), entryName(n, ".ModifierKeys"), e.ModifierKeys);
        profile::WriteProfileInt(Name(), entryName(n, ".VirtualKeyCode"), e.VirtualKeyCode);
    }
}

void HotKeyProfileSet::FillChoices() { entries_.insert(entries_.end(), kChoices.begin(), kChoices.end()); }

void HotKeyProfileSet::FillCustomDefaults() {
    for (int n = 0; n < kHotKeyProfileCount; ++n)
        entries_.push_back({"Custom." + std::to_string(n), 0, 0});
}

int HotKeyProfileSet::FindHotKey(int32_t modifiers, int32_t virtualKey) const {
    // Both values must match exactly: Ctrl+Shift+F7 does not match Ctrl+F7.
    for (int n = 0; n < Count(); ++n)
        if (entries_[n].ModifierKeys == modifiers && entries_[n].VirtualKeyCode == virtualKey)
            return n;
    return -1;
}

std::string FormatHotKeyName(const HotKeyProfile& entry) {
    if (entry.VirtualKeyCode == 0)
        return "(なし)";
    // Tested before the modifier bits, because kUserDefinedKey is -1 and would have every bit set,
    // giving "Ctrl+Shift+" in front.
    if (entry.VirtualKeyCode == kUserDefinedKey)
        return "ユーザ設定...";
    std::string text;
    if (entry.ModifierKeys & kControl)
        text += "Ctrl+";
    if (entry.ModifierKeys & kShift)
        text += "Shift+";
    const int32_t vk = entry.VirtualKeyCode;
    // Ctrl with 0x76 gives "Ctrl+F7", as 0x76 - 0x70 + 1 = 7.
    if (vk >= static_cast<int32_t>(VK_F1) && vk <= VK_F12)
        text += "F" + std::to_string(vk - static_cast<int32_t>(VK_F1) + 1);
    else
        text += "不明";
    return text;
}

int RegisterHotKeys(HotKeyProfileSet& hotKeys, const HotKeyProfileSet& customHotKeys, HotKeyService& service,
                    HotKeyOwner& owner, std::span<const int> ids) {
    int active = 0;
    const int n = std::min(static_cast<int>(ids.size()), hotKeys.Count());
    for (int i = 0; i < n; ++i) {
        // A reference on purpose: the custom entry, name included, replaces the marker in the
        // caller's set.
        HotKeyProfile& entry = hotKeys.Entries()[i];
        if (entry.IsUserDefined() && i < customHotKeys.Count())
            entry = customHotKeys.Entries()[i];
        // Checked again after the replacement: the marker remains when the custom set is too short
        // or holds a marker itself, and -1 must not reach the service as a key.
        if (ids[i] == 0 || entry.VirtualKeyCode == 0 || entry.IsUserDefined())
            continue;
        if (service.Register(owner, ids[i], static_cast<uint32_t>(entry.ModifierKeys),
                             static_cast<uint32_t>(entry.VirtualKeyCode)))
            ++active;
    }
    return active;
}

void UnregisterHotKeys(const HotKeyProfileSet& hotKeys, HotKeyService& service, HotKeyOwner& owner,
                       std::span<const int> ids) {
    const int n = std::min(static_cast<int>(ids.size()), hotKeys.Count());
    for (int i = 0; i < n; ++i)
        if (ids[i] != 0)
            service.Unregister(owner, ids[i]);
}

}  // namespace glance
