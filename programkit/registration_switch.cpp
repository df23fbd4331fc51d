/*
 * Looks only at the last command-line argument and tells whether it asks to register, to
 * unregister or neither.
 */
#include "programkit/registration_switch.h"

#include "platform/text/ascii_case.h"

#include <string_view>

namespace torvek {

RegistrationSwitch FindRegistrationSwitch(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return RegistrationSwitch::None;
    const std::string& last = arguments.back();
    // The size test comes first so that last[0] exists; it also turns away a lone "-".
    // "--RegServer" leaves "-RegServer" as the name and matches nothing.
    if (last.size() < 2 || (last[0] != '-' && last[0] != '/')) return RegistrationSwitch::None;
    const std::string_view name = std::string_view(last).substr(1);
    if (text::equalsIgnoreAsciiCase(name, "RegServer")) return RegistrationSwitch::Register;
    if (text::equalsIgnoreAsciiCase(name, "UnregServer")) return RegistrationSwitch::Unregister;
    return RegistrationSwitch::None;
}

}  // namespace torvek
