#pragma once
// A hot-key service for tests: the keys held, the keys the desktop refuses (as if another program
// held them), and presses delivered to the owner of a key.
#include "desktop/glance/hot_key_service.h"

#include <map>
#include <set>
#include <utility>

namespace glance_testing {

class FakeHotKeyService : public glance::HotKeyService {
public:
    struct Held {
        glance::HotKeyOwner* owner;
        uint32_t modifiers;
        uint32_t virtualKey;
    };
    std::map<int, Held> held;
    std::set<std::pair<uint32_t, uint32_t>> takenElsewhere;  // (modifiers, key)

    bool Register(glance::HotKeyOwner& owner, int id, uint32_t modifiers, uint32_t virtualKey) override {
        if (id == 0 || held.count(id) || takenElsewhere.count({modifiers, virtualKey}))
            return false;
        for (const auto& [other, h] : held)
            if (h.modifiers == modifiers && h.virtualKey == virtualKey)
                return false;
        held[id] = {&owner, modifiers, virtualKey};
        return true;
    }
    bool Unregister(glance::HotKeyOwner& owner, int id) override {
        auto it = held.find(id);
        if (it == held.end() || it->second.owner != &owner)
            return false;
        held.erase(it);
        return true;
    }
    // False when no key of these modifiers is held.
    bool Press(uint32_t modifiers, uint32_t virtualKey) {
        for (const auto& [id, h] : held)
            if (h.modifiers == modifiers && h.virtualKey == virtualKey) {
                h.owner->HotKeyPressed(id, modifiers, virtualKey);
                return true;
            }
        return false;
    }
};

}  // namespace glance_testing
