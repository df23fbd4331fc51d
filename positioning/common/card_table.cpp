/*
 * Turns card identifiers into COM port numbers through the registry. FindPortFromResources walks
 * consecutive string ids and hands each text to FindCardPort, which opens the key of that name
 * under the card table and reads its port. Failures come back as -1, which lets the walk go on to
 * the next identifier.
 */
#include "positioning/common/card_table.h"

#include "platform/registry/registry.h"
#include "positioning/common/receiver_port.h"

namespace positioning {

const std::string_view* FindModuleString(std::span<const ModuleString> strings, int32_t id) {
    for (const ModuleString& s : strings)
        if (s.id == id) return &s.text;
    return nullptr;
}

int32_t FindCardPort(std::string_view cardIdentifier, std::string* description) {
    // An identifier is one key name: a separator would reach into another key.
    if (cardIdentifier.empty() || cardIdentifier.find('\\') != std::string_view::npos) return -1;
    registry::Key card;
    if (registry::openKey(registry::HKEY_LOCAL_MACHINE, std::string(kCardTableKey) + "\\" + std::string(cardIdentifier),
                          registry::KEY_READ, card) != registry::ERROR_SUCCESS)
        return -1;
    uint32_t port = 0;
    // COM port numbers start at 1; anything else names no port.
    if (card.getDword("Port", port) != registry::ERROR_SUCCESS || port < 1 || port > INT32_MAX) return -1;
    std::string text;
    // The description is optional: without a usable one the port still counts and the caller's
    // string stays untouched.
    if (description && card.getString("Description", text) == registry::ERROR_SUCCESS && !text.empty())
        *description = text;
    return static_cast<int32_t>(port);
}

int32_t FindPortFromResources(std::span<const ModuleString> strings, int32_t firstStringId, std::string* description) {
    // The counter is 64 bits wide so that it can pass INT32_MAX and end the loop; a 32-bit one
    // would overflow there.
    for (int64_t id = firstStringId; id <= INT32_MAX; ++id) {
        const std::string_view* identifier = FindModuleString(strings, static_cast<int32_t>(id));
        if (!identifier) break;
        if (int32_t port = FindCardPort(*identifier, description); port != -1) return port;
    }
    return -1;
}

}  // namespace positioning
