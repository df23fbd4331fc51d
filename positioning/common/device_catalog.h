#pragma once
// The receivers installed on this machine: the classes registered in the positioning-device
// category, each with the name the receiver list shows.
#include "platform/com/guid.h"

#include <string>
#include <vector>

namespace positioning {

struct InstalledDevice {
    com::CLSID clsid;
    std::string displayName;  // the versioned ProgID's DisplayName; the class id text without one
};

std::vector<InstalledDevice> InstalledPositioningDevices();

}  // namespace positioning
