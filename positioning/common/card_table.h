#pragma once
// Finding the serial port of a receiver that sits on a PC card. The machine's card table stands
// for the plug-and-play entries of the cards; its layout is described beside the port table
// (PortDevicePath, receiver_port.h).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace positioning {

// One entry of a device module's string table (the texts its code looks up by number).
struct ModuleString {
    int32_t id;
    std::string_view text;
};

// The text of the string id, or null when the module has none.
const std::string_view* FindModuleString(std::span<const ModuleString> strings, int32_t id);

// Walks the card identifiers from firstStringId upward until a string is missing, and answers
// the port of the first identifier that the card table lists with a port, else -1. When the
// entry found has a description and description is given, it receives it (else it is left as
// it was).
int32_t FindPortFromResources(std::span<const ModuleString> strings, int32_t firstStringId,
                              std::string* description = nullptr);

// The port the card table gives for one card identifier (its name compared without regard to
// case), else -1.
int32_t FindCardPort(std::string_view cardIdentifier, std::string* description = nullptr);

}  // namespace positioning
