#pragma once
// The receivers' ProgIDs. Hosts and harnesses create a receiver by these names without linking
// it; each device's class info registers it under the same name.
namespace positioning {

inline constexpr const char* kSerialGpsProgId = "PositioningDevice.SerialGps.1";
inline constexpr const char* kPortGpsProgId = "PositioningDevice.PortGps.1";
inline constexpr const char* kSonyGpsProgId = "PositioningDevice.SonyGps.1";

}  // namespace positioning
